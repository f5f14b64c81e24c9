// Module planning: the validated module sections of a package become installation commands,
// appended to the list it is given in the order a module needs them (change to the Veldrak
// directory, create the destination's directory, the file command, the CRC script command,
// the catalog commands, the end-of-module marker). Every path starts as a text with #Name!
// references and is expanded through the variable table.
#include "descriptor/module_section.h"
#include "descriptor/package_descriptor.h"

#include "archive/file_source.h"
#include "console/output_router.h"
#include "descriptor/conditions.h"
#include "descriptor/module_types.h"
#include "descriptor/run_values.h"
#include "engine/catalog_commands.h"
#include "engine/directory_commands.h"
#include "engine/file_commands.h"
#include "engine/file_primitives.h"
#include "foundation/list_items.h"
#include "foundation/string_helpers.h"
#include "foundation/variable_table.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

#include <iterator>
#include <optional>
#include <string>

namespace {

using PathText = BoundedString<255>;

constexpr std::string_view VeldrakDirectoryText = "#VeldrakDirectory!";
constexpr std::string_view CatalogueDirectoryText = "#CatalogueDirectory!";
constexpr std::string_view FullModuleName = "FullModuleName";

// The capacity of every path field of the commands. A longer path would be cut there and
// name another file; no valid DOS path is longer (a directory of up to 67 characters and
// an 8.3 name).
constexpr size_t PathFieldCapacity = decltype(FileCommand::Destination)::Capacity();
static_assert(decltype(FileCommand::Source)::Capacity() == PathFieldCapacity &&
              decltype(CreateDirectoryCommand::Path)::Capacity() == PathFieldCapacity &&
              decltype(CatalogCommand::CatalogFile)::Capacity() == PathFieldCapacity &&
              decltype(CrcCommand::ScriptFile)::Capacity() == PathFieldCapacity &&
              decltype(CrcCommand::TargetFile)::Capacity() == PathFieldCapacity);

// The directory text put in front of a NewName without a backslash, by module type; none
// for SELECT and SORT, whose validation demands a directory in NewName.
std::optional<std::string_view> InstallDirectory(uint8_t type) {
    switch (type) {
    case TypeDefault:
    case TypeProgram:
        return "#VeldrakDirectory!";
    case TypeDef:
    case TypeDoc:
    case TypeTxt:
    case TypePtm:
        return "#VeldrakDirectory!#VeldrakLanguage!\\";
    case TypeData:
        return "#VeldrakDirectory!#VeldrakLanguage!\\DATA\\";
    case TypeBlk:
    case TypeIni:
    case TypeLst:
    case TypeVtx:
    case TypeVtxOther:
        return "#VeldrakDirectory!#VeldrakLanguage!\\OUTPUT\\";
    case TypePrn:
        return "#VeldrakDirectory!#VeldrakLanguage!\\PRINTER\\";
    case TypePr2:
        return "#VeldrakDirectory!#VeldrakLanguage!\\WEBSITE\\";
    default:
        return std::nullopt;
    }
}

// The directory text of an appended module: INI files go to OUTPUT, SELECT and SORT files
// (catalogs) to the language directory.
std::string_view AppendDirectory(uint8_t type) {
    return type == TypeIni ? "#VeldrakDirectory!#VeldrakLanguage!\\OUTPUT\\"
                           : "#VeldrakDirectory!#VeldrakLanguage!\\";
}

bool HasBackslash(std::string_view text) {
    return text.find('\\') != std::string_view::npos;
}

// A path made fully qualified: drive and current directory, "." and ".." resolved, upper case.
PathText FullPath(std::string_view path) {
    return dos::ExpandPath(path);
}

// Whether a source (its full name) is the destination itself: disk paths are compared as
// full upper-case paths; an archive member is never a disk file.
bool SameFile(std::string_view source, std::string_view destination) {
    if (source.find('>') != std::string_view::npos)
        return false;
    return FullPath(source) == UpperCase(destination);
}

// The destination with the extension of its file name cut off.
PathText WithoutExtension(std::string_view path) {
    const size_t nameStart = path.find_last_of("\\:");
    const size_t from = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    const size_t dot = path.find('.', from);
    return dot == std::string_view::npos ? path : path.substr(0, dot);
}

// Whether a path below the Veldrak directory (relative to it, upper case) lies in the OUTPUT
// directory of a language, where VTX sources and their compiled programs belong, or below it.
bool InOutputDirectory(std::string_view path) {
    for (int language = 1; language < LanguageCount; ++language) {
        const std::string output = std::string(LanguageCodes[language]) + "\\OUTPUT\\";
        if (path.starts_with(output))
            return true;
    }
    return false;
}

// An append of this source to this destination planned already (by an earlier language
// pass whose destination does not name the language).
bool AppendPlanned(CommandList& commands, std::string_view source, std::string_view destination) {
    for (InstallCommand& command : commands) {
        auto* append = dynamic_cast<AppendFileCommand*>(&command);
        if (append != nullptr && append->Source == source && append->Destination == destination)
            return true;
    }
    return false;
}

// The planning of one module for the language pass being planned.
class ModulePlanner {
  public:
    ModulePlanner(InstallationState& state, ModuleSection& module, SourceList& sources,
                  CommandList& commands, const PlanTarget& target, VariableTable& variables)
        : state_(state), module_(module), sources_(sources), commands_(commands), target_(target),
          variables_(variables) {}

