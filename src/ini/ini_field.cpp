/*
 * Supplies the shared behaviour of INI fields and sections: name normalising, number parsing,
 * claiming and dumping. A line's key is first claimed, which yields the object that handles it,
 * and the value then goes to that object's SetValue. A section passes keys on to the fields it
 * owns, and the Seen flag makes a plain field answer only one claim.
 */
#include "ini/ini_field.h"
#include "foundation/list_items.h"

#include "foundation/string_helpers.h"
#include "platform/run_error.h"

BoundedString<IniField::NameCapacity> NormalFieldName(std::string_view name) {
    // The cut comes before the trimming, so leading blanks use up part of the 30 characters.
    BoundedString<IniField::NameCapacity> cut(name);
    return UpperCase(TrimmedSpaces(cut.View()));
}

BoundedString<255> UpperTrimmed(std::string_view value) {
    BoundedString<255> text = UpperCase(value);
    TrimSpaces(text);
    return text;
}

bool StrToInt16(std::string_view text, int16_t& value) {
    value = 0;
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return false;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = i < text.size() && text[i] == '$';
    if (hex)
        ++i;
    if (i >= text.size())
        return false;
    long number = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        number = number * (hex ? 16 : 10) + digit;
        // Testing after each digit keeps the number small, so a long digit string cannot overflow
        // it.
        if (number > 0xFFFF)
            return false;
    }
    if (hex) {
        // Hexadecimal digits give the 16-bit pattern, as in the language's constants.
        int16_t pattern = static_cast<int16_t>(static_cast<uint16_t>(number));
        // "$FFFF" gives -1 and "-$FFFF" gives 1.
        value = negative ? static_cast<int16_t>(-pattern) : pattern;
        return true;
    }
    if (negative)
        number = -number;
    // The sign is applied before the range test, so "-32768" converts while "32768" does not.
    if (number < INT16_MIN || number > INT16_MAX)
        return false;
    value = static_cast<int16_t>(number);
    return true;
}

IniField::IniField(std::string_view name) : Name(NormalFieldName(name)) {
    if (Name.Empty())
        dos::RunError(dos::ErrAbstractCall);
}

IniField* IniField::Matches(std::string_view name) {
    return NormalFieldName(name) == Name ? this : nullptr;
}

IniField* IniField::Claim(std::string_view name) {
    if (Matches(name) == nullptr || Seen)
        return nullptr;
    Seen = true;
    return this;
}

void IniField::Dump(dos::TextDevice& out) {
    out.Write(' ', dos::Width(LineNumber, 2), ": ", Name, "=");
}

namespace {

// Checked before the field part is built, so a bad section name never becomes a section.
std::string_view CheckedSectionName(std::string_view name) {
    if (name.size() < 3 || name.front() != '[' || name.back() != ']')
        dos::RunError(dos::ErrAbstractCall);
    return name;
}

} // namespace

IniSection::IniSection(std::string_view name) : IniField(CheckedSectionName(name)) {}

IniSection::~IniSection() {
    DestroyAll(Fields);
}

IniField* IniSection::Claim(std::string_view name) {
    if (name.empty())
        return nullptr;
    if (name.front() == '[')
        return IniField::Claim(name);
    // Order matters: a field whose Claim accepts any new key, as LineListField does, takes keys
    // before the fields after it are asked.
    for (IniField& field : Items<IniField>(Fields)) {
        if (IniField* claimed = field.Claim(name))
            return claimed;
    }
    return nullptr;
}

SetResult IniSection::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    return value.empty() ? SetResult::Accepted : SetResult::Rejected;
}

void IniSection::Dump(dos::TextDevice& out) {
    out.WriteLn(' ', dos::Width(LineNumber, 2), ":", Name);
    for (IniField& field : Items<IniField>(Fields)) {
        field.Dump(out);
        out.WriteLn();
    }
}
