// The handler objects of the INI reader: every key of an INI file is handled by an IniField,
// every section by an IniSection holding its fields. The reader knows no field type; each
// type parses, checks and stores its own value, and each section type checks its fields as
// a whole after reading (Validate).
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/ordered_list.h"
#include "foundation/outcome.h"
#include "platform/text_device.h"

#include <cstdint>
#include <string_view>

// The answer of SetValue to one piece of value text.
enum class SetResult : uint8_t {
    Accepted = 0,       // the piece was taken
    Rejected = 1,       // a section header line carried a value
    Empty = 2,          // the type needs a value and the text was empty
    NoContinuation = 3, // more pieces follow but the type takes its value in one piece
    Illegal = 4,        // the text does not parse or does not pass the type's checks
};

// Index of the name among table[first] to table[count - 1], compared exactly; -1 if none.
inline int IndexOfName(std::string_view name, const char* const* table, int first, int count) {
    for (int i = first; i < count; ++i) {
        if (name == table[i])
            return i;
    }
    return -1;
}

// A value naming one entry of a table: Empty for an empty name, Illegal for a name not
// among table[first] to table[count - 1]; otherwise Accepted, with chosen set to its index
// (a byte or a named value set numbered like the table).
template <typename Chosen>
SetResult ChooseFromTable(std::string_view name, const char* const* table, int first, int count,
                          Chosen& chosen) {
    if (name.empty())
        return SetResult::Empty;
    const int index = IndexOfName(name, table, first, count);
    if (index < 0)
        return SetResult::Illegal;
    chosen = static_cast<Chosen>(index);
    return SetResult::Accepted;
}

class IniField : public ListNode {
  public:
    static constexpr size_t NameCapacity = 30;

    // The name is upper-cased, cut to 30 characters and trimmed; an empty result is a
    // programming error (run-time error 211).
    explicit IniField(std::string_view name);
    ~IniField() override = default;

    // This field when the given name, cut to 30, trimmed and upper-cased, equals Name.
    virtual IniField* Matches(std::string_view name);
    // Matches, and the field was not claimed yet: it is claimed now. A field is claimed at
    // most once per file.
    virtual IniField* Claim(std::string_view name);
    // Parses one piece of value text; moreFollows tells that further pieces follow.
    virtual SetResult SetValue(std::string_view value, bool moreFollows) = 0;
    // Without ending the line: a space, LineNumber in 2 columns, ": ", Name, "="; each type
    // appends its value.
    virtual void Dump(dos::TextDevice& out);

    BoundedString<NameCapacity> Name;
    int16_t LineNumber = 0; // line that last gave a value; 0 while the file never named it
    bool Seen = false;      // a line has claimed the field
};

// A section: its Name is the header text with its brackets in upper case ([PACKAGE]).
class IniSection : public IniField {
  public:
    // The name must have at least 3 characters, begin with "[" and end with "]" (otherwise
    // run-time error 211).
    explicit IniSection(std::string_view name);
    // Destroys every field.
    ~IniSection() override;

    // A header name claims the section itself (once); a key name is offered to the fields
    // in order, and the first that claims it answers. An empty name claims nothing.
    IniField* Claim(std::string_view name) override;
    // Headers take no value: empty is Accepted, anything else Rejected.
    SetResult SetValue(std::string_view value, bool moreFollows) override;
    // " n:NAME" as one line, then each field's Dump on a line of its own.
    void Dump(dos::TextDevice& out) override;
    // Checks the section as a whole after reading and fills defaults.
    virtual bool Validate() = 0;

    // Appends a field the section has just created; the section owns it from now on.
    template <class Field> Field* AddField(Field* field) {
        Fields.Append(field);
        return field;
    }

    OrderedList Fields; // declaration order, also the dump order
};

// A name as fields and sections compare it: cut to 30, trimmed, upper-cased.
BoundedString<IniField::NameCapacity> NormalFieldName(std::string_view name);

// A value as the field types compare it: upper-cased, without leading and trailing spaces.
BoundedString<255> UpperTrimmed(std::string_view value);

// A signed 16-bit integer from text: decimal with an optional sign, or hexadecimal after a
// "$"; leading blanks are skipped. False (and 0) when the text does not convert or the
// number does not fit.
bool StrToInt16(std::string_view text, int16_t& value);
