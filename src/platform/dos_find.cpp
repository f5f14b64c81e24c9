/*
 * Searches a directory by snapshot: FindFirst gathers all matches into the record's Pending list
 * and returns the first through FindNext, which hands out the rest one by one. Changes made on the
 * host meanwhile do not show in a running search. The whole state lies in the SearchRec, so
 * searches can nest when each has its own.
 */
#include "platform/dos_find.h"

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/host_path.h"
#include "platform/run_error.h"

namespace dos {

namespace {

// A name or mask in the 11-character form DOS compares: name padded to 8, extension to 3.
std::string FcbForm(std::string_view text, bool isMask) {
    std::string form(11, ' ');
    // Split at the dot, these two would have an empty base name.
    if (text == "." || text == "..") {
        form.replace(0, text.size(), text);
        return form;
    }
    size_t dot = text.find('.');
    std::string_view base = text.substr(0, dot);
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    auto fill = [&](std::string_view part, size_t start, size_t width) {
        for (size_t i = 0; i < part.size() && i < width; ++i) {
            if (isMask && part[i] == '*') {
                for (size_t j = i; j < width; ++j)
                    form[start + j] = '?';
                // What follows a star in the same part is ignored: A*B fills the base as A*.
                return;
            }
            form[start + i] = part[i];
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return form;
}

uint8_t AttributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return static_cast<uint8_t>(DirectoryAttr | (IsReadOnly(st) ? ReadOnlyAttr : 0));
    return static_cast<uint8_t>(ArchiveAttr | (IsReadOnly(st) ? ReadOnlyAttr : 0));
}

// Hidden, system and directory entries only when the search asks for them.
bool Wanted(uint8_t attr, uint16_t asked) {
    // A directory, 0x10, sought with 0x01 leaves 0x10 and is dropped; read-only and archive never
    // exclude an entry.
    return (attr & (HiddenAttr | SysFileAttr | DirectoryAttr) & ~asked) == 0;
}

SearchRec EntryOf(const std::string& name, const struct stat& st) {
    SearchRec entry;
    entry.Name = name;
    entry.Attr = AttributesOf(st);
    entry.Time = PackedFromHostTime(st.st_mtime);
    entry.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    return entry;
}

void TakeNext(SearchRec& rec) {
    // Copied field by field, because assigning the whole record would replace Pending, where this
    // entry lives.
    SearchRec& next = rec.Pending[rec.Next++];
    rec.Attr = next.Attr;
    rec.Time = next.Time;
    rec.Size = next.Size;
    rec.Name = next.Name;
}

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    std::string n = FcbForm(UpperDos(name), false);
    std::string m = FcbForm(UpperDos(mask), true);
    // A question mark also matches padding, so A?.TXT finds A.TXT. A mask without an extension
    // keeps blanks there, so * alone finds only names without one.
    for (size_t i = 0; i < 11; ++i)
        if (m[i] != '?' && m[i] != n[i])
            return false;
    return true;
}

int FindFirst(std::string_view mask, uint16_t attributes, SearchRec& rec) {
    rec.Pending.clear();
    rec.Next = 0;
    rec.Attr = 0;
    rec.Time = 0;
    rec.Size = 0;
    rec.Name.clear();

    std::string full = ExpandPath(mask);
    size_t cut = full.rfind('\\');
    std::string pattern = full.substr(cut + 1);
    ResolvedPath dir = ResolvePath(full.substr(0, cut + 1));
    if (!dir.Exists() && dir.Error != ErrFileNotFound && dir.Error != ErrPathNotFound)
        return dir.Error; // the host refused to show the directory: no empty one
    if (!dir.IsDirectory())
        return ErrPathNotFound;
    if (pattern.empty())
        return ErrNoMoreFiles;

    // The root has no dot entries. Elsewhere they precede the listed ones.
    if (!dir.IsRoot && (attributes & DirectoryAttr)) {
        struct stat parent {};
        if (stat(dir.ParentHost.c_str(), &parent) != 0)
            parent = dir.St;
        for (const auto& [name, st] : {std::pair{".", dir.St}, std::pair{"..", parent}})
            if (MatchesMask(name, pattern))
                rec.Pending.push_back(EntryOf(name, st));
    }
    for (const HostEntry& entry : ListDosEntries(dir.Host, dir.Root)) {
        if (!MatchesMask(entry.DosName, pattern))
            continue;
        SearchRec found = EntryOf(entry.DosName, entry.St);
        if (Wanted(found.Attr, attributes))
            rec.Pending.push_back(std::move(found));
    }
    return FindNext(rec);
}

int FindNext(SearchRec& rec) {
    if (rec.Next >= rec.Pending.size()) {
        // Clearing makes further calls after the end give the same answer.
        rec.Pending.clear();
        rec.Next = 0;
        return ErrNoMoreFiles;
    }
    TakeNext(rec);
    return 0;
}

} // namespace dos
