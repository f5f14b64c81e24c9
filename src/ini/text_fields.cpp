/*
 * Stores field values that are a text, a number or a directory, and writes them out after the part
 * the base class dumps. Every SetValue refuses a value that comes in pieces, then checks the text
 * before accepting it. DirectoryField also qualifies its path, unless the text holds a variable
 * reference.
 */
#include "ini/text_fields.h"

#include "foundation/string_helpers.h"
#include "platform/dos_path.h"

namespace {

// Whether the text holds a variable reference: "#", a name and "!".
bool HoldsReference(std::string_view text) {
    // The "!" has to follow the first "#", so "A!B#C" holds no reference.
    size_t hash = text.find('#');
    return hash != std::string_view::npos && text.find('!', hash + 1) != std::string_view::npos;
}

} // namespace

SetResult TextField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    std::string_view text = TrimmedSpaces(value);
    // Measured after trimming, so surrounding spaces do not count: 64 characters pass, 65 are
    // illegal.
    if (text.size() > TextCapacity)
        return SetResult::Illegal;
    Text = text;
    return SetResult::Accepted;
}

void TextField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    out.Write(Text);
}

SetResult RestartActionField::SetValue(std::string_view value, bool moreFollows) {
    // The base class stores the text before the word is checked, so a refused word still ends up
    // in Text. The comparison respects case: "Restart" is refused.
    SetResult result = TextField::SetValue(value, moreFollows);
    if (result != SetResult::Accepted)
        return result;
    if (Text == "CONTINUE" || Text == "RESTART" || Text == "REBOOT")
        return SetResult::Accepted;
    return SetResult::Illegal;
}

SetResult HeapTextField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    // Returns before storing, so a text held from an earlier call survives an empty value.
    if (value.empty())
        return SetResult::Empty;
    HeapText.emplace(value);
    return SetResult::Accepted;
}

void HeapTextField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    out.Write(TextOrEmpty());
}

SetResult IntegerField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    return StrToInt16(TrimmedSpaces(value), Number) ? SetResult::Accepted : SetResult::Illegal;
}

void IntegerField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    // A negative number appears as its unsigned counterpart: -1 is written as 65535.
    out.Write(static_cast<uint16_t>(Number));
}

SetResult DirectoryField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<DirectoryCapacity> text(value);
    TrimSpaces(text);
    // The test for empty must come first, since the index of the last character would otherwise
    // wrap below 0.
    if (text.Empty() || text[text.Length() - 1] != '\\')
        return SetResult::Illegal;
    if (HoldsReference(text.View())) {
        // A template such as #VeldrakDirectory!GB\ : qualifying it now would put the current
        // directory in front; its user expands it once the variables are known.
        Directory = text;
        Seen = true;
        return SetResult::Accepted;
    }
    std::string full = dos::ExpandPath(text.View());
    // The directory keeps its final backslash in the qualified form.
    if (full.empty() || full.back() != '\\')
        full += '\\';
    Directory = full;
    Seen = true;
    return SetResult::Accepted;
}

void DirectoryField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    out.Write(Directory);
}
