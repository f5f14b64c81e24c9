// The installation descriptor of one package: every section the INI reader filled, ordered
// by key: the fixed sections ([Package], [Veldrak], [Comment-NL], [Comment-D],
// [Comment-GB], key 0) and the [Module-n] sections (key n). It lives for one package.
#pragma once
#include "descriptor/conditions.h"
#include "descriptor/module_section.h"
#include "descriptor/package_sections.h"
#include "foundation/ordered_list.h"

#include <string_view>

struct InstallationState;

class PackageDescriptor {
  public:
    // Sections holds the five fixed sections. The sources are the package's: its members
    // and the disk files its modules name, which validation and planning look up there;
    // they must outlive the descriptor and the commands planned from it.
    explicit PackageDescriptor(SourceList& sources);
    // Destroys every section, first to last.
    ~PackageDescriptor();
    PackageDescriptor(const PackageDescriptor&) = delete;
    PackageDescriptor& operator=(const PackageDescriptor&) = delete;

    // Resolves a header line (with its brackets) for the reader: a section not yet claimed
    // answers; one already claimed gives nil ("Unknown section"); a new [Module-n] with n a
    // signed 16-bit decimal number becomes a module section, inserted by its number.
    IniSection* FindSection(std::string_view name);
    // Checks every section, the fixed ones first, then the modules in their order; every
    // check runs. Sections the file never named and that stay unclaimed are removed. True
    // when the package may be installed. The checksums are computed through the
    // installation's primitives.
    bool ValidateAll(const InstallationState& state);
    // Plans one language pass for the target into the list: changes to the Veldrak
    // directory, asks every module section for its installation commands and ends the pass
    // with a clean-up command, which becomes the list's CurrentBinariesCommand. Failure when
    // any section failed fatally.
    [[nodiscard]] Outcome PlanAll(InstallationState& state, CommandList& commands,
                                  const PlanTarget& target, VariableTable& variables);

    SourceList& Sources;
    // Published by the sections' Validate; the sections hold on to it.
    PackageRequirements Requirements;
    // What the modules' Condition keys name.
    ConditionList Conditions;
    OrderedList Sections;
    PackageInfoSection* PackageSection;
    HostRequirementSection* HostSection;
    CommentSection* CommentNl;
    CommentSection* CommentD;
    CommentSection* CommentGb;

  private:
    // Takes the section out of Sections, destroys it and clears every reference to it.
    void RemoveSection(IniSection* section);
    // The modules' checksums computed ahead, side by side, for their Validate.
    void PrecomputeChecksums(const InstallationState& state);
};
