/*
 * Holds the file copies of one scope and decides when each goes back to the disk. A scope makes
 * itself the state's current one and on destruction puts the outer one back, so nested scopes must
 * end in reverse order. Add does not look for an existing copy, so Find comes first. Release,
 * WriteBefore and WriteAll all write through WriteOut, then drop the copy and with it its lock.
 */
#include "engine/edited_files.h"
#include "foundation/list_items.h"

#include "engine/installation_state.h"
#include "platform/dos_path.h"

#include <algorithm>

EditedFile::~EditedFile() {
    DestroyAll(Lines);
}

EditScope::EditScope(InstallationState& state, Kind kind)
    : state_(state), kind_(kind), outer_(state.CurrentEditScope) {
    state.CurrentEditScope = this;
}

EditScope::~EditScope() {
    state_.CurrentEditScope = outer_;
}

EditedFile* EditScope::Find(std::string_view path) {
    for (const auto& file : files_)
        if (file->Path == path)
            return file.get();
    return nullptr;
}

EditedFile* EditScope::Add(std::string_view path) {
    auto file = std::make_unique<EditedFile>();
    file->Path = std::string(path);
    if (kind_ == Kind::Executing) {
        const bool holding = std::any_of(files_.begin(), files_.end(),
                                         [](const auto& held) { return held->Lock != nullptr; });
        // While A is held, B's lock is only tried. If B is busy, WriteAll writes A and frees its
        // lock before the wait for B below; pointers to A's copy then dangle.
        if (holding) {
            file->Lock = std::make_unique<dos::FileEditLock>(path, dos::FileEditLock::Wait::No);
            if (file->Lock->Busy()) {
                file->Lock.reset();
                if (WriteAll() == Outcome::Failure)
                    return nullptr;
            }
        }
        if (file->Lock == nullptr)
            file->Lock = std::make_unique<dos::FileEditLock>(path);
    }
    // Each copy has its own allocation, so the returned pointer survives growth of the vector.
    files_.push_back(std::move(file));
    return files_.back().get();
}

void EditScope::Forget(EditedFile* file) {
    std::erase_if(files_, [file](const auto& kept) { return kept.get() == file; });
}

Outcome EditScope::Release(EditedFile* file) {
    const Outcome written = WriteOut(*file);
    Forget(file);
    return written;
}

Outcome EditScope::WriteOut(EditedFile& file) {
    if (!file.Changed)
        return Outcome::Success;
    // Cleared before the write, so a failed write is not tried again.
    file.Changed = false;
    return file.WriteBack(state_.Journal, file);
}

Outcome EditScope::WriteBefore(InstallCommand& command) {
    if (files_.empty() || command.IsModuleEnd())
        return Outcome::Success;
    const DiskUse use = command.FilesOnDisk();
    if (use.What == DiskUse::Kind::Nothing || use.What == DiskUse::Kind::Edit ||
        use.What == DiskUse::Kind::Directory)
        return Outcome::Success;
    if (use.What != DiskUse::Kind::Transfer)
        return WriteAll();
    // Kept paths are expanded, so both names must be too before they can match.
    const std::string destination = dos::ExpandPath(use.Changed);
    const std::string_view source = use.Read;
    const std::string sourcePath =
        source.find('>') == std::string_view::npos ? dos::ExpandPath(source) : std::string();
    // Written and forgotten: the command reads or changes the file as it is on the disk.
    Outcome written = Outcome::Success;
    std::erase_if(files_, [&](const auto& file) {
        if (file->Path != destination && file->Path != sourcePath)
            return false;
        if (written == Outcome::Success)
            written = WriteOut(*file);
        return true;
    });
    return written;
}

Outcome EditScope::WriteAll() {
    Outcome written = Outcome::Success;
    // After the first failure the remaining copies are dropped unwritten.
    for (const auto& file : files_)
        if (written == Outcome::Success)
            written = WriteOut(*file);
    files_.clear();
    return written;
}
