/*
 * Checks and carries out the edits that enter an installed file in a catalog or in a CRC script.
 * Check answers Keep, Drop or Fatal, and Execute later saves the file for an undo before it edits.
 * Catalog commands also compare themselves with the earlier ones of their list, because an entry
 * still to be added is not in the file yet. The CRC commands share CheckScript and EditScript, and
 * the replacing one carries its finding from Check to Execute in UpdateExisting, so its Check has
 * to run first.
 */
#include "engine/catalog_commands.h"
#include "foundation/list_items.h"

#include "console/output_router.h"
#include "engine/catalog_file.h"
#include "engine/crc_script.h"
#include "engine/file_commands.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/rollback.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

constexpr size_t TextCapacity = 511;

// substr stops at the end of a shorter text, so only texts beyond the capacity lose anything;
// searches and comparisons later work with the cut text.
std::string CutText(std::string_view text) {
    return std::string(text.substr(0, TextCapacity));
}

} // namespace

CatalogCommand::CatalogCommand(SourceList& sources, std::string_view catalogFile,
                               std::string_view entry, std::string_view location)
    : Sources(sources), CatalogFile(catalogFile), Entry(CutText(entry)),
      Location(CutText(location)) {}

CheckResult CatalogCommand::CheckCatalogFound(const InstallationState& state,
                                              std::string_view notFoundEnd) const {
    const FileState found = CheckFile(state, Sources, CatalogFile);
    if (found == FileState::Unknown)
        return CheckResult::Fatal;
    if (found == FileState::Present && HasCatalogHeader(state, CatalogFile))
        return CheckResult::Keep;
    Router().WriteLn("ECatalog file ", CatalogFile, " not found", notFoundEnd);
    return CheckResult::Fatal;
}

SearchResult CatalogCommand::FindEntry(const InstallationState& state) const {
    const SearchResult found = FindCatalogEntry(state, CatalogFile, Entry);
    if (found == SearchResult::Unreadable)
        Router().WriteLn("ECatalog file ", CatalogFile, " cannot be read");
    return found;
}

namespace {

// C:\X passes. C:X hangs on the current directory of the drive and \X on the current drive, so
// neither does. The size test comes first and keeps the indexing within the text.
bool IsFullPath(std::string_view path) {
    return path.size() >= 3 && path[1] == ':' && path[2] == '\\';
}

// Whether the key of an entry, taken against a full directory, names the same whatever the
// current drive and directory: a key that is a path of its own must be a full one.
bool KeySettled(std::string_view entry) {
    // Without a comma find gives npos and the whole entry is taken. A.EXE and C:\A.EXE are
    // settled; \A.EXE and C:A.EXE are not.
    const std::string_view key = entry.substr(0, entry.find(','));
    return !key.starts_with('\\') && (key.size() < 2 || key[1] != ':' || IsFullPath(key));
}

} // namespace

// The reference points into edited_, so another call on the same command may change what it shows.
// EarlierCommandEdits can hold two at once because they belong to different commands.
const CatalogCommand::Target& CatalogCommand::Edited() const {
    // CatalogFile and Entry are public and may change after the answer was taken, so both are
    // compared with the copies kept in it.
    if (edited_ && edited_->Settled && edited_->File == CatalogFile.View() &&
        edited_->Entry == Entry)
        return *edited_;
    Target target{
        std::string(CatalogFile.View()), Entry, false, dos::ExpandPath(CatalogFile), {}, {}, {}};
    const std::string directory = dos::DirectoryOf(target.Path);
    target.Key = EntryKey(Entry, directory);
    target.Line = CatalogLine(Entry, directory);
    target.LineKey = EntryKey(target.Line, directory);
    target.Settled = IsFullPath(target.File) && KeySettled(Entry) && KeySettled(target.Line);
    edited_ = std::move(target);
    return *edited_;
}