    // Plans the module; true when a text did not fit after expansion.
    bool Run();

  private:
    bool Applies() const;
    // The text with its references replaced; a text that does not fit is reported, cut,
    // and makes the result true.
    PathText Expand(std::string_view text);
    // The E line of a text that does not fit, naming the module's section.
    void ReportOverflow(std::string_view text) const;
    // Whether a path fits the path fields of the commands; one that does not is reported
    // and makes the result true.
    bool FitsPathField(std::string_view path);
    // The module's full destination: NewName expanded, behind the type's directory when it
    // names none, with the command that creates its directory when it does. Empty when a
    // text does not fit (then overflow_ is set) or the type has no directory.
    std::optional<PathText> PlanDestination(std::optional<std::string_view> directory);
    bool PlanAppend();
    bool PlanInstall();
    // The source text of the module file: the archive member of its name, or the file of
    // that name in the source directory. Empty when that path did not fit.
    std::optional<PathText> SourceText();
    void PlanFileCommand(std::string_view source, std::string_view destination);
    void PlanCrcCommand(std::string_view destination);
    void PlanCatalogEntries();
    void PlanCatalogEntry(const CatalogEntryField& entry);
    // FullModuleName is the destination while the module's catalog commands are made.
    void PlanCatalogEntriesFor(std::string_view destination);

