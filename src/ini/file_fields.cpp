/*
 * Parses and prints the INI values that concern files. Each SetValue checks its text and answers
 * with a SetResult, and the types that take a value in one piece refuse it as soon as more pieces
 * are announced. File names everywhere pass through StoreFileName, used directly by single names
 * and catalog entries and through temporary FileNameField items by the list. Catalog entries alone
 * gather text over several calls, with ExpectFirstPiece telling the structured first piece from
 * plain continuation text.
 */
#include "ini/file_fields.h"
#include "foundation/list_items.h"

#include "foundation/string_helpers.h"
#include "ini/language_tables.h"

namespace {

// The 8.3 shape: no backslash, at most 12 characters, and either no dot and at most 8, or
// the first dot at position 9 or before with at most 3 characters after it.
bool HasFileNameShape(std::string_view name) {
    if (name.find('\\') != std::string_view::npos || name.size() > 12)
        return false;
    size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return name.size() <= 8;
    // The position counts from 0: "ABCDEFGH.TXT" has its dot at 8 and 12 - 8 - 1 = 3 characters
    // after it. A second dot counts as one of those three, so "A.B.C" passes.
    return dot <= 8 && name.size() - dot - 1 <= 3;
}

// Lower-case digits fail, so the caller upper-cases the text first.
bool IsHexDigits(std::string_view text, size_t count) {
    if (text.size() != count)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

SetResult FileNameField::StoreFileName(std::string_view text) {
    BoundedString<255> name = UpperTrimmed(text);
    if (name.Empty())
        return SetResult::Empty;
    if (!HasFileNameShape(name.View()))
        return SetResult::Illegal;
    // Stored only after both checks, so a refused text leaves the earlier name in place.
    FileName = name;
    return SetResult::Accepted;
}

SetResult FileNameField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    return StoreFileName(value);
}

void FileNameField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    out.Write(FileName);
}

// Splits at the first two colons. In "DE:CAT.X>KEY:Some: text", if DE is a known code, the file is
// CAT.X, the position is ">KEY" and the text is "Some: text".
SetResult CatalogEntryField::SetFirstPiece(std::string_view text) {
    if (text.empty())
        return SetResult::Empty;
    size_t colon = text.find(':');
    // A text without a colon is refused here too, because npos is neither 1 nor 2.
    if (colon != 1 && colon != 2) // a code of one or two characters
        return SetResult::Illegal;
    BoundedString<255> code = UpperCase(text.substr(0, colon));
    if (const int index = IndexOfName(code.View(), LanguageCodes, 0, LanguageCount); index >= 0)
        EntryLanguage = static_cast<uint8_t>(index);
    if (EntryLanguage == 0)
        return SetResult::Illegal;
    std::string_view rest = text.substr(colon + 1);
    size_t second = rest.find(':');
    if (second == std::string_view::npos)
        return SetResult::Illegal;
    std::string_view middle = rest.substr(0, second);
    size_t marker = middle.find('>');
    if (marker == std::string_view::npos)
        marker = middle.find('<');
    if (marker != std::string_view::npos) {
        Position.assign(middle.substr(marker));
        middle = middle.substr(0, marker);
    }
    if (StoreFileName(middle) != SetResult::Accepted)
        return SetResult::Illegal;
    EntryText.emplace(rest.substr(second + 1).substr(0, EntryCapacity));
    return SetResult::Accepted;
}

SetResult CatalogEntryField::SetValue(std::string_view value, bool moreFollows) {
    SetResult result = SetResult::Accepted;
    if (ExpectFirstPiece) {
        ExpectFirstPiece = false;
        result = SetFirstPiece(value);
    } else {
        // A first piece that was refused may have left no text, and appending needs a string to
        // exist.
        if (!EntryText)
            EntryText.emplace();
        EntryText->append(
            value.substr(0, EntryCapacity - std::min(EntryCapacity, EntryText->size())));
    }
    // The last piece arms the field again, so the next call is parsed as the start of an entry.
    if (!moreFollows)
        ExpectFirstPiece = true;
    return result;
}

void CatalogEntryField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    if (FileName.Empty())
        return;
    out.Write(LanguageCodes[EntryLanguage < LanguageCount ? EntryLanguage : 0], ":", FileName);
    if (Position != ">")
        out.Write(Position);
    out.Write(":", EntryText ? std::string_view(*EntryText) : "");
}

FileListField::~FileListField() {
    DestroyAll(Files);
}

SetResult FileListField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<255> text = UpperTrimmed(value);
    std::string_view rest = text.View();
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        size_t n = comma == std::string_view::npos ? rest.size() : comma;
        // A comma at the front means an empty element, as in "A,,B"; it is skipped and adds no
        // item.
        if (n == 0) {
            rest.remove_prefix(1);
            continue;
        }
        auto* item = new FileNameField("File");
        if (item->SetValue(rest.substr(0, n), false) != SetResult::Accepted) {
            // The item is not in Files yet, so the list's destructor would not free it.
            delete item;
            return SetResult::Illegal;
        }
        Files.Append(item);
        // Skips the name and its comma. After the last name n + 1 is past the end, and the minimum
        // keeps substr from throwing.
        rest = TrimmedSpaces(rest.substr(std::min(rest.size(), n + 1)));
    }
    Seen = true;
    return SetResult::Accepted;
}

void FileListField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    for (FileNameField& file : Items<FileNameField>(Files))
        out.Write(file.FileName, " ");
}

SetResult CrcField::SetValue(std::string_view value, bool moreFollows) {
    if (moreFollows)
        return SetResult::NoContinuation;
    BoundedString<255> text = UpperTrimmed(value);
    if (text.Empty())
        return SetResult::Accepted;
    // A comma separates the two parts when there is one (blanks may surround it),
    // otherwise the first blank.
    size_t p = text.View().find(',');
    // The comma is sought first so that in "1A2B , 0011AAFF" the blank before it does not split
    // the text.
    if (p == std::string_view::npos)
        p = text.View().find(' ');
    if (p == std::string_view::npos || p < 1)
        return SetResult::Illegal;
    std::string_view first = TrimmedSpaces(text.View().substr(0, p));
    std::string_view second = TrimmedSpaces(text.View().substr(p + 1));
    // Both parts are checked before either is stored, so the two checksums change together and
    // Dump need test only the first.
    if (!IsHexDigits(first, 4) || !IsHexDigits(second, 8))
        return SetResult::Illegal;
    Crc16Text = first;
    Crc32Text = second;
    return SetResult::Accepted;
}

void CrcField::Dump(dos::TextDevice& out) {
    IniField::Dump(out);
    if (!Crc16Text.Empty())
        out.Write(Crc16Text, ",", Crc32Text);
}
