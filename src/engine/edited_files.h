// The catalogs and CRC scripts that the commands of one list read or edit, each read once
// and kept in memory while the list is pre-checked or executed. A check reads a file's copy
// instead of the file. During the execution every edit changes the copy, and a changed copy
// is written back once: before a command that reads or changes the file by other means
// (a file command naming it, a clean-up), when this process must wait for another's lock,
// and at the end of the list. Until then the file on the disk stays as it was when its
// backup copy was made, so an undo (in the process or from the journal after a kill) gives
// back exactly that state; a write cut short is undone the same way.
//
// A file edited during the execution is locked (FileEditLock) from its reading to its
// writing, so another installation sharing it edits it wholly before or after this one.
// This process never waits for such a lock while it holds one: it writes back and lets go
// of its own first. Without a scope every operation reads and rewrites the file itself.
#pragma once
#include "engine/command_list.h"
#include "foundation/ordered_list.h"
#include "platform/host_lock.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UndoJournal;

struct InstallationState;

// What a file kind keeps beside the lines to find one without walking the whole file: made
// by the kind on first use, kept exact by its every edit, and gone with the copy.
struct LineIndex {
    virtual ~LineIndex() = default;
};

// The kept text of one file: its lines (each file kind keeps its own TextLine type), their
// index, and whether they differ from the file.
struct EditedFile {
    ~EditedFile();
    std::string Path; // expanded
    OrderedList Lines;
    std::unique_ptr<LineIndex> Index; // nil until first asked for
    bool Changed = false;
    std::unique_ptr<dos::FileEditLock> Lock; // while executing
    // Writes the lines back; Failure (its E line written) when the file cannot be rewritten.
    Outcome (*WriteBack)(UndoJournal& journal, EditedFile& file) = nullptr;
};

class EditScope {
  public:
    enum class Kind : uint8_t { Checking, Executing };
    // In force for the installation while it lives.
    EditScope(InstallationState& state, Kind kind);
    // Forgets every copy without writing it (after a failure the undo restores the files).
    ~EditScope();
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

    Kind ScopeKind() const { return kind_; }
    EditedFile* Find(std::string_view path);
    // A new, empty copy of the file; during the execution its lock is taken first (after
    // writing back the copies held, when another process holds it). Nil when writing back
    // failed.
    EditedFile* Add(std::string_view path);
    void Forget(EditedFile* file);
    // Writes the copy back when it changed, and forgets it; Failure when writing failed.
    [[nodiscard]] Outcome Release(EditedFile* file);
    // Writes back the changed copies the command may read or change by other means, as its
    // FilesOnDisk says (all of them for one that may touch any file); Failure when one failed.
    [[nodiscard]] Outcome WriteBefore(InstallCommand& command);
    // Writes back every changed copy and lets go of the locks; Failure when one failed.
    [[nodiscard]] Outcome WriteAll();

  private:
    Outcome WriteOut(EditedFile& file);
    InstallationState& state_;
    Kind kind_;
    EditScope* outer_;
    std::vector<std::unique_ptr<EditedFile>> files_;
};