    InstallationState& state_;
    ModuleSection& module_;
    SourceList& sources_; // the package's: what the commands' sources are looked up in
    CommandList& commands_;
    const PlanTarget& target_;
    VariableTable& variables_;
    bool overflow_ = false;
};

bool ModulePlanner::Run() {
    if (!Applies())
        return false;
    const PathText veldrak = Expand(VeldrakDirectoryText);
    if (overflow_)
        return true;
    commands_.Add<ChangeDirectoryCommand>(veldrak.View());
    // Relative paths below resolve against the Veldrak directory. The directory was
    // checked at start-up; the primitive reports a failure itself.
    static_cast<void>(ChangeDirectory(state_, veldrak.View()));
    const uint8_t type = module_.Type->ModuleType;
    if (InTypeSet(AppendableTypes, type) && module_.Action->Action == Action::Append)
        return PlanAppend();
    if (module_.Name->FileName.Empty()) {
        PlanCatalogEntries();
        return overflow_;
    }
    return PlanInstall();
}

bool ModulePlanner::Applies() const {
    const auto& patches = module_.Version->Patches;
    if (target_.Version >= std::size(patches) || !InSet(module_.Version->Versions, target_.Version))
        return false;
    const PatchConstraint constraint = patches[target_.Version];
    switch (constraint.Relation) {
    case PatchRelation::Below:
        if (!(target_.Patch.Patch < constraint.Patch))
            return false;
        break;
    case PatchRelation::Exactly:
        if (target_.Patch.Patch != constraint.Patch)
            return false;
        break;
    case PatchRelation::AtLeast:
        if (target_.Patch.Patch < constraint.Patch)
            return false;
        break;
    }
    if (target_.Language >= 8 || !InSet(module_.Language->Languages, target_.Language))
        return false;
    return module_.Condition->Condition != nullptr && module_.Condition->Condition->Evaluate();
}

PathText ModulePlanner::Expand(std::string_view text) {
    PathText result(text);
    if (text.size() > result.Capacity() || variables_.ExpandVariables(result)) {
        ReportOverflow(text);
        overflow_ = true;
    }
    return result;
}

void ModulePlanner::ReportOverflow(std::string_view text) const {
    const IniField& section = module_;
    Router().WriteLn("E", section.Name, ": text too long after expansion: ", text);
}

bool ModulePlanner::FitsPathField(std::string_view path) {
    if (path.size() <= PathFieldCapacity)
        return true;
    ReportOverflow(path);
    overflow_ = true;
    return false;
}

std::optional<PathText> ModulePlanner::PlanDestination(std::optional<std::string_view> directory) {
    PathText destination = Expand(module_.NewName->TextOrEmpty());
    if (overflow_)
        return std::nullopt;
    const bool ownDirectory = HasBackslash(destination.View());
    if (!ownDirectory) {
        // Validation refuses a module whose type has no directory unless NewName gives one.
        if (!directory)
            return std::nullopt;
        destination = Expand(std::string(*directory) + destination.Str());
        if (overflow_)
            return std::nullopt;
    }
    // Fully qualified like every other destination, so that the comparisons with the
    // source and with earlier commands compare full paths. One that DOS cannot take (its
    // references made it so) stays as expanded for the pre-check to refuse: the full form
    // cuts its names to 8.3 and could hide what is wrong with it.
    if (dos::IsValidDosPath(destination.View()))
        destination = FullPath(destination.View());
    if (!FitsPathField(destination.View()))
        return std::nullopt;
    if (ownDirectory)
        commands_.Add<CreateDirectoryCommand>(destination.View());
    return destination;
}

bool ModulePlanner::PlanAppend() {
    const std::optional<PathText> destination =
        PlanDestination(AppendDirectory(module_.Type->ModuleType));
    if (!destination)
        return overflow_;
    const std::optional<PathText> source = SourceText();
    if (!source)
        return true;
    // A file appended to itself would double, or grow for ever.
    if (!SameFile(source->View(), destination->View()) &&
        !AppendPlanned(commands_, source->View(), destination->View()))
        commands_.Add<AppendFileCommand>(sources_, source->View(), destination->View());
    PlanCatalogEntriesFor(destination->View());
    return overflow_;
}

bool ModulePlanner::PlanInstall() {
    std::optional<PathText> destination =
        PlanDestination(InstallDirectory(module_.Type->ModuleType));
    if (!destination)
        return overflow_;
    const std::optional<PathText> source = SourceText();
    if (!source)
        return true;
    if (!SameFile(source->View(), destination->View()))
        PlanFileCommand(source->View(), destination->View());
    PlanCrcCommand(destination->View());
    if (overflow_)
        return true;
    *destination = FullModuleNameText(module_, destination->View());
    PlanCatalogEntriesFor(destination->View());
    return overflow_;
}

std::optional<PathText> ModulePlanner::SourceText() {
    const std::string_view name = module_.Name->FileName.View();
    if (FileSource* member = FindRegisteredSource(name, sources_))
        return PathText(member->FullName().View());
    const PathText path = Expand("#SourceDirectory!" + std::string(name));
    if (overflow_)
        return std::nullopt;
    FileSource* source = FindSource(sources_, path.View());
    const PathText text = source != nullptr ? PathText(source->FullName().View()) : path;
    if (!FitsPathField(text.View()))
        return std::nullopt;
    // A file the author forgot to pack is installed from beside the archive: said so, as
    // the package works only where that file happens to lie.
    if (dos::FileExists(text.View()))
        Router().WriteLn("W", name, " is not a member of the archive: installed from ", text);
    return text;
}

void ModulePlanner::PlanFileCommand(std::string_view source, std::string_view destination) {
    FileCommand* command = nullptr;
    switch (module_.Action->Action) {
    case Action::Add:
        command = &commands_.Add<AddFileCommand>(sources_, source, destination);
        break;
    case Action::Replace:
        command = &commands_.Add<ReplaceFileCommand>(sources_, source, destination);
        break;
    default:
        command = &commands_.Add<UpdateFileCommand>(sources_, source, destination);
        break;
    }
    const uint8_t type = module_.Type->ModuleType;
    if (type != TypeVtx && type != TypeVtxOther)
        return;
    // The clean-up deletes the compiled programs in every subdirectory of the destination's
    // directory, without undo: only those of the Veldrak tree's output directories are meant.
    const PathText veldrak = FullPath(Expand(VeldrakDirectoryText).View());
    std::string prefix = veldrak.Str();
    if (prefix.empty() || prefix.back() != '\\')
        prefix += '\\';
    if (!std::string_view(destination).starts_with(prefix))
        Router().WriteLn("WCompiled programs are not cleaned up for ", destination,
                         ": it lies outside the Veldrak directory");
    else if (!InOutputDirectory(destination.substr(prefix.size())))
        Router().WriteLn("WCompiled programs are not cleaned up for ", destination,
                         ": it lies outside the OUTPUT directories of the languages");
    else
        command->MarkBinaryCleanup();
}

void ModulePlanner::PlanCrcCommand(std::string_view destination) {
    const CrcField& crc = *module_.Crc;
    if (crc.Crc16Text.Empty())
        return;
    // The variable's value holds references itself; the full path is fixed once, here, so
    // that the check, the edit and the script's relative paths name the same file.
    const PathText once = Expand("#FicScriptName!");
    const PathText script = FullPath(Expand(once.View()).View());
    if (overflow_ || !FitsPathField(script.View()))
        return;
    // A script the disk cannot tell about gets its command all the same: the command's
    // check refuses the package rather than leave the line out.
    const FileState state = CheckFile(state_, sources_, script.View());
    if (state == FileState::Missing || state == FileState::Empty)
        return;
    if (module_.Action->Action == Action::Add)
        commands_.Add<AddCrcEntryCommand>(sources_, script.View(), destination,
                                          crc.Crc16Text.View(), crc.Crc32Text.View());
    else
        commands_.Add<ReplaceCrcEntryCommand>(sources_, script.View(), destination,
                                              crc.Crc16Text.View(), crc.Crc32Text.View());
}

void ModulePlanner::PlanCatalogEntriesFor(std::string_view destination) {
    variables_.SetVariable(FullModuleName, destination);
    PlanCatalogEntries();
    variables_.RemoveVariable(FullModuleName);
    commands_.Add<InstallCommand>(); // the end of the module
}

void ModulePlanner::PlanCatalogEntries() {
    for (const CatalogEntryField* entry : module_.Catalog)
        PlanCatalogEntry(*entry);
}

void ModulePlanner::PlanCatalogEntry(const CatalogEntryField& entry) {
    // An empty entry text would add a blank line that no key ever finds.
    if (!entry.EntryText || entry.EntryText->empty() || entry.FileName.Empty())
        return;
    if (target_.Version >= 8 || !InSet(entry.CatalogVersions, target_.Version) ||
        entry.EntryLanguage != target_.Language)
        return;
    std::string text = entry.EntryText->substr(0, CatalogEntryField::EntryCapacity);
    if (variables_.ExpandVariablesZ(text, static_cast<int>(CatalogEntryField::EntryCapacity))) {
        ReportOverflow(*entry.EntryText);
        overflow_ = true;
    }
    // The variable's value may hold references itself (the default does).
    const std::string fileName(entry.FileName.View());
    PathText path = Expand(Expand(std::string(CatalogueDirectoryText) + fileName).View());
    if (path.View().starts_with(CatalogueDirectoryText))
        path = Expand("#VeldrakDirectory!#VeldrakLanguage!\\" + fileName);
    path = FullPath(path.View());
    if (!FitsPathField(path.View()))
        return;
    if (module_.Action->Action == Action::Replace || module_.Action->Action == Action::Update)
        commands_.Add<ReplaceCatalogEntryCommand>(sources_, path.View(), text, entry.Position);
    else
        commands_.Add<AddCatalogEntryCommand>(sources_, path.View(), text, entry.Position);
}

} // namespace

