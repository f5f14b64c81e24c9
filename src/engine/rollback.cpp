#include "engine/rollback.h"

#include "console/output_router.h"
#include "engine/file_primitives.h"
#include "platform/dos_path.h"
#include "platform/process.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<OrderedList> TheRollbackList;

// Directory + name of a path after expansion, and its extension.
void SplitExpanded(std::string_view path, std::string& stem, std::string& ext) {
    std::string dir, name;
    dos::SplitPath(dos::ExpandPath(path), dir, name, ext);
    stem = dir + name;
}

void DestroyAll(OrderedList& list) {
    while (ListNode* node = list.RemoveFirst())
        delete static_cast<RollbackAction*>(node);
}

} // namespace

RollbackAction::RollbackAction(std::string_view path) : Name(dos::ExpandPath(path)) {}

uint8_t RollbackDelete::Undo() {
    return DeleteFile(Name);
}

void RollbackDelete::Dump() {
    Router().WriteLn("DRollback : delete ", Name);
}

RollbackRename::RollbackRename(std::string_view path, std::string_view extension)
    : RollbackAction(path), BackupExtension(extension) {}

BoundedString<255> RollbackRename::BackupPath() const {
    std::string stem, ext;
    SplitExpanded(Name, stem, ext);
    return stem + BackupExtension;
}

uint8_t RollbackRename::Undo() {
    return RenameFile(BackupPath(), Name);
}

void RollbackRename::Dump() {
    Router().WriteLn("DRollback : rename ", BackupPath(), " to ", Name);
}

bool RollbackRename::SharesBaseName(std::string_view name) const {
    std::string stem, ext;
    SplitExpanded(name, stem, ext);
    stem += '.';
    return Name.View().starts_with(stem);
}

uint8_t RollbackRmdir::Undo() {
    return RemoveDirectory(Name);
}

void RollbackRmdir::Dump() {
    Router().WriteLn("DRollback : rmdir ", Name);
}

OrderedList& RollbackList() {
    if (!TheRollbackList)
        TheRollbackList = std::make_unique<OrderedList>();
    return *TheRollbackList;
}

void InitRollback() {
    if (TheRollbackList)
        DestroyAll(*TheRollbackList);
    TheRollbackList = std::make_unique<OrderedList>();
}

void RecordDelete(std::string_view path) {
    RollbackList().Prepend(new RollbackDelete(path));
}

void RecordRename(std::string_view path, std::string_view extension) {
    RollbackList().Prepend(new RollbackRename(path, extension));
}

void RecordRmdir(std::string_view path) {
    RollbackList().Prepend(new RollbackRmdir(path));
}

void DiscardNewestRecord() {
    delete static_cast<RollbackAction*>(RollbackList().RemoveFirst());
}

namespace {

// Walks from the head so that an iteration of the caller's is not disturbed.
template <class Predicate> int CountRecords(Predicate holds) {
    int count = 0;
    OrderedList& list = RollbackList();
    for (ListNode* node = list.Head()->Next(); node != list.Tail(); node = node->Next())
        if (holds(*static_cast<RollbackAction*>(node)))
            ++count;
    return count;
}

} // namespace

bool CreatedInThisRun(std::string_view name) {
    const std::string full = dos::ExpandPath(name);
    return CountRecords([&](const RollbackAction& r) { return r.IsCreatedFile(full); }) > 0;
}

bool BackedUpInThisRun(std::string_view name) {
    const std::string full = dos::ExpandPath(name);
    return CountRecords([&](const RollbackAction& r) { return r.IsBackedUpFile(full); }) > 0;
}

int CountBackups(std::string_view name) {
    return CountRecords([&](const RollbackAction& r) { return r.SharesBaseName(name); });
}

bool BackupPathInUse(std::string_view backupPath) {
    const std::string full = dos::ExpandPath(backupPath);
    return CountRecords([&](const RollbackAction& r) {
               const auto* rename = dynamic_cast<const RollbackRename*>(&r);
               return rename != nullptr && rename->BackupPath() == full;
           }) > 0;
}

void UndoInstallation() {
    // An interrupt must not cut the undo short: it would leave the tree half restored.
    dos::BreakHold hold;
    OrderedList& list = RollbackList();
    ListNode* node = list.RemoveFirst();
    if (node != nullptr)
        Router().WriteLn("PUNDO THE INSTALLATION!");
    while (node != nullptr) {
        auto* record = static_cast<RollbackAction*>(node);
        if (record->Undo() != 0)
            Router().WriteLn("EPreceding action failed!");
        delete record;
        node = list.RemoveFirst();
    }
}

void CommitRollback() {
    DestroyAll(RollbackList());
}

void DumpRollback() {
    OrderedList& list = RollbackList();
    for (ListNode* node = list.Head()->Next(); node != list.Tail(); node = node->Next())
        static_cast<RollbackAction*>(node)->Dump();
}
