#include "descriptor/package_sections.h"

#include "console/output_router.h"
#include "foundation/list_items.h"
#include "ini/ini_reader.h"

#include <string>

namespace {

std::string CommentSectionName(uint8_t language) {
    return std::string("[Comment-") + LanguageCodes[language] + "]";
}

} // namespace

PackageInfoSection::PackageInfoSection() : IniSection("[Package]") {
    Name = AddField(new TextField("Name"));
    Version = AddField(new HeapTextField("Version"));
    Author = AddField(new HeapTextField("Author"));
    Date = AddField(new HeapTextField("Date"));
    Format = AddField(new IntegerField("Format"));
}

bool PackageInfoSection::Validate() {
    bool ok = true;
    if (!Name->Seen) {
        ReportNearLine(LineNumber);
        Router().WriteLn(IniField::Name, ": no name specified");
        ok = false;
    }
    // An absent Format is not an error: it takes the value 1, the one number accepted here.
    if (Format->Seen && Format->Number != 1) {
        ReportNearLine(Format->LineNumber);
        Router().WriteLn("unsupported format version : ", static_cast<uint16_t>(Format->Number));
        ok = false;
    } else if (!Format->Seen) {
        Format->SetValue("1", false);
        Format->Seen = true;
    }
    return ok;
}

HostRequirementSection::HostRequirementSection(PackageRequirements& requirements)
    : IniSection("[Veldrak]"), requirements_(requirements) {
    Version = AddField(new VersionSetField("Version"));
    Language = AddField(new LanguageSetField("Language"));
    Action = AddField(new RestartActionField("Action"));
}

bool HostRequirementSection::Validate() {
    Seen = true;
    if (!Language->Seen) {
        Language->Seen = true;
        Language->SetValue("ALL", false);
    }
    if (!Version->Seen) {
        Version->Seen = true;
        Version->SetValue("ALL", false);
    }
    requirements_.Versions = Version->Versions;
    for (int i = 0; i < VersionCount; ++i)
        requirements_.Patches[i] = Version->Patches[i];
    requirements_.Languages = Language->Languages;
    return true;
}

bool HostRequirementSection::AcceptsHostVersion(uint8_t version, int16_t patch) const {
    // The range test comes first because version also indexes Patches below.
    if (version >= VersionCount || !InSet(Version->Versions, version))
        return false;
    return Version->Patches[version].Admits(patch);
}

bool HostRequirementSection::AcceptsLanguage(uint8_t language) const {
    return InSet(Language->Languages, language);
}

CommentSection::CommentSection(uint8_t language, PackageRequirements& requirements)
    : IniSection(CommentSectionName(language)), CommentLanguage(language),
      requirements_(requirements) {
    Lines = AddField(new LineListField("Lines"));
}

bool CommentSection::Validate() {
    if (!Lines->Lines.IsEmpty())
        requirements_.Comments[CommentLanguage] = this;
    return true;
}

void CommentSection::ShowComment(dos::TextDevice& out) {
    for (CommentLineField& line : Items<CommentLineField>(Lines->Lines))
        out.WriteLn("S", line.TextOrEmpty());
    out.WriteLn("S");
}

std::optional<std::string_view> CommentSection::FirstLine() {
    // Returns during the first turn of the loop, so an empty first line gives an empty text, while
    // a section without lines gives no value.
    for (CommentLineField& line : Items<CommentLineField>(Lines->Lines))
        return line.TextOrEmpty();
    return std::nullopt;
}
