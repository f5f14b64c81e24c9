/*
 * Resets an installation's state and recognises the installer's own files.
 */
#include "engine/installation_state.h"

#include "platform/dos_path.h"

#include <algorithm>

void SetToolFiles(InstallationState& state, std::vector<std::string> paths) {
    state.ToolFiles = std::move(paths);
}

bool IsToolFile(const InstallationState& state, std::string_view path) {
    // Only the argument is expanded; stored paths must already be in this form to match.
    const std::string full = dos::ExpandPath(path);
    const std::vector<std::string>& files = state.ToolFiles;
    return std::find(files.begin(), files.end(), full) != files.end();
}

void InitEngine(InstallationState& state) {
    state.Plan = InstallationPlan{};
    // SetToolFiles must come after this, or its paths are lost.
    state.ToolFiles.clear();
    InitRollback(state);
}
