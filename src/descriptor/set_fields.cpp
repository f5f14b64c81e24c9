#include "descriptor/set_fields.h"

#include "foundation/string_helpers.h"

namespace {

// Length of the next item: up to the first space or comma, or the whole text.
size_t ItemLength(std::string_view text) {
    size_t end = text.find_first_of(" ,");
    return end == std::string_view::npos ? text.size() : end;
}

int FindName(std::string_view name, const char* const* table, int first, int count) {
    for (int i = first; i < count; ++i) {
        if (name == table[i])
            return i;
    }
    return -1;
}

// Splits a "-P" patch level off the item. False when the text after "-P" is missing or is
// no number.
bool TakePatchLevel(std::string_view& item, int16_t& patch) {
    size_t mark = item.find("-P");
    if (mark == std::string_view::npos)
        return true;
    std::string_view level = item.substr(mark + 2);
    if (level.empty() || !StrToInt16(level, patch))
        return false;
    item = item.substr(0, mark);
    return true;
}

} // namespace

SetResult LanguageSetField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<255> text = UpperCase(value);
    TrimSpaces(text);
    if (text == "ALL") {
        Languages = SetBit(1) | SetBit(2) | SetBit(3);
        return SetResult::Accepted;
    }
    std::string_view rest = text.View();
    while (!rest.empty()) {
        size_t n = ItemLength(rest);
        if (n == 0) {
            rest.remove_prefix(1);
            continue;
        }
        int index = FindName(rest.substr(0, n), LanguageCodes, 0, LanguageCount);
        if (index < 0 || InSet(Languages, index))
            return SetResult::Illegal;
        Languages |= SetBit(index);
        rest.remove_prefix(n);
    }
    return SetResult::Accepted;
}

void LanguageSetField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    for (int i = 0; i < LanguageCount; ++i) {
        if (InSet(Languages, i))
            out.Write(LanguageCodes[i], " ");
    }
}

SetResult VersionSetField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<255> text = UpperCase(value);
    TrimSpaces(text);
    if (text == "ALL") {
        Versions = 0;
        for (int i = 1; i < VersionCount; ++i)
            Versions |= SetBit(i);
        for (PatchConstraint& patch : Patches)
            patch = PatchConstraint{};
        return SetResult::Accepted;
    }
    std::string_view rest = text.View();
    while (!rest.empty()) {
        size_t n = ItemLength(rest);
        if (n == 0) {
            rest.remove_prefix(1);
            continue;
        }
        std::string_view item = rest.substr(0, n);
        PatchConstraint constraint;
        if (!TakePatchLevel(item, constraint.Patch))
            return SetResult::Illegal;
        if (!item.empty() && (item[0] == '<' || item[0] == '=' || item[0] == '>')) {
            constraint.Relation = item[0] == '<'   ? PatchConstraint::Below
                                  : item[0] == '=' ? PatchConstraint::Exactly
                                                   : PatchConstraint::AtLeast;
            item.remove_prefix(1);
        }
        // Without a patch level every patch level is meant, whatever the relation.
        if (constraint.Patch == 0)
            constraint.Relation = PatchConstraint::AtLeast;
        int index = FindName(item, VersionNames, 0, VersionCount);
        if (index < 0 || InSet(Versions, index))
            return SetResult::Illegal;
        Versions |= SetBit(index);
        Patches[index] = constraint;
        rest.remove_prefix(n);
    }
    return SetResult::Accepted;
}

void VersionSetField::Dump(dos::TextDevice& out) {
    static constexpr const char* RelationMarks[] = {"<", "=", ""};
    IniField::Dump(out);
    for (int i = 0; i < VersionCount; ++i) {
        if (!InSet(Versions, i))
            continue;
        const PatchConstraint& patch = Patches[i];
        if (patch.Patch != 0)
            out.Write(RelationMarks[patch.Relation < 3 ? patch.Relation : 2], VersionNames[i], "-P",
                      patch.Patch, " ");
        else
            out.Write(VersionNames[i], " ");
    }
}

SetResult HostVersionField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    HostPatch = PatchConstraint{};
    BoundedString<255> text = UpperCase(value);
    TrimSpaces(text);
    std::string_view name = text.View();
    size_t mark = name.find("-P");
    if (mark != std::string_view::npos) {
        std::string_view level = name.substr(mark + 2);
        int16_t patch = 0;
        if (level.empty() || !StrToInt16(level, patch))
            return SetResult::Illegal;
        HostPatch = PatchConstraint{patch, PatchConstraint::Exactly};
        name = name.substr(0, mark);
    }
    if (name.empty())
        return SetResult::Empty;
    int index = FindName(name, VersionNames, 1, VersionCount);
    if (index < 0)
        return SetResult::Illegal;
    Version = static_cast<uint8_t>(index);
    return SetResult::Accepted;
}

void HostVersionField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    out.Write(VersionNames[Version < VersionCount ? Version : 0]);
    if (HostPatch.Patch > 0)
        out.Write("-p", HostPatch.Patch);
}
