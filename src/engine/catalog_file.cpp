#include "engine/catalog_file.h"
#include "foundation/list_items.h"

#include "console/output_router.h"
#include "engine/file_primitives.h"
#include "engine/text_lines.h"
#include "foundation/run_flags.h"
#include "platform/dos_path.h"
#include "platform/host_lock.h"

namespace {

bool IsFileNameCharacter(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    return std::string_view(".#$%&'()-^_{}~@`").find(c) != std::string_view::npos;
}

std::string Upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// The lines of a catalog, destroyed with it.
struct LineList {
    OrderedList Lines;
    ~LineList() { DestroyAll(Lines); }
};

// Reads the whole catalog; false when it cannot be opened or read to its end.
bool ReadCatalog(std::string_view path, LineList& list) {
    TextLineReader reader(path);
    std::string line;
    while (reader.Next(line, CatalogLineCapacity))
        list.Lines.Append(new TextLine(line));
    return reader.Outcome() == ReadOutcome::Read;
}

// Makes the catalog writable, then reads it; false (with the E line when the read-only
// attribute cannot be cleared) when either fails.
bool ReadCatalogForChange(const std::string& path, LineList& list) {
    if (ClearReadOnly(path) == Outcome::Failure) {
        Router().WriteLn("EModifying catalog file failed");
        return false;
    }
    return ReadCatalog(path, list);
}

// The line number (from 1) of each line of the list, with the line.
template <class Visit> void ForEachEntryLine(LineList& list, Visit visit) {
    int number = 0;
    for (TextLine& line : Items<TextLine>(list.Lines))
        if (++number > CatalogHeaderLines && !visit(line))
            return;
}

// What an operation looks for: the catalog's full path and directory, the entry's key and
// the line the entry is written as.
struct Search {
    std::string Path;
    std::string Directory;
    std::optional<std::string> Key;
    std::string Line;

    Search(std::string_view catalog, std::string_view entry)
        : Path(dos::ExpandPath(catalog)), Directory(dos::DirectoryOf(Path)),
          Key(EntryKey(entry, Directory)), Line(CatalogLine(entry, Directory)) {}

    bool Matches(std::string_view line) const {
        return LineMatchesEntry(line, Key, Line, Directory);
    }
};

} // namespace

bool IsFileNameKey(std::string_view text) {
    const std::string_view part = text.substr(0, text.find(','));
    if (part.size() < 2)
        return false;
    const size_t last = part.size() - 1;
    const size_t lowest = last >= 3 ? last - 3 : 0;
    for (size_t i = last;; --i) {
        const char c = part[i];
        if (!IsFileNameCharacter(c))
            return false;
        if (c == '.')
            return i != last;
        if (i == lowest)
            return false;
    }
}

std::optional<std::string> EntryKey(std::string_view text, std::string_view catalogDirectory) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos || comma == 0)
        return std::nullopt;
    const std::string_view key = text.substr(0, comma);
    if (!IsFileNameKey(text) || key.size() > 79)
        return std::string(key);
    const bool absolute = key.front() == '\\' || (key.size() > 1 && key[1] == ':');
    return dos::ExpandPath(absolute ? std::string(key)
                                    : std::string(catalogDirectory) + std::string(key));
}

std::string CatalogLine(std::string_view entry, std::string_view catalogDirectory) {
    if (IsFileNameKey(entry) && catalogDirectory.size() < entry.size() &&
        entry.starts_with(catalogDirectory))
        return std::string(entry.substr(catalogDirectory.size()));
    return std::string(entry);
}

bool LineMatchesEntry(std::string_view line, const std::optional<std::string>& entryKey,
                      std::string_view entryLine, std::string_view catalogDirectory) {
    if (!entryKey)
        return line == entryLine;
    const std::optional<std::string> key = EntryKey(line, catalogDirectory);
    return key && *key == *entryKey;
}

