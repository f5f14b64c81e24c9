#include "engine/catalog_file.h"
#include "foundation/list_items.h"

#include "console/output_router.h"
#include "engine/edited_files.h"
#include "engine/file_primitives.h"
#include "engine/installation_state.h"
#include "engine/text_lines.h"
#include "platform/dos_path.h"
#include "platform/host_lock.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

bool IsFileNameCharacter(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    // The dot belongs to the set because IsFileNameKey runs this test before it looks for the dot.
    return std::string_view(".#$%&'()-^_{}~@`").find(c) != std::string_view::npos;
}

// Letters outside a to z stay as they are, so a location text has to match those exactly.
std::string Upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// A line of a catalog with its key, made when first asked for: every search of the
// catalog compares keys, and a file name's key takes a path expansion.
class CatalogText : public TextLine {
  public:
    using TextLine::TextLine;
    const std::optional<std::string>& KeyIn(std::string_view directory) {
        if (!keyKnown_) {
            key_ = EntryKey(Text, directory);
            keyKnown_ = true;
        }
        return key_;
    }
    void SetText(std::string text) {
        Text = std::move(text);
        keyKnown_ = false;
    }
    // The line's place in the file: greater for every later line (CatalogIndex keeps it).
    uint64_t Order = 0;

  private:
    std::optional<std::string> key_;
    bool keyKnown_ = false;
};

// Reads the whole catalog; false when it cannot be opened or read to its end.
bool ReadCatalog(std::string_view path, OrderedList& lines) {
    TextLineReader reader(path);
    std::string line;
    while (reader.Next(line, CatalogLineCapacity))
        lines.Append(new CatalogText(line));
    return reader.Outcome() == ReadOutcome::Read;
}

Outcome WriteCatalog(UndoJournal& journal, EditedFile& file) {
    return RewriteTextLines(journal, file.Path, file.Lines);
}

// The entry lines of a kept catalog (from line 8 on) by key and by text (the texts gathered
// on the first search for an entry without a key), each in the order of the file, so that a
// search or an edit does not walk the catalog. Each line carries its place as a number
// (Order) so that a new line finds its rank among the others at once.
class CatalogIndex : public LineIndex {
  public:
    using Matches = std::vector<CatalogText*>;

    CatalogIndex(OrderedList& lines, std::string directory)
        : lines_(lines), directory_(std::move(directory)) {
        Renumber();
        ForEachEntry([this](CatalogText& line) { Enter(line); });
    }

    // The entry lines standing for what `search` looks for (see Search::Matches), first
    // the first in the file; nil for none.
    const Matches* Find(const std::optional<std::string>& key, const std::string& text) {
        if (!key && !textsKnown_) {
            textsKnown_ = true;
            ForEachEntry([this](CatalogText& line) { Add(byText_[line.Text], &line); });
        }
        const auto& map = key ? byKey_ : byText_;
        const auto found = map.find(key ? *key : text);
        return found == map.end() || found->second.empty() ? nullptr : &found->second;
    }

    // Links the new line in directly after `before` (a line or the head).
    void Insert(CatalogText* line, ListNode* before) {
        lines_.InsertAfter(line, before);
        const uint64_t low = before == lines_.Head() ? 0 : static_cast<CatalogText*>(before)->Order;
        ListNode* next = line->Next();
        const uint64_t high =
            next == lines_.Tail() ? low + 2 * Spacing : static_cast<CatalogText*>(next)->Order;
        if (high - low < 2)
            Renumber();
        else
            line->Order = low + (high - low) / 2;
        if (IsEntryLine(*line))
            Enter(*line);
    }

    // Gives an entry line a new text.
    void Replace(CatalogText& line, std::string text) {
        Leave(line);
        line.SetText(std::move(text));
        Enter(line);
    }

  private:
    static constexpr uint64_t Spacing = uint64_t{1} << 32;

    template <class Visit> void ForEachEntry(Visit visit) {
        int number = 0;
        for (CatalogText& line : Items<CatalogText>(lines_))
            if (++number > CatalogHeaderLines)
                visit(line);
    }

    // Numbers every line afresh, a spacing apart: the order stays as it was.
    void Renumber() {
        uint64_t order = 0;
        for (CatalogText& line : Items<CatalogText>(lines_))
            line.Order = order += Spacing;
    }

    bool IsEntryLine(const CatalogText& line) const {
        int number = 0;
        for (const ListNode* node = lines_.Head()->Next(); node != lines_.Tail();
             node = node->Next())
            if (++number > CatalogHeaderLines || node == &line)
                return number > CatalogHeaderLines;
        return false;
    }

    static void Add(Matches& matches, CatalogText* line) {
        const auto place = std::upper_bound(
            matches.begin(), matches.end(), line,
            [](const CatalogText* a, const CatalogText* b) { return a->Order < b->Order; });
        matches.insert(place, line);
    }

    void Enter(CatalogText& line) {
        if (textsKnown_)
            Add(byText_[line.Text], &line);
        if (const std::optional<std::string>& key = line.KeyIn(directory_))
            Add(byKey_[*key], &line);
    }