Outcome ModuleSection::Plan(InstallationState& state, CommandList& commands,
                            const PlanTarget& target, VariableTable& variables) {
    const bool overflowed =
        ModulePlanner(state, *this, sources_, commands, target, variables).Run();
    return overflowed ? Outcome::Failure : Outcome::Success;
}

Outcome PackageDescriptor::PlanAll(InstallationState& state, CommandList& commands,
                                   const PlanTarget& target, VariableTable& variables) {
    // Every module's condition sees the same current directory.
    PathText veldrak(VeldrakDirectoryText);
    static_cast<void>(variables.ExpandVariables(veldrak));
    static_cast<void>(ChangeDirectory(state, veldrak.View()));
    Outcome outcome = Outcome::Success;
    // Only module sections make commands.
    for (IniSection& section : Items<IniSection>(Sections)) {
        auto* module = dynamic_cast<ModuleSection*>(&section);
        if (module != nullptr &&
            module->Plan(state, commands, target, variables) == Outcome::Failure)
            outcome = Outcome::Failure;
    }
    commands.CurrentBinariesCommand = &commands.Add<DeleteBinariesCommand>();
    return outcome;
}

std::string DestinationText(const ModuleSection& module) {
    if (module.Name->FileName.Empty())
        return {};
    const uint8_t type = module.Type->ModuleType;
    const std::string newName(module.NewName->TextOrEmpty());
    if (HasBackslash(newName))
        return newName;
    const bool appends =
        InTypeSet(AppendableTypes, type) && module.Action->Action == Action::Append;
    const std::optional<std::string_view> directory =
        appends ? AppendDirectory(type) : InstallDirectory(type);
    return directory ? std::string(*directory) + newName : std::string();
}

std::string FullModuleNameText(const ModuleSection& module, std::string_view destination) {
    return module.Type->ModuleType == TypeData ? WithoutExtension(destination).Str()
                                               : std::string(destination);
}