SearchResult FindCatalogEntry(std::string_view catalog, std::string_view entry) {
    const Search search(catalog, entry);
    SearchResult state = SearchResult::Unreadable;
    TextLineReader reader(search.Path);
    std::string line;
    for (int number = 1;
         state == SearchResult::Unreadable && reader.Next(line, CatalogLineCapacity); ++number)
        if (number > CatalogHeaderLines && search.Matches(line))
            state = SearchResult::Found;
    if (state == SearchResult::Unreadable && reader.Outcome() == ReadOutcome::Read)
        state = SearchResult::NotFound; // the end of the file was reached
    if (DebugOn)
        Router().WriteLn("DSearching for catalog entry in file ", search.Path,
                         state == SearchResult::Found      ? " : found"
                         : state == SearchResult::NotFound ? " : not found"
                                                           : " : ?");
    return state;
}

Outcome AddCatalogEntry(std::string_view catalog, std::string_view entry,
                        std::string_view location) {
    const Search search(catalog, entry);
    if (!TraceOn)
        Router().WriteLn("PAdd entry to catalog file ", search.Path, " at ", location);
    // Another installation sharing the catalog edits it wholly before or after this one.
    const dos::FileEditLock lock(search.Path);
    LineList list;
    if (!ReadCatalogForChange(search.Path, list))
        return Outcome::Failure;

    const std::string text = location.size() > 1 ? Upper(location.substr(1)) : std::string();
    auto contains = [&](const TextLine& line) {
        return Upper(line.Text).find(text) != std::string::npos;
    };
    auto* added = new TextLine(search.Line);
    bool inserted = false;
    if (!location.empty() && location.front() == '<') {
        TextLine* anchor = nullptr; // the eighth line, unless a line contains the text
        ForEachEntryLine(list, [&](TextLine& line) {
            if (anchor == nullptr)
                anchor = &line;
            if (text.empty())
                return false;
            if (contains(line)) {
                anchor = &line;
                return false;
            }
            return true;
        });
        if (anchor != nullptr)
            list.Lines.InsertBefore(added, anchor);
        else // fewer than 8 lines: after the last one
            list.Lines.Append(added);
        inserted = true;
    } else if (!location.empty() && location.front() == '>') {
        ListNode* anchor = list.Lines.IsEmpty() ? list.Lines.Head() : list.Lines.Last();
        if (!text.empty())
            ForEachEntryLine(list, [&](TextLine& line) {
                if (contains(line))
                    anchor = &line;
                return true;
            });
        list.Lines.InsertAfter(added, anchor);
        inserted = true;
    } else {
        delete added;
    }

    if (TraceOn) {
        std::string shown = search.Path;
        StripCurrentDirectory(shown);
        Router().WriteLn("Techo ", search.Line, " >> ", shown);
    }
    if (inserted && !TraceOn && RewriteTextLines(search.Path, list.Lines) == Outcome::Failure)
        return Outcome::Failure;
    return Outcome::Success;
}

Outcome ReplaceCatalogEntry(std::string_view catalog, std::string_view entry) {
    const Search search(catalog, entry);
    if (!TraceOn)
        Router().WriteLn("PReplace catalog entry in file ", search.Path);
    const dos::FileEditLock lock(search.Path);
    LineList list;
    if (!ReadCatalogForChange(search.Path, list))
        return Outcome::Failure;
    bool matched = false;
    ForEachEntryLine(list, [&](TextLine& line) {
        if (!search.Matches(line.Text))
            return true;
        matched = true;
        if (!TraceOn) {
            line.Text = search.Line;
            return false; // only the first matching line is replaced
        }
        Router().WriteLn("TReplace entry in ", search.Path);
        return true;
    });
    if (matched && !TraceOn && RewriteTextLines(search.Path, list.Lines) == Outcome::Failure)
        return Outcome::Failure;
    return OutcomeOf(matched);
}

bool HasCatalogHeader(std::string_view catalog) {
    TextLineReader reader(dos::ExpandPath(catalog));
    std::string line;
    int count = 0;
    while (count < CatalogHeaderLines && reader.Next(line, CatalogLineCapacity))
        ++count;
    return count == CatalogHeaderLines;
}

bool CatalogEntryInPlace(std::string_view catalog, std::string_view entry) {
    const Search search(catalog, entry);
    LineList list;
    if (!ReadCatalog(search.Path, list))
        return false;
    bool inPlace = false;
    ForEachEntryLine(list, [&](TextLine& line) {
        if (!search.Matches(line.Text))
            return true;
        inPlace = line.Text == search.Line;
        return false;
    });
    return inPlace;
}