    static void Take(std::unordered_map<std::string, Matches>& map, const std::string& name,
                     const CatalogText* line) {
        const auto found = map.find(name);
        std::erase(found->second, line);
        if (found->second.empty())
            map.erase(found);
    }

    void Leave(CatalogText& line) {
        if (const std::optional<std::string>& key = line.KeyIn(directory_))
            Take(byKey_, *key, &line);
        if (textsKnown_)
            Take(byText_, line.Text, &line);
    }

    OrderedList& lines_;
    std::string directory_;
    std::unordered_map<std::string, Matches> byKey_;
    std::unordered_map<std::string, Matches> byText_;
    bool textsKnown_ = false;
};

// The lines of a catalog for one operation: the copy the list's scope keeps (read on first
// use), or the file read for this operation alone, under its edit lock when it is changed.
class CatalogLines {
  public:
    explicit CatalogLines(const InstallationState& state) : scope_(state.CurrentEditScope) {}
    // False when the catalog cannot be opened or read to its end.
    bool Load(const std::string& path, bool forChange) {
        EditScope* scope = scope_;
        if (scope == nullptr) {
            if (forChange)
                lock_ = std::make_unique<dos::FileEditLock>(path);
            own_.Path = path;
            file_ = &own_;
            return ReadCatalog(path, own_.Lines);
        }
        file_ = scope->Find(path);
        if (file_ != nullptr && file_->WriteBack == &WriteCatalog)
            return true;
        // The same file kept as another kind of text: written back and read afresh.
        if (file_ != nullptr && scope->Release(file_) == Outcome::Failure)
            return false;
        file_ = scope->Add(path);
        if (file_ == nullptr)
            return false;
        file_->WriteBack = &WriteCatalog;
        if (!ReadCatalog(path, file_->Lines)) {
            scope->Forget(file_);
            file_ = nullptr;
            return false;
        }
        return true;
    }
    OrderedList& Lines() { return file_->Lines; }
    CatalogIndex& Index() {
        if (file_->Index == nullptr)
            file_->Index =
                std::make_unique<CatalogIndex>(file_->Lines, dos::DirectoryOf(file_->Path));
        return static_cast<CatalogIndex&>(*file_->Index);
    }
    // After a change: during a list's execution the copy is written later, otherwise the
    // file now. False when it cannot be rewritten.
    bool Changed(UndoJournal& journal) {
        EditScope* scope = scope_;
        if (file_ != &own_ && scope->ScopeKind() == EditScope::Kind::Executing) {
            file_->Changed = true;
            return true;
        }
        return WriteCatalog(journal, *file_) == Outcome::Success;
    }

  private:
    EditScope* scope_; // the installation's scope in force, nil for none
    std::unique_ptr<dos::FileEditLock> lock_;
    EditedFile own_;
    EditedFile* file_ = nullptr;
};

// Makes the catalog writable, then reads it; false (with the E line when the read-only
// attribute cannot be cleared) when either fails.
bool ReadCatalogForChange(InstallationState& state, const std::string& path, CatalogLines& lines) {
    if (ClearReadOnly(state, path) == Outcome::Failure) {
        Router().WriteLn("EModifying catalog file failed");
        return false;
    }
    return lines.Load(path, true);
}

// The line number (from 1) of each line of the list, with the line.
template <class Visit> void ForEachEntryLine(CatalogLines& lines, Visit visit) {
    int number = 0;
    for (CatalogText& line : Items<CatalogText>(lines.Lines()))
        if (++number > CatalogHeaderLines && !visit(line))
            return;
}

// What an operation looks for: the catalog's full path and directory, the entry's key and
// the line the entry is written as.
struct Search {
    // The order of these members matters: Directory is computed from Path, and Key and Line from
    // Directory, in declaration order.
    std::string Path;
    std::string Directory;
    std::optional<std::string> Key;
    std::string Line;

    Search(std::string_view catalog, std::string_view entry)
        : Path(dos::ExpandPath(catalog)), Directory(dos::DirectoryOf(Path)),
          Key(EntryKey(entry, Directory)), Line(CatalogLine(entry, Directory)) {}

    bool Matches(CatalogText& line) const {
        if (!Key)
            return line.Text == Line;
        const std::optional<std::string>& key = line.KeyIn(Directory);
        return key && *key == *Key;
    }
};

} // namespace

