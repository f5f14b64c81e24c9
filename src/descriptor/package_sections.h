// The fixed sections of an installation descriptor: [Package] (what the package is),
// [Veldrak] (which Veldrak versions and languages it is meant for) and the three comment
// sections, together with the values they publish for the module checks and the package loop.
#pragma once
#include "ini/comment_fields.h"
#include "ini/ini_field.h"
#include "ini/language_tables.h"
#include "ini/set_fields.h"
#include "ini/text_fields.h"

#include <optional>
#include <string_view>

// [Package]: Name, Version, Author, Date, Format.
class PackageInfoSection : public IniSection {
  public:
    PackageInfoSection();
    // Name must be given; Format, when given, must be 1 and becomes 1 when absent.
    bool Validate() override;

    TextField* Name;
    HeapTextField* Version;
    HeapTextField* Author;
    HeapTextField* Date;
    IntegerField* Format;
};

class CommentSection;

// What a package's descriptor says it needs, published by its sections' Validate for the
// module checks, the package check and the package loop: the versions, patch levels and
// languages of [Veldrak] (none before it is validated), and the comment section of each
// language index that holds lines (nil for none).
struct PackageRequirements {
    uint8_t Versions = 0;
    PatchConstraint Patches[VersionCount];
    uint8_t Languages = 0;
    CommentSection* Comments[LanguageCount] = {};
};

// [Veldrak]: Version, Language, Action.
class HostRequirementSection : public IniSection {
  public:
    // The requirements are those of the descriptor that holds the section.
    explicit HostRequirementSection(PackageRequirements& requirements);
    // Always true: keeps the section, gives absent Version and Language the value ALL and
    // publishes the package requirements.
    bool Validate() override;

    // Whether the installed version (index) with its patch level is one the package is for.
    bool AcceptsHostVersion(uint8_t version, int16_t patch) const;
    // Whether the language (index) is one the package is for.
    bool AcceptsLanguage(uint8_t language) const;

    VersionSetField* Version;
    LanguageSetField* Language;
    RestartActionField* Action;

  private:
    PackageRequirements& requirements_;
};

// [Comment-NL], [Comment-D], [Comment-GB]: every key line is one line of the comment.
class CommentSection : public IniSection {
  public:
    // language: index into LanguageCodes (1 D, 2 GB, 3 NL); the requirements are those of
    // the descriptor that holds the section.
    CommentSection(uint8_t language, PackageRequirements& requirements);
    // Always true: a section holding lines becomes the comment of its language.
    bool Validate() override;

    // Each line as an S line, then a line holding only "S".
    void ShowComment(dos::TextDevice& out);
    // The text of the first line; none when the section holds no lines.
    std::optional<std::string_view> FirstLine();

    uint8_t CommentLanguage;
    LineListField* Lines;

  private:
    PackageRequirements& requirements_;
};
