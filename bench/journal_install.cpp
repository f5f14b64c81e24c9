// The cost of the undo journal: an installation of many files executed in-process through
// the engine (adds into a new directory and replaces with backups), timed with the journal
// kept and without it, in alternating rounds; the medians and the fastest rounds are
// printed (on a shared machine the fastest round is the steadier figure).
//
//     journal_install [FILES [SIZE [ROUNDS]]]     (defaults 2000 files of 4096 bytes, 9 rounds)
#include "archive/archive_reset.h"
#include "console/console_reset.h"
#include "console/output_router.h"
#include "engine/command_list.h"
#include "engine/directory_commands.h"
#include "engine/engine_reset.h"
#include "engine/file_commands.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "platform/dos_path.h"
#include "platform/screen.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d", i);
    return name;
}

// The source files (half of them replacing installed files) and the installed tree.
void MakeTree(const std::string& root, int files, size_t size) {
    fs::create_directories(root + "/PKG");
    fs::create_directories(root + "/VELDRAK/NL");
    const std::string content(size, 'x');
    for (int i = 0; i < files; ++i) {
        std::ofstream(root + "/PKG/" + Name(i) + ".PRG", std::ios::binary) << content;
        if (i % 2 == 0)
            std::ofstream(root + "/VELDRAK/NL/" + Name(i) + ".PRG", std::ios::binary) << "old";
    }
}

// One installation: planned, pre-checked, executed and timed; then undone, untimed.
double Install(int files, bool journal) {
    InstallationState state;
    ResetEngine(state);
    if (journal)
        KeepUndoJournal(state.Journal, "C:\\KEM.UND");
    dos::ChDir("C:\\VELDRAK");
    InitCurrentDirectory(state);
    SourceList Sources; // the installation's own, as each package has
    CommandList Commands;
    Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
    Commands.Add<CreateDirectoryCommand>("C:\\VELDRAK\\NL\\NEW\\X.PRG");
    for (int i = 0; i < files; ++i) {
        const std::string source = "C:\\PKG\\" + Name(i) + ".PRG";
        if (i % 2 == 0)
            Commands.Add<ReplaceFileCommand>(Sources, source,
                                             "C:\\VELDRAK\\NL\\" + Name(i) + ".PRG");
        else
            Commands.Add<AddFileCommand>(Sources, source,
                                         "C:\\VELDRAK\\NL\\NEW\\" + Name(i) + ".PRG");
        Commands.Add<InstallCommand>();
    }
    if (PrecheckCommands(state, Commands) == PrecheckOutcome::Refused) {
        std::fprintf(stderr, "journal_install: the pre-check failed\n");
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    if (ExecuteCommands(state, Commands) == Outcome::Failure) {
        std::fprintf(stderr, "journal_install: the installation failed\n");
        std::exit(1);
    }
    CommitRollback(state); // the commit is part of the journal's cost
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    DisposeCommands(Commands);
    return took.count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const size_t size = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 4096;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 9;
    char pattern[] = "/tmp/kem-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string root = fs::canonical(pattern).string();
    MakeTree(root, files, size);
    dos::ResetDrives();
    dos::MapDrive('C', root);
    dos::SetCurrentDrive('C');
    ResetArchive();
    dos::InitScreenForTesting(25, dos::BackEndKind::None);
    ResetConsole();
    Router().AssignRouter("");
    Router().Rewrite();

    std::vector<double> with, without;
    const auto reset = [&] {
        // The installed tree again: the new directory and the backups go, the old files
        // come back.
        fs::remove_all(root + "/VELDRAK/NL/NEW");
        for (int i = 0; i < files; i += 2) {
            const std::string base = root + "/VELDRAK/NL/" + Name(i);
            fs::remove(base + ".PRG");
            fs::rename(base + ".BAK", base + ".PRG");
        }
    };
    for (int round = 0; round < rounds; ++round) {
        without.push_back(Install(files, false));
        reset();
        with.push_back(Install(files, true));
        reset();
    }
    std::printf("%d files of %zu bytes (%d replaced with a backup, %d added), %d rounds\n", files,
                size, (files + 1) / 2, files / 2, rounds);
    const double a = Median(without), b = Median(with);
    const double lowA = *std::min_element(without.begin(), without.end());
    const double lowB = *std::min_element(with.begin(), with.end());
    std::printf("                   median    fastest\n");
    std::printf("without journal: %8.2f ms %8.2f ms\n", a * 1000, lowA * 1000);
    std::printf("with journal:    %8.2f ms %8.2f ms\n", b * 1000, lowB * 1000);
    std::printf("cost:            %+7.1f %%  %+7.1f %%\n", (b - a) / a * 100,
                (lowB - lowA) / lowA * 100);
    fs::remove_all(root);
    return 0;
}
