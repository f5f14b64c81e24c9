// One [Module-n] section of an installation descriptor: a file of the package to copy,
// append or merge into the Veldrak tree, or catalog entries only, with the versions,
// languages and condition under which it applies. Validate checks the keys against each
// other, against the package requirements of [Veldrak] and against the built-in catalog
// table, fills in the defaults planning relies on and computes or verifies the checksums.
#pragma once
#include "archive/file_source.h"
#include "descriptor/module_fields.h"
#include "ini/file_fields.h"
#include "ini/ini_field.h"
#include "ini/set_fields.h"
#include "ini/text_fields.h"

#include <cstdint>
#include <string>
#include <string_view>

class CommandList;
struct InstallationState;
class ConditionList;
struct PackageRequirements;
struct PlanTarget;
class VariableTable;

class ModuleSection : public IniSection {
  public:
    static constexpr int CatalogCount = 6;

    // name: the header as written (it is stored upper-cased, e.g. [MODULE-1]); the
    // requirements, the conditions and the package's sources (what the checksums are
    // computed of and the commands' sources are looked up in) are those of the descriptor
    // that holds the section.
    ModuleSection(std::string_view name, const PackageRequirements& requirements,
                  ConditionList& conditions, SourceList& sources);
    // True when no message was written for this module; the checksums are computed
    // through the installation's primitives.
    bool Validate(const InstallationState& state);
    // A module is validated only with its installation's state: an internal error (211).
    bool Validate() override;
    // Appends the module's commands for the language being planned to the list, its paths
    // expanded through the variables (nothing when the module does not apply to it).
    // Failure when a text did not fit after expansion; the commands made so far stay.
    [[nodiscard]] Outcome Plan(InstallationState& state, CommandList& commands,
                               const PlanTarget& target, VariableTable& variables);
    // The file whose checksums Validate computes: Name when Crc was given; empty if none.
    std::string_view ChecksumFile() const;

    FileNameField* Name;    // the module file in the package archive
    HeapTextField* NewName; // destination: bare file name, a path, or a catalog file
    ModuleTypeField* Type;
    CrcField* Crc;
    ConditionField* Condition;
    ActionField* Action;
    VersionSetField* Version;
    LanguageSetField* Language;
    CatalogEntryField* Catalog[CatalogCount]; // Catalog0 to Catalog5

  private:
    // Each check writes its messages and answers true when it wrote none.
    bool ValidateAppend();
    bool ValidateInstall();
    bool ValidateLanguage();
    bool ValidateVersion();
    bool ValidateChecksums(const InstallationState& state);
    bool ValidateCatalogEntries();
    // An entry text whose references planning cannot expand is refused, not written as is.
    bool ValidateReferences(const CatalogEntryField& entry);
    // A destination without references must be a name or path DOS can take.
    bool ValidateDestination();
    void TakeFileDefaults();
    // A VTX module whose destination is not a .VTX file becomes type 11.
    void AdjustVtxType();
    // The checksums were refused ("no CRC's needed"), so none are computed.
    bool CrcRefused = false;
    const PackageRequirements& requirements_;
    ConditionList& conditions_;
    SourceList& sources_;
};

// A validated module's destination before its references are expanded, as planning makes
// it: NewName, behind the type's directory when it names none; empty for catalog entries
// only.
std::string DestinationText(const ModuleSection& module);
// What #FullModuleName! is in the module's catalog entries for its full destination: the
// destination, for a DATA module without its extension.
std::string FullModuleNameText(const ModuleSection& module, std::string_view destination);

// Whether a module's patch levels (Q, S) for one version lie within the package's (P, R).
bool PatchWithin(PatchConstraint package, PatchConstraint module);
