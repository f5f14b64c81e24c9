// Field types that name languages and Veldrak versions: language sets, version sets with
// patch-level constraints, and the one installed version of the tool configuration.
#pragma once
#include "ini/ini_field.h"
#include "ini/language_tables.h"

// Language codes separated by spaces or commas, or ALL (D, GB and NL); each at most once.
class LanguageSetField : public IniField {
  public:
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    // Each language code of the set followed by a space.
    void Dump(dos::TextDevice& out) override;

    uint8_t Languages = 0;
};

// Version names separated by spaces or commas, or ALL; each may carry a relation (<, =, >)
// in front and a patch level after "-P".
class VersionSetField : public IniField {
  public:
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    uint8_t Versions = 0;
    PatchConstraint Patches[VersionCount]; // one per version index
};

// The installed Veldrak version, with its patch level after "-P". [Veldrak] Version of the
// tool configuration.
class HostVersionField : public IniField {
  public:
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    // The version name, and "-p" with the patch level when that is above 0.
    void Dump(dos::TextDevice& out) override;

    uint8_t Version = 0; // index into VersionNames
    PatchConstraint HostPatch;
};
