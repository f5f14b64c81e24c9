#include "descriptor/module_section.h"

#include "console/output_router.h"
#include "descriptor/catalog_table.h"
#include "descriptor/conditions.h"
#include "descriptor/module_types.h"
#include "descriptor/package_sections.h"
#include "engine/file_primitives.h"
#include "foundation/string_helpers.h"
#include "foundation/variable_table.h"
#include "ini/ini_reader.h"
#include "platform/dos_path.h"
#include "platform/run_error.h"

#include <cctype>
#include <string>

namespace {

constexpr size_t PathCapacity = 79;
constexpr std::string_view WrongCatalog =
    "Wrong catalog file for current VELDRAK version or current module type";

// One message of a module check: the line prefix, the message, the line end.
template <class... Items> void Report(int16_t line, const Items&... message) {
    ReportNearLine(line);
    Router().WriteLn(message...);
}

// The file name of a path: the text after its last backslash (or drive colon).
std::string_view FileNamePart(std::string_view path) {
    // The last separator of either kind wins, so both C:\SUB\A.VTX and C:A.VTX give A.VTX. A path
    // ending in a separator gives an empty name. The result points into the path and must not
    // outlive it.
    size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The text after the last backslash: the catalog name of an appended module. A drive colon
// stays part of it, since a destination without a backslash is put behind the language
// directory.
std::string_view AfterLastBackslash(std::string_view path) {
    size_t cut = path.rfind('\\');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Whether DOS can take a destination as written: a bare file name goes into the type's
// directory, so it may hold no drive; one with a backslash is a path.
bool IsValidDestination(std::string_view newName) {
    if (newName.find('\\') == std::string_view::npos && newName.find(':') != std::string_view::npos)
        return false;
    return dos::IsValidDosPath(newName);
}

// The variables that a run defines by the time it plans a module: a reference to any other
// name would stay in the text as written.
constexpr std::string_view KnownVariables[] = {"#",
                                               "SourceDirectory",
                                               "CatalogueDirectory",
                                               "FicScriptName",
                                               "VeldrakDirectory",
                                               "VeldrakVersion",
                                               "VeldrakLanguage",
                                               "FullModuleName"};

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperCase(a).View() == UpperCase(b).View();
}

bool IsVariableName(std::string_view name) {
    if (name.empty() || name.size() > VariableTable::NameCapacity)
        return false;
    if (name == "#")
        return true;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return std::isalpha(static_cast<unsigned char>(name.front())) != 0;
}

bool IsKnownVariable(std::string_view name) {
    for (std::string_view known : KnownVariables) {
        if (SameText(name, known))
            return true;
    }
    return false;
}

// The first reference of an entry text that planning cannot expand, "#Name!", or empty:
// one to a name the run never defines, or to FullModuleName in a module without a file.
// A "#" that starts no name is text, as the expansion takes it.
std::string_view UnexpandableReference(std::string_view text, bool hasFile) {
    for (size_t hash = text.find('#'); hash != std::string_view::npos;
         hash = text.find('#', hash + 1)) {
        const size_t bang = text.find('!', hash + 1);
        if (bang == std::string_view::npos)
            break;
        const std::string_view name = text.substr(hash + 1, bang - hash - 1);
        if (!IsVariableName(name))
            continue;
        if (!IsKnownVariable(name) || (!hasFile && SameText(name, "FullModuleName")))
            return text.substr(hash, bang - hash + 1);
        hash = bang;
    }
    return {};
}

} // namespace

// The levels the module covers must all be levels of the package, with 0 as the lowest. For a
// package below 5, a module below 5 passes and exactly 5 fails. For a package of 3 and later,
// exactly 3 passes, while below 5 fails because it takes in levels 0 to 2.
bool PatchWithin(PatchConstraint package, PatchConstraint module) {
    const int16_t p = package.Patch;
    const int16_t q = module.Patch;
    switch (package.Relation) {
    case PatchRelation::Below:
        // Below Q lies below P when Q <= P, exactly Q when Q < P; Q and later never does.
        return module.Relation == PatchRelation::Below     ? q <= p
               : module.Relation == PatchRelation::Exactly ? q < p
                                                           : false;
    case PatchRelation::Exactly:
        // Only exactly P, or the levels below 1 when P is 0; Q and later never.
        return module.Relation == PatchRelation::Exactly ? q == p
               : module.Relation == PatchRelation::Below ? p == 0 && q <= 1
                                                         : false;
    default:
        // P and later holds every level when P is 0, exactly Q or Q and later from Q >= P.
        return module.Relation == PatchRelation::Below ? p == 0 : q >= p;
    }
}

ModuleSection::ModuleSection(std::string_view name, const PackageRequirements& requirements,
                             ConditionList& conditions, SourceList& sources)
    : IniSection(name), requirements_(requirements), conditions_(conditions), sources_(sources) {
    Name = AddField(new FileNameField("Name"));
    NewName = AddField(new HeapTextField("NewName"));
    Type = AddField(new ModuleTypeField("Type"));
    Crc = AddField(new CrcField("Crc"));
    Condition = AddField(new ConditionField("Condition", conditions_));
    Action = AddField(new ActionField("Action"));
    Version = AddField(new VersionSetField("Version"));
    Language = AddField(new LanguageSetField("Language"));
    for (int i = 0; i < CatalogCount; ++i)
        Catalog[i] = AddField(new CatalogEntryField("Catalog" + std::to_string(i)));
}

bool ModuleSection::Validate() {
    dos::RunError(dos::ErrAbstractCall);
}

bool ModuleSection::Validate(const InstallationState& state) {
    if (!Type->Seen) {
        Type->ModuleType = TypeDefault;
        Type->Seen = true;
    }
    CrcRefused = false;
    bool ok = true;
    const bool appends =
        InTypeSet(AppendableTypes, Type->ModuleType) && Action->Action == ::Action::Append;
    if (!(appends ? ValidateAppend() : ValidateInstall()))
        ok = false;
    if (!Condition->Seen) {
        Condition->Condition = FindCondition("Always", conditions_);
        if (Condition->Condition == nullptr)
            dos::RunError(dos::ErrInternal);
    }
    // Each check runs whatever the earlier ones found, so one pass reports everything.
    if (!ValidateLanguage())
        ok = false;
    if (!ValidateVersion())
        ok = false;
    if (!ValidateChecksums(state))
        ok = false;
    AdjustVtxType();
    if (!ValidateCatalogEntries())
        ok = false;
    return ok;
}

bool ModuleSection::ValidateAppend() {
    bool ok = true;
    if (Name->FileName.Empty()) {
        Report(LineNumber, IniField::Name, ": name of module is not defined");
        ok = false;
    }
    if (!NewName->Seen) {
        Report(LineNumber, IniField::Name, ": destination file (NewName) is not defined");
        ok = false;
    }
    if (Crc->Seen) {
        Report(Crc->LineNumber, "no CRC's needed");
        CrcRefused = true;
        ok = false;
    }
    if (!ok)
        return false;
    if (Type->ModuleType == TypeIni)
        return ValidateDestination();
    // The destination of an appended SELECT or SORT module is a catalog file.
    const BoundedString<PathCapacity> upper = UpperCase(NewName->TextOrEmpty());
    const CatalogRow* row = FindCatalog(AfterLastBackslash(upper.View()));
    if (row == nullptr) {
        Report(NewName->LineNumber, "Unknown catalog file name : ", NewName->TextOrEmpty());
        return false;
    }
    if (!row->Accepts(requirements_.Versions, Type->ModuleType)) {
        Report(NewName->LineNumber, WrongCatalog);
        return false;
    }
    return ValidateDestination();
}

bool ModuleSection::ValidateInstall() {
    bool ok = true;
    if (Action->Seen && Action->Action == ::Action::Append) {
        Report(LineNumber, "Action=Append is not allowed for this module type");
        ok = false;
    }
    if (InTypeSet(FileModuleTypes, Type->ModuleType)) {
        TakeFileDefaults();
        if (Name->FileName.Empty()) {
            Report(LineNumber, IniField::Name, ": name of module is not defined");
            ok = false;
        } else if (!ValidateDestination()) {
            ok = false;
        }
    } else if (Name->Seen) {
        TakeFileDefaults();
        // The type table gives SELECT and SORT files no directory of their own, so their
        // destination must name one.
        const bool typeWithoutDirectory =
            Type->ModuleType == TypeSelect || Type->ModuleType == TypeSort;
        if (typeWithoutDirectory && NewName->TextOrEmpty().find('\\') == std::string_view::npos) {
            Report(LineNumber, IniField::Name, ": no destination directory for this module type");
            ok = false;
        } else if (!ValidateDestination()) {
            ok = false;
        }
    } else {
        // Catalog entries only: nothing to copy, so neither a destination nor checksums.
        if (NewName->Seen) {
            Report(NewName->LineNumber, "no new module name needed");
            ok = false;
        }
        if (Crc->Seen) {
            Report(Crc->LineNumber, "no CRC's needed");
            CrcRefused = true;
            ok = false;
        }
        Action->Action = ::Action::Replace;
        Action->Seen = true;
    }
    return ok;
}

bool ModuleSection::ValidateDestination() {
    const std::string_view newName = NewName->TextOrEmpty();
    // A destination with references is known only once they are expanded: the pre-check
    // refuses it then.
    if (newName.find('#') != std::string_view::npos || IsValidDestination(newName))
        return true;
    // A destination taken over from Name is reported at Name's line.
    const int16_t line = NewName->LineNumber > 0 ? NewName->LineNumber : Name->LineNumber;
    Report(line, "Invalid destination file name : \"", newName, "\"");
    return false;
}

void ModuleSection::TakeFileDefaults() {
    // Values that were given stay untouched. Without NewName the file keeps its own name, and
    // setting Seen makes later steps treat the default as given.
    if (!NewName->Seen) {
        NewName->SetValue(Name->FileName.View(), false);
        NewName->Seen = true;
    }
    if (!Action->Seen) {
        Action->SetValue("UPDATE", false);
        Action->Seen = true;
    }
}

bool ModuleSection::ValidateLanguage() {
    if (!Language->Seen) {
        Language->Seen = true;
        Language->Languages = requirements_.Languages;
        return true;
    }
    if ((Language->Languages & ~requirements_.Languages) != 0) {
        Report(Language->LineNumber, "A language is used which is not defined in [Veldrak]");
        return false;
    }
    return true;
}

bool ModuleSection::ValidateVersion() {
    if (!Version->Seen) {
        Version->Seen = true;
        Version->Versions = requirements_.Versions;
        for (int i = 0; i < VersionCount; ++i)
            Version->Patches[i] = requirements_.Patches[i];
        return true;
    }
    if ((Version->Versions & ~requirements_.Versions) != 0) {
        Report(Version->LineNumber, "A version is used which is not defined in [Veldrak]");
        return false;
    }
    bool ok = true;
    for (int i = 0; i < VersionCount; ++i) {
        if (InSet(Version->Versions, i) &&
            !PatchWithin(requirements_.Patches[i], Version->Patches[i])) {
            Report(Version->LineNumber, "A patchlevel is used which is not defined in [Veldrak]");
            ok = false;
        }
    }
    return ok;
}

std::string_view ModuleSection::ChecksumFile() const {
    return Crc->Seen ? Name->FileName.View() : std::string_view();
}

bool ModuleSection::ValidateChecksums(const InstallationState& state) {
    // Nothing to read without a file name, and refused checksums are not looked at.
    if (!Crc->Seen || CrcRefused || Name->FileName.Empty())
        return true;
    BoundedString<8> crc16;
    BoundedString<8> crc32;
    if (ComputeFileCrcs(state, sources_, Name->FileName.View(), crc16, crc32) == Outcome::Failure) {
        Report(Crc->LineNumber, "I/O error during computation of checksums");
        return false;
    }
    if (Crc->Crc16Text.Empty() && Crc->Crc32Text.Empty()) {
        Crc->Crc16Text = crc16;
        Crc->Crc32Text = crc32;
        return true;
    }
    if (crc16 != Crc->Crc16Text || crc32 != Crc->Crc32Text) {
        Report(Crc->LineNumber, "Checksums don't match, they are \"", crc16, " ", crc32, "\"");
        return false;
    }
    return true;
}

void ModuleSection::AdjustVtxType() {
    if (Type->ModuleType != TypeVtx)
        return;
    // The extension of the file name, not whatever follows the first dot of the path.
    const BoundedString<PathCapacity> newName(NewName->TextOrEmpty());
    const std::string_view fileName = FileNamePart(newName.View());
    const size_t dot = fileName.find('.');
    // Five characters are taken so that a longer extension is not mistaken for a match: A.VTXT
    // gives .VTXT and the type becomes TypeVtxOther, as it does for a name without a dot.
    if (dot == std::string_view::npos || UpperCase(fileName.substr(dot, 5)) != ".VTX")
        Type->ModuleType = TypeVtxOther;
}

bool ModuleSection::ValidateCatalogEntries() {
    bool ok = true;
    for (CatalogEntryField* entry : Catalog) {
        if (entry->FileName.Empty())
            continue;
        if (!InSet(Language->Languages, entry->EntryLanguage)) {
            Report(entry->LineNumber, "Dead entry");
            ok = false;
        }
        const CatalogRow* row = FindCatalog(entry->FileName.View());
        if (row == nullptr) {
            Report(entry->LineNumber, "Unknown catalog file name : ", entry->FileName);
            ok = false;
            continue;
        }
        entry->CatalogVersions = row->Versions;
        if (!ValidateReferences(*entry))
            ok = false;
        if (!row->Accepts(requirements_.Versions, Type->ModuleType)) {
            Report(entry->LineNumber, WrongCatalog);
            ok = false;
        }
    }
    return ok;
}

bool ModuleSection::ValidateReferences(const CatalogEntryField& entry) {
    if (!entry.EntryText)
        return true;
    const bool appends =
        InTypeSet(AppendableTypes, Type->ModuleType) && Action->Action == ::Action::Append;
    const bool hasFile = appends || !Name->FileName.Empty();
    const std::string_view reference = UnexpandableReference(*entry.EntryText, hasFile);
    if (reference.empty())
        return true;
    if (SameText(reference, "#FullModuleName!"))
        Report(entry.LineNumber, reference, " cannot be expanded: the module installs no file");
    else
        Report(entry.LineNumber, reference, " cannot be expanded: no such name is defined");
    return false;
}