bool IsFileNameKey(std::string_view text) {
    const std::string_view part = text.substr(0, text.find(','));
    if (part.size() < 2)
        return false;
    const size_t last = part.size() - 1;
    // At most the last four characters are looked at, room for a dot and three more. README.TXT
    // has last = 9 and lowest = 6, where the dot is found; A.HTML has lowest = 2, an H, and is
    // refused. The test of last keeps the unsigned subtraction from wrapping.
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
    // Such keys are kept as written, so their case and spelling count in a comparison; a file name
    // key over 79 characters is not expanded either.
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

SearchResult FindCatalogEntry(const InstallationState& installation, std::string_view catalog,
                              std::string_view entry) {
    const Search search(catalog, entry);
    SearchResult state = SearchResult::Unreadable;
    if (installation.CurrentEditScope != nullptr) {
        CatalogLines lines(installation);
        if (lines.Load(search.Path, false))
            state = lines.Index().Find(search.Key, search.Line) != nullptr ? SearchResult::Found
                                                                           : SearchResult::NotFound;
    } else {
        TextLineReader reader(search.Path);
        std::string line;
        for (int number = 1;
             state == SearchResult::Unreadable && reader.Next(line, CatalogLineCapacity);
             ++number) {
            CatalogText text(line);
            if (number > CatalogHeaderLines && search.Matches(text))
                state = SearchResult::Found;
        }
        if (state == SearchResult::Unreadable && reader.Outcome() == ReadOutcome::Read)
            state = SearchResult::NotFound; // the end of the file was reached
    }
    if (installation.Debug)
        Router().WriteLn("DSearching for catalog entry in file ", search.Path,
                         state == SearchResult::Found      ? " : found"
                         : state == SearchResult::NotFound ? " : not found"
                                                           : " : ?");
    return state;
}

Outcome AddCatalogEntry(InstallationState& state, std::string_view catalog, std::string_view entry,
                        std::string_view location) {
    const Search search(catalog, entry);
    if (!state.Trace)
        Router().WriteLn("PAdd entry to catalog file ", search.Path, " at ", location);
    // Another installation sharing the catalog edits it wholly before or after this one.
    CatalogLines list(state);
    if (!ReadCatalogForChange(state, search.Path, list))
        return Outcome::Failure;

    const std::string text = location.size() > 1 ? Upper(location.substr(1)) : std::string();
    auto contains = [&](const CatalogText& line) {
        return Upper(line.Text).find(text) != std::string::npos;
    };
    auto* added = new CatalogText(search.Line);
    OrderedList& lines = list.Lines();
    ListNode* before = nullptr; // the line the entry goes after
    if (!location.empty() && location.front() == '<') {
        // Before the eighth line, unless a later line contains the text; after the last
        // line of a catalog of fewer lines.
        ListNode* previous = lines.Head();
        int number = 0;
        for (CatalogText& line : Items<CatalogText>(lines)) {
            if (++number > CatalogHeaderLines) {
                if (before == nullptr)
                    before = previous;
                if (text.empty())
                    break;
                if (contains(line)) {
                    before = previous;
                    break;
                }
            }
            previous = &line;
        }
        if (before == nullptr)
            before = previous;
    } else if (!location.empty() && location.front() == '>') {
        before = lines.IsEmpty() ? lines.Head() : lines.Last();
        if (!text.empty())
            ForEachEntryLine(list, [&](CatalogText& line) {
                if (contains(line))
                    before = &line;
                return true;
            });
    }
    const bool inserted = before != nullptr;
    if (inserted)
        list.Index().Insert(added, before);
    else
        delete added;

    if (state.Trace) {
        std::string shown = search.Path;
        StripCurrentDirectory(state, shown);
        Router().WriteLn("Techo ", search.Line, " >> ", shown);
    }
    if (inserted && !state.Trace && !list.Changed(state.Journal))
        return Outcome::Failure;
    return Outcome::Success;
}

Outcome ReplaceCatalogEntry(InstallationState& state, std::string_view catalog,
                            std::string_view entry) {
    const Search search(catalog, entry);
    if (!state.Trace)
        Router().WriteLn("PReplace catalog entry in file ", search.Path);
    CatalogLines list(state);
    if (!ReadCatalogForChange(state, search.Path, list))
        return Outcome::Failure;
    CatalogIndex& index = list.Index();
    const CatalogIndex::Matches* matches = index.Find(search.Key, search.Line);
    const bool matched = matches != nullptr;
    if (matched && state.Trace) {
        for (size_t i = 0; i < matches->size(); ++i)
            Router().WriteLn("TReplace entry in ", search.Path);
    } else if (matched) {
        index.Replace(*matches->front(), search.Line); // only the first matching line
    }
    if (matched && !state.Trace && !list.Changed(state.Journal))
        return Outcome::Failure;
    return OutcomeOf(matched);
}

bool HasCatalogHeader(const InstallationState& state, std::string_view catalog) {
    const std::string path = dos::ExpandPath(catalog);
    if (state.CurrentEditScope != nullptr) {
        CatalogLines lines(state);
        if (lines.Load(path, false)) {
            int count = 0;
            for (ListNode* line = lines.Lines().Head()->Next();
                 count < CatalogHeaderLines && line != lines.Lines().Tail(); line = line->Next())
                ++count;
            return count == CatalogHeaderLines;
        }
    }
    TextLineReader reader(path);
    std::string line;
    int count = 0;
    while (count < CatalogHeaderLines && reader.Next(line, CatalogLineCapacity))
        ++count;
    return count == CatalogHeaderLines;
}

bool CatalogEntryInPlace(const InstallationState& state, std::string_view catalog,
                         std::string_view entry) {
    const Search search(catalog, entry);
    CatalogLines list(state);
    if (!list.Load(search.Path, false))
        return false;
    const CatalogIndex::Matches* matches = list.Index().Find(search.Key, search.Line);
    return matches != nullptr && matches->front()->Text == search.Line;
}
