// The lines of a comment section: any key is accepted and becomes one line, and the lines
// come out in the numeric order of their keys.
#pragma once
#include "foundation/keyed_insertion.h"
#include "ini/ini_field.h"

#include <optional>
#include <string>
#include <unordered_map>

// One comment line; the text may be long and arrive in several pieces.
class CommentLineField : public IniField {
  public:
    static constexpr size_t LineCapacity = 511;
    using IniField::IniField;

    SetResult SetValue(std::string_view value, bool moreFollows) override;
    void Dump(dos::TextDevice& out) override;

    std::string_view TextOrEmpty() const { return LineText ? std::string_view(*LineText) : ""; }

    std::optional<std::string> LineText; // none until a value was given
    bool ExpectFirstPiece = true;
};

// Claims every key of its section by creating a CommentLineField for it, ordered by the key
// read as a number (0 when it is none; equal keys keep the order of the file). Lines are
// found by name and placed by key through indexes, so a section of n lines reads in
// n log n.
class LineListField : public IniField {
  public:
    explicit LineListField(std::string_view name) : IniField(name), insertion_(Lines) {}
    ~LineListField() override; // destroys the lines

    // The line of that name, or nil.
    IniField* Matches(std::string_view name) override;
    // A new line for a key not given before; nil for a key given twice.
    IniField* Claim(std::string_view name) override;
    // Never called on the list itself: run-time error 211.
    SetResult SetValue(std::string_view value, bool moreFollows) override;

    OrderedList Lines; // CommentLineField items

  private:
    KeyedInsertion insertion_;
    std::unordered_map<std::string, CommentLineField*> byName_;
};