// Walks the list from its front and stops at this command, so of two commands with the same entry
// only the later one sees a clash. A command that is in no list has no earlier ones.
bool CatalogCommand::EarlierCommandEdits() const {
    OrderedList* list = Owner();
    if (list == nullptr)
        return false;
    const Target& own = Edited();
    for (InstallCommand& command : Items<InstallCommand>(*list)) {
        if (&command == this)
            break;
        // Adds and replaces both count, since a replace adds its entry when the catalog has no
        // line for it; commands of other kinds are passed over.
        const auto* other = dynamic_cast<const CatalogCommand*>(&command);
        if (other == nullptr)
            continue;
        const Target& theirs = other->Edited();
        // Follows the rule of a catalog search, as if the other command's line were in the file
        // already: keys are compared when this entry has one, whole lines otherwise. A.EXE,1 and
        // A.EXE,2 clash, while two lines without a key clash only when they are equal.
        if (theirs.Path == own.Path &&
            (own.Key ? theirs.LineKey && *theirs.LineKey == *own.Key : theirs.Line == own.Line))
            return true;
    }
    return false;
}

Outcome CatalogCommand::SaveCatalog(InstallationState& state) const {
    return SaveForEditing(state, Sources, CatalogFile, "EModifying catalog file failed");
}

CheckResult AddCatalogEntryCommand::Check(const InstallationState& state) {
    CheckResult result = CheckCatalogFound(state, "");
    if (result == CheckResult::Keep) {
        const SearchResult found = FindEntry(state);
        if (found == SearchResult::Unreadable) {
            result = CheckResult::Fatal;
        } else if (found == SearchResult::Found) {
            // Present already is an error for an add, not a reason to skip the module.
            Router().WriteLn("EDescriptor in ", CatalogFile, " is already present");
            result = CheckResult::Fatal;
        } else if (EarlierCommandEdits()) {
            // Not in the catalog: an earlier module or language pass of this package adds it.
            Router().WriteLn("EDescriptor in ", CatalogFile, " is already present");
            Router().WriteLn("E  The entry ", Entry, " is added twice by this package");
            result = CheckResult::Fatal;
        }
    }
    // Tested whatever the result so far, so that one check can report this error along with an
    // earlier one.
    if (DirectoryNotWritable(state, CatalogFile)) {
        ReportNotWritable(CatalogFile);
        result = CheckResult::Fatal;
    }
    return result;
}

Outcome AddCatalogEntryCommand::Execute(InstallationState& state) {
    // The save has to come first: it keeps the state an undo returns to, and when it fails the
    // entry is not written.
    if (SaveCatalog(state) == Outcome::Failure)
        return Outcome::Failure;
    return AddCatalogEntry(state, CatalogFile, Entry, Location);
}

void AddCatalogEntryCommand::Dump() {
    Router().WriteLn("DAdd catalog entry to ", CatalogFile, " at ", Location);
}

// Drop is given only when no test failed and the catalog already holds the line. An earlier
// command of the list that edits the same entry rules it out, because the line may read
// differently by the time this one runs.
CheckResult ReplaceCatalogEntryCommand::Check(const InstallationState& state) {
    CheckResult result = CheckResult::Keep;
    if (DirectoryNotWritable(state, CatalogFile)) {
        ReportNotWritable(CatalogFile);
        result = CheckResult::Fatal;
    }
    if (CheckCatalogFound(state, ".") == CheckResult::Fatal)
        result = CheckResult::Fatal;
    // Execute falls back to adding the entry when its key is not found, and AddCatalogEntry has
    // nowhere to insert it without a location.
    if (Location.empty()) {
        Router().WriteLn("ERelative location is not specified");
        result = CheckResult::Fatal;
    }
    // Rewriting the catalog for nothing would replace the backup of its state before the
    // first installation with the installed state.
    if (result == CheckResult::Keep && CatalogEntryInPlace(state, CatalogFile, Entry) &&
        !EarlierCommandEdits())
        result = CheckResult::Drop;
    return result;
}

Outcome ReplaceCatalogEntryCommand::Execute(InstallationState& state) {
    if (SaveCatalog(state) == Outcome::Failure)
        return Outcome::Failure;
    // Searched at execution, not remembered from Check: an earlier command of the list may have
    // added the key in between.
    const SearchResult found = FindEntry(state);
    if (found == SearchResult::Unreadable)
        return Outcome::Failure;
    if (found == SearchResult::Found)
        return ReplaceCatalogEntry(state, CatalogFile, Entry);
    return AddCatalogEntry(state, CatalogFile, Entry, Location);
}

