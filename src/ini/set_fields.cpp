/*
 * Turns field values into bit sets and patch constraints over the language and version tables, and
 * writes them out again. Each SetValue refuses a value that comes in pieces, then works on views
 * into a local upper-cased copy of the text. The set fields walk that copy with EachItem, and both
 * version fields cut the patch level off with TakePatchLevel before they look up the name. Items
 * are stored as they are read, so those ahead of a refused one stay in the set.
 */
#include "ini/set_fields.h"

namespace {

// Length of the next item: up to the first space or comma, or the whole text.
size_t ItemLength(std::string_view text) {
    size_t end = text.find_first_of(" ,");
    return end == std::string_view::npos ? text.size() : end;
}

// Hands each item of a list separated by spaces or commas to take, in order, and stops at
// the first one it refuses. False when one was refused.
template <class Take> bool EachItem(std::string_view rest, Take take) {
    while (!rest.empty()) {
        // A length of 0 means a separator stands in front, and dropping that one character is what
        // keeps the loop moving. "D, GB" gives "D", skips the comma and the space, then gives
        // "GB".
        size_t n = ItemLength(rest);
        if (n == 0) {
            rest.remove_prefix(1);
            continue;
        }
        if (!take(rest.substr(0, n)))
            return false;
        rest.remove_prefix(n);
    }
    return true;
}

enum class PatchMark { None, Taken, Bad };

// Splits a "-P" patch level off the item. Bad when the text after "-P" is missing or is no
// number.
PatchMark TakePatchLevel(std::string_view& item, int16_t& patch) {
    // For "2.3B-P4" the mark is at 4, so level is "4" and item shrinks to "2.3B". Without a mark
    // both arguments stay untouched, so the caller's default patch level of 0 holds.
    size_t mark = item.find("-P");
    if (mark == std::string_view::npos)
        return PatchMark::None;
    std::string_view level = item.substr(mark + 2);
    if (level.empty() || !StrToInt16(level, patch))
        return PatchMark::Bad;
    item = item.substr(0, mark);
    return PatchMark::Taken;
}

} // namespace

SetResult LanguageSetField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<255> text = UpperTrimmed(value);
    if (text == "ALL") {
        Languages = SetBit(1) | SetBit(2) | SetBit(3);
        return SetResult::Accepted;
    }
    bool legal = EachItem(text.View(), [this](std::string_view item) {
        int index = IndexOfName(item, LanguageCodes, 0, LanguageCount);
        // A code already in the set is refused, so "D D" is illegal. The set is not cleared on
        // entry, so codes kept from an earlier call count as well.
        if (index < 0 || InSet(Languages, index))
            return false;
        Languages |= SetBit(index);
        return true;
    });
    return legal ? SetResult::Accepted : SetResult::Illegal;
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
    BoundedString<255> text = UpperTrimmed(value);
    if (text == "ALL") {
        Versions = 0;
        for (int i = 1; i < VersionCount; ++i)
            Versions |= SetBit(i);
        // Constraints left from earlier items would still narrow their versions, so each goes back
        // to admitting every patch level.
        for (PatchConstraint& patch : Patches)
            patch = PatchConstraint{};
        return SetResult::Accepted;
    }
    bool legal = EachItem(text.View(), [this](std::string_view item) {
        PatchConstraint constraint;
        if (TakePatchLevel(item, constraint.Patch) == PatchMark::Bad)
            return false;
        // An item without a mark keeps the default AtLeast, the same as ">". "<3.0A-P5" ends as
        // version index 4 with {5, Below}, which admits levels up to 4.
        if (!item.empty() && (item[0] == '<' || item[0] == '=' || item[0] == '>')) {
            constraint.Relation = item[0] == '<'   ? PatchRelation::Below
                                  : item[0] == '=' ? PatchRelation::Exactly
                                                   : PatchRelation::AtLeast;
            item.remove_prefix(1);
        }
        // Without a patch level every patch level is meant, whatever the relation.
        if (constraint.Patch == 0)
            constraint.Relation = PatchRelation::AtLeast;
        int index = IndexOfName(item, VersionNames, 0, VersionCount);
        if (index < 0 || InSet(Versions, index))
            return false;
        Versions |= SetBit(index);
        Patches[index] = constraint;
        return true;
    });
    return legal ? SetResult::Accepted : SetResult::Illegal;
}

void VersionSetField::Dump(dos::TextDevice& out) {
    // Indexed by the numeric value of PatchRelation, so the order must follow that enum. AtLeast
    // has no mark because SetValue reads an unmarked item that way.
    static constexpr const char* RelationMarks[] = {"<", "=", ""};
    IniField::Dump(out);
    for (int i = 0; i < VersionCount; ++i) {
        if (!InSet(Versions, i))
            continue;
        const PatchConstraint& patch = Patches[i];
        const int relation = static_cast<int>(patch.Relation);
        if (patch.Patch != 0)
            out.Write(RelationMarks[relation < 3 ? relation : 2], VersionNames[i], "-P",
                      patch.Patch, " ");
        else
            out.Write(VersionNames[i], " ");
    }
}

SetResult HostVersionField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    // Reset first, so a value without "-P" does not keep the patch level of an earlier one.
    HostPatch = PatchConstraint{};
    BoundedString<255> text = UpperTrimmed(value);
    std::string_view name = text.View();
    int16_t patch = 0;
    switch (TakePatchLevel(name, patch)) {
    case PatchMark::Bad:
        return SetResult::Illegal;
    case PatchMark::Taken:
        // An installed version has one definite level, so "3.0B-P2" is stored as {2, Exactly},
        // unlike in a version set, where no mark means AtLeast.
        HostPatch = PatchConstraint{patch, PatchRelation::Exactly};
        break;
    case PatchMark::None:
        break;
    }
    return ChooseFromTable(name, VersionNames, 1, VersionCount, Version);
}

void HostVersionField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    // An index outside the table is written as entry 0, "UNKNOWN", instead of reading past its
    // end.
    out.Write(VersionNames[Version < VersionCount ? Version : 0]);
    if (HostPatch.Patch > 0)
        out.Write("-p", HostPatch.Patch);
}