void ReplaceCatalogEntryCommand::Dump() {
    Router().WriteLn("DReplace catalog entry in ", CatalogFile);
}

CrcCommand::CrcCommand(SourceList& sources, std::string_view scriptFile,
                       std::string_view targetFile, std::string_view crc16, std::string_view crc32)
    : Sources(sources), ScriptFile(scriptFile), TargetFile(targetFile), Crc16Text(crc16),
      Crc32Text(crc32) {}

// The early returns for Fatal and Drop leave `found` as the caller set it, which is why both
// callers start it as Unreadable.
CheckResult CrcCommand::CheckScript(const InstallationState& state, SearchResult& found) {
    const FileState script = CheckFile(state, Sources, ScriptFile);
    // A script that cannot be checked may well be there: leaving its line out would
    // report the module installed without it.
    if (script == FileState::Unknown)
        return CheckResult::Fatal;
    if (script != FileState::Present) {
        // Without a CRC script there is nothing to record; the installation goes on.
        Router().WriteLn("WCan't find ", ScriptFile);
        return CheckResult::Drop;
    }
    CheckResult result = CheckResult::Keep;
    if (DirectoryNotWritable(state, ScriptFile)) {
        ReportNotWritable(ScriptFile);
        result = CheckResult::Fatal;
    }
    // One reading of the script answers both questions of the check.
    const CrcScriptSurvey survey = SurveyCrcScript(state, ScriptFile, TargetFile);
    if (survey.Runs < 0) {
        // Not opened, or text after its Ctrl-Z: the edit could not read it either.
        Router().WriteLn("EScript file ", ScriptFile, " cannot be read");
        result = CheckResult::Fatal;
    }
    // The edit sees the first block only: a line in another one would be missed, and its
    // old checksum left for Veldrak's own check to fail on.
    if (survey.Runs > 1) {
        Router().WriteLn("EScript file ", ScriptFile,
                         " holds more than one block of CALC-CRC lines");
        result = CheckResult::Fatal;
    }
    found = FoundCrcLine(state, ScriptFile, survey);
    return result;
}

Outcome CrcCommand::EditScript(InstallationState& state) {
    const BoundedString<255> line = MakeCrcLine(ScriptFile, TargetFile, Crc16Text, Crc32Text);
    if (SaveForEditing(state, Sources, ScriptFile, "EModifying script file failed") ==
        Outcome::Failure)
        return Outcome::Failure;
    // AddCrcEntryCommand does not set UpdateExisting, so it takes the adding branch; its Check
    // refuses a script that has a line for the file.
    return UpdateExisting ? UpdateCrcLine(state, ScriptFile, line)
                          : AddCrcLine(state, ScriptFile, line);
}

CheckResult AddCrcEntryCommand::Check(const InstallationState& state) {
    SearchResult found = SearchResult::Unreadable;
    CheckResult result = CheckScript(state, found);
    // With no script there is no line to look for, so the drop stands and `found` is not
    // consulted.
    if (result == CheckResult::Drop)
        return result;
    if (found == SearchResult::Found) {
        Router().WriteLn("ECRC check of ", ScriptFile, " is already present");
        result = CheckResult::Fatal;
    }
    return result;
}

Outcome AddCrcEntryCommand::Execute(InstallationState& state) {
    return EditScript(state);
}

void AddCrcEntryCommand::Dump() {
    Router().WriteLn("DAdd CRC entry of ", TargetFile);
}

// Records which edit Execute is to make: an update when the line was found, otherwise an added
// line. Unlike the catalog replace, Execute does not search again, so the answer must come from a
// check of the same script.
CheckResult ReplaceCrcEntryCommand::Check(const InstallationState& state) {
    SearchResult found = SearchResult::Unreadable;
    const CheckResult result = CheckScript(state, found);
    if (result != CheckResult::Drop)
        UpdateExisting = found == SearchResult::Found;
    return result;
}

Outcome ReplaceCrcEntryCommand::Execute(InstallationState& state) {
    return EditScript(state);
}

void ReplaceCrcEntryCommand::Dump() {
    Router().WriteLn("DReplace CRC entry of ", TargetFile);
}
