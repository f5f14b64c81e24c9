#include "platform/dos_path.h"

#include "platform/directory_watch.h"
#include "platform/extended_error.h"
#include "platform/fault_injection.h"
#include "platform/host_caches.h"
#include "platform/host_path.h"
#include "platform/run_error.h"

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace dos {

namespace {

constexpr size_t MaxDirLength = 67;

struct Drive {
    bool Mapped = false;
    std::string HostRoot;
    std::string Dir; // current directory of the drive, e.g. "C:\" or "C:\VELDRAK"
};

// The names of a directory that hold a lower-case letter and are valid DOS names: the only
// entries besides the exact one that a DOS name (always upper case) can stand for. A lookup
// of a missing name would otherwise read the whole directory, and an installation looks up
// each new file several times before it creates it. A listing is used while the directory's
// status shows no change since it was read or since this layer's own last change there
// (this layer itself only adds upper-case names, except where it gives a file its host name
// back, which forgets the listing; a name listed but gone since fails its own status check
// below), and when one of two things holds:
// - the directory has been watched since before the listing was read, and no name with a
//   lower-case letter has come, gone or moved there since (the watch sees the changes of
//   every program on this host, in any clock tick; the status, those made from elsewhere);
// - or, without a watch, the times were older than the reading by more than the file
//   system's granularity: a change in the same clock tick as the reading (a file system
//   with whole-second stamps, the kernel's coarse clock) may leave the times as they were,
//   so a listing read then, or after this layer's own change, is read again.
struct MixedCaseListing {
    std::string HostDir;
    dev_t Device = 0;
    ino_t Inode = 0;
    int64_t ModifiedNs = 0; // as observed
    int64_t ChangedNs = 0;
    bool TooMany = false; // more names than are kept: the directory is read every time
    bool Settled = false; // the times were older than the reading: they show any later change
    int Watch = -1;       // placed before the reading, and nothing told since; -1: none
    std::vector<std::string> Names;
};

constexpr size_t ListingSlots = 4;
constexpr size_t ListingNameLimit = 64;

// Directories whose DOS path resolved onto the host by exact names without a link on the
// way: the next lookup in one of them checks the directory alone instead of each level of
// its path. The directory must still be the same one (by its device and inode, reached
// without a link at its own level); anything else walks the path again.
struct KnownDirectoryEntry {
    std::string Dos;
    std::string Host;
    dev_t Device = 0;
    ino_t Inode = 0;
};

constexpr size_t KnownDirectorySlots = 8;

// The drives, the current one, and what the lookups keep of the host's directories.
struct DriveTable {
    std::array<Drive, 26> Drives;
    char CurrentDrive = 'C';
    bool Initialized = false;
    bool DriveCByDefault = false; // no DOS_DRIVE_ variable was set: C: is the host's directory
    std::array<MixedCaseListing, ListingSlots> Listings;
    size_t NextListingSlot = 0;
    std::array<KnownDirectoryEntry, KnownDirectorySlots> KnownDirectories;
    size_t NextKnownSlot = 0;
};

// Strings and numbers only: destroying it reaches no other unit (a listing's watch is let go
// by the forgetting that ends the run, not by a destructor), and nothing looks a path up
// after main has returned.
DriveTable driveTable;

bool IsDriveLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

char UpperLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

Drive& DriveOf(char letter) {
    return driveTable.Drives[static_cast<size_t>(letter - 'A')];
}

std::string RootOf(char letter) {
    return std::string(1, letter) + ":\\";
}

// Initialisation on first use, so that the layer always has a current drive.
void EnsureInitialized() {
    if (driveTable.Initialized)
        return;
    std::string reason;
    InitDrives(reason);
}

std::string CanonicalHost(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return {};
    return resolved;
}

std::string HostCurrentDirectory() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return {};
    return CanonicalHost(buffer);
}

// Appends one name cut to 8.3, as DOS does when it expands a path.
void AppendCutTo83(std::string& out, std::string_view component) {
    const size_t dot = component.find('.');
    if (dot == std::string_view::npos) {
        out.append(component.substr(0, 8));
        return;
    }
    out.append(component.substr(0, std::min<size_t>(dot, 8)));
    const std::string_view ext = component.substr(dot + 1, 3);
    if (!ext.empty())
        out.append(".").append(ext);
}

std::vector<std::string> SplitComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

bool IsValidDosChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return true;
    if (c >= '0' && c <= '9')
        return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// Whether the host name in upper case is the DOS name, compared without a copy: a lookup
// of a missing name goes through every entry of the directory.
bool SameUpperCase(std::string_view hostName, std::string_view dosName) {
    if (hostName.size() != dosName.size())
        return false;
    for (size_t i = 0; i < hostName.size(); ++i) {
        if (UpperLetter(hostName[i]) != dosName[i])
            return false;
    }
    return true;
}

// Whether the directory's status is the one the listing was read with.
bool SameStatus(const MixedCaseListing& listing, const struct stat& dirSt) {
    return listing.Device == dirSt.st_dev && listing.Inode == dirSt.st_ino &&
           listing.ModifiedNs == ObservedStampNs(dirSt.st_mtim) &&
           listing.ChangedNs == ObservedStampNs(dirSt.st_ctim);
}

bool HasLowerCase(std::string_view name) {
    for (char c : name)
        if (c >= 'a' && c <= 'z')
            return true;
    return false;
}

void DropListing(MixedCaseListing& listing) {
    UnwatchDirectory(listing.Watch);
    listing = MixedCaseListing{};
}

void ForgetListings() {
    for (MixedCaseListing& listing : driveTable.Listings)
        DropListing(listing);
}

// The driveTable.Listings that what the watches told since may have made wrong are dropped.
void TakeWatchEvents() {
    WatchEvent event;
    while (NextWatchEvent(event)) {
        if (!event.Lost && !HasLowerCase(event.Name))
            continue;
        for (MixedCaseListing& listing : driveTable.Listings)
            if (listing.Watch >= 0 && (event.Watch < 0 || listing.Watch == event.Watch))
                DropListing(listing);
    }
}

bool Trusted(const MixedCaseListing& listing, const struct stat& dirSt) {
    return (listing.Settled || listing.Watch >= 0) && SameStatus(listing, dirSt);
}

// The listing of a host directory, read again when it has changed; nil when the directory
// cannot be read or has too many such names to keep.
// `known` is the directory's status when the caller has it already.
const MixedCaseListing* ListingOf(const std::string& hostDir, const struct stat* known) {
    if (!CachesEnabled())
        return nullptr;
    struct stat dirSt {};
    if (known != nullptr)
        dirSt = *known;
    else if (stat(hostDir.c_str(), &dirSt) != 0)
        return nullptr;
    TakeWatchEvents();
    MixedCaseListing* slot = nullptr;
    for (MixedCaseListing& listing : driveTable.Listings) {
        if (listing.HostDir == hostDir)
            slot = &listing;
    }
    if (slot != nullptr && Trusted(*slot, dirSt))
        return slot->TooMany ? nullptr : slot;
    if (slot == nullptr) {
        slot = &driveTable.Listings[driveTable.NextListingSlot];
        driveTable.NextListingSlot = (driveTable.NextListingSlot + 1) % ListingSlots;
    }
    // A watch placed before the last reading and told nothing since serves this reading as
    // well, while the directory is the one it watches.
    int watch = -1;
    if (slot->Device == dirSt.st_dev && slot->Inode == dirSt.st_ino)
        watch = std::exchange(slot->Watch, -1);
    DropListing(*slot);
    const int64_t readAt = CacheMomentNs();
    if (watch < 0)
        watch = WatchDirectory(hostDir);
    DIR* dir = opendir(hostDir.c_str());
    struct stat readSt {};
    if (dir == nullptr || fstat(dirfd(dir), &readSt) != 0 || readSt.st_dev != dirSt.st_dev ||
        readSt.st_ino != dirSt.st_ino) {
        UnwatchDirectory(watch); // not the directory that was looked at: nothing kept
        if (dir != nullptr)
            closedir(dir);
        return nullptr;
    }
    std::vector<std::string> names;
    bool complete = true;
    while (dirent* entry = readdir(dir)) {
        const std::string_view hostName = entry->d_name;
        if (!HasLowerCase(hostName) || !IsValidDosName(hostName))
            continue;
        if (names.size() == ListingNameLimit) {
            complete = false;
            break;
        }
        names.emplace_back(hostName);
    }
    closedir(dir);
    slot->HostDir = hostDir;
    slot->Device = dirSt.st_dev;
    slot->Inode = dirSt.st_ino;
    slot->ModifiedNs = ObservedStampNs(dirSt.st_mtim);
    slot->ChangedNs = ObservedStampNs(dirSt.st_ctim);
    slot->Settled = StampsSettled(slot->ModifiedNs, slot->ChangedNs, readAt);
    slot->Watch = watch;
    slot->TooMany = !complete;
    if (!complete)
        return nullptr;
    slot->Names = std::move(names);
    return slot;
}

void RememberDirectory(const std::string& dos, const std::string& host, const struct stat& st) {
    if (!CachesEnabled())
        return;
    KnownDirectoryEntry& slot = driveTable.KnownDirectories[driveTable.NextKnownSlot];
    driveTable.NextKnownSlot = (driveTable.NextKnownSlot + 1) % KnownDirectorySlots;
    slot = KnownDirectoryEntry{dos, host, st.st_dev, st.st_ino};
}

// The host path of a known directory that is still there (`st` its status), or nil.
const std::string* KnownDirectory(const std::string& dos, struct stat& st) {
    for (KnownDirectoryEntry& known : driveTable.KnownDirectories) {
        if (known.Dos != dos)
            continue;
        if (lstat(known.Host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_dev == known.Device && st.st_ino == known.Inode)
            return &known.Host;
        known = KnownDirectoryEntry{};
        return nullptr;
    }
    return nullptr;
}

void ForgetKnownDirectories() {
    for (KnownDirectoryEntry& known : driveTable.KnownDirectories)
        known = KnownDirectoryEntry{};
}

} // namespace

void NoteOwnChange(const std::string& hostDir) {
    for (MixedCaseListing& listing : driveTable.Listings) {
        if (listing.HostDir != hostDir)
            continue;
        struct stat dirSt {};
        const int64_t notedAt = CacheMomentNs();
        if (stat(hostDir.c_str(), &dirSt) != 0 || dirSt.st_ino != listing.Inode ||
            dirSt.st_dev != listing.Device) {
            DropListing(listing);
            return;
        }
        listing.ModifiedNs = ObservedStampNs(dirSt.st_mtim);
        listing.ChangedNs = ObservedStampNs(dirSt.st_ctim);
        listing.Settled = StampsSettled(listing.ModifiedNs, listing.ChangedNs, notedAt);
    }
}

void NoteMixedCaseEntry(const std::string& hostDir) {
    for (MixedCaseListing& listing : driveTable.Listings) {
        if (listing.HostDir == hostDir)
            DropListing(listing);
    }
}

namespace {

// Of the host names equal to the DOS name ignoring case, the first in byte order that is
// visible; `st` gets its status.
template <typename Names>
std::optional<std::string> BestMatch(const std::string& hostDir, const std::string& hostRoot,
                                     const std::string& name, Names&& next, struct stat& st) {
    std::optional<std::string> best;
    struct stat candidate {};
    while (const char* entry = next()) {
        const std::string_view hostName = entry;
        if (!SameUpperCase(hostName, name) || (best && hostName >= *best))
            continue;
        if (VisibleHostEntry(JoinHost(hostDir, std::string(hostName)), hostRoot, candidate)) {
            best = hostName;
            st = candidate;
        }
    }
    return best;
}

// The host entry of a directory that a DOS name stands for: an exact match first,
// otherwise the first entry in byte order that equals it ignoring case; `st` gets the
// entry's status (its target's, for a link). `exact` (when given) tells whether the entry
// is the exact name and no link; `dirSt` is the directory's own status when known.
std::optional<std::string> FindComponent(const std::string& hostDir, const std::string& hostRoot,
                                         const std::string& name, struct stat& st,
                                         bool* exact = nullptr,
                                         const struct stat* dirSt = nullptr) {
    if (!IsValidDosName(name))
        return std::nullopt;
    const std::string exactPath = JoinHost(hostDir, name);
    if (exact == nullptr) {
        if (VisibleHostEntry(exactPath, hostRoot, st))
            return name;
    } else if (lstat(exactPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *exact = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
            if (*exact)
                return name;
        } else if (VisibleHostEntry(exactPath, hostRoot, st)) {
            return name;
        }
    }
    if (const MixedCaseListing* listing = ListingOf(hostDir, dirSt)) {
        size_t at = 0;
        auto next = [&]() -> const char* {
            return at < listing->Names.size() ? listing->Names[at++].c_str() : nullptr;
        };
        return BestMatch(hostDir, hostRoot, name, next, st);
    }
    DIR* dir = opendir(hostDir.c_str());
    if (dir == nullptr)
        return std::nullopt;
    auto next = [&]() -> const char* {
        const dirent* entry = readdir(dir);
        return entry != nullptr ? entry->d_name : nullptr;
    };
    std::optional<std::string> best = BestMatch(hostDir, hostRoot, name, next, st);
    closedir(dir);
    return best;
}

// Why a name that resolving did not find is not there: ErrFileNotFound when the host says
// so, the host's own error when it refused to tell (an input or output error, access
// denied), so that no caller takes an entry it could not see for a missing one.
int RefusedLookup(const std::string& hostPath) {
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) == 0 || errno == ENOENT || errno == ENOTDIR ||
        errno == ENAMETOOLONG)
        return ErrFileNotFound;
    return DosErrorFromErrno(errno);
}

std::string WithoutTrailingBackslash(const std::string& dosPath) {
    if (dosPath.size() > 3 && dosPath.back() == '\\')
        return dosPath.substr(0, dosPath.size() - 1);
    return dosPath;
}

// Whether the directory is the current directory of its drive or lies above it.
bool HoldsCurrentDirectory(const std::string& dosDir) {
    const std::string& current = DriveOf(dosDir[0]).Dir;
    return current == dosDir || current.rfind(dosDir + "\\", 0) == 0;
}

} // namespace

std::string UpperDos(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = UpperLetter(c);
    return upper;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

bool IsValidDosName(std::string_view name) {
    std::string upper = UpperDos(name);
    size_t dot = upper.find('.');
    std::string_view base = std::string_view(upper).substr(0, dot);
    std::string_view ext =
        dot == std::string::npos ? std::string_view() : std::string_view(upper).substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        return false;
    if (dot != std::string::npos && ext.empty())
        return false;
    for (char c : base)
        if (!IsValidDosChar(static_cast<unsigned char>(c)))
            return false;
    for (char c : ext)
        if (!IsValidDosChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

namespace {

// A name of a path as ExpandPath takes it: cut to 8.3, so a longer one counts when what is
// cut off holds valid characters too.
bool IsValidPathName(std::string_view name) {
    size_t dots = 0;
    for (char c : name) {
        if (c == '.')
            ++dots;
        else if (!IsValidDosChar(static_cast<unsigned char>(UpperLetter(c))))
            return false;
    }
    if (dots > 1)
        return false;
    std::string cut;
    AppendCutTo83(cut, name);
    return IsValidDosName(cut);
}

} // namespace

bool IsValidDosPath(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(UpperLetter(path[0])))
        path.remove_prefix(2);
    for (size_t from = 0;;) {
        const size_t end = path.find_first_of("\\/", from);
        if (end == std::string_view::npos)
            return IsValidPathName(path.substr(from));
        const std::string_view name = path.substr(from, end - from);
        if (!name.empty() && name != "." && name != ".." && !IsValidPathName(name))
            return false;
        from = end + 1;
    }
}

bool InitDrives(std::string& reason) {
    ResetDrives();
    bool anyMapped = false;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string variable = std::string("DOS_DRIVE_") + letter;
        const char* value = std::getenv(variable.c_str());
        if (value == nullptr || *value == '\0')
            continue;
        anyMapped = true;
        std::string root = CanonicalHost(value);
        struct stat st {};
        if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            reason = variable + " names no directory: " + value;
            return false;
        }
        MapDrive(letter, root);
    }
    std::string cwd = HostCurrentDirectory();
    if (!anyMapped) {
        if (cwd.empty()) {
            reason = "The current directory cannot be read";
            return false;
        }
        MapDrive('C', cwd);
        driveTable.CurrentDrive = 'C';
        driveTable.DriveCByDefault = true;
        return true;
    }
    // The drive whose root holds the host's current directory most closely.
    char found = 0;
    size_t foundLength = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const Drive& drive = DriveOf(letter);
        if (!drive.Mapped)
            continue;
        const std::string& root = drive.HostRoot;
        if (InsideRoot(cwd, root) && (found == 0 || root.size() > foundLength)) {
            found = letter;
            foundLength = root.size();
        }
    }
    if (found == 0) {
        reason = "The current directory " + cwd + " lies on no mapped drive";
        return false;
    }
    std::string dosPath = RootOf(found);
    std::string rest = cwd.substr(std::min(cwd.size(), foundLength));
    std::string component;
    bool first = true;
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '/') {
            component.push_back(rest[i]);
            continue;
        }
        if (component.empty())
            continue;
        if (!IsValidDosName(component)) {
            reason = "The current directory " + cwd + " is no DOS path";
            return false;
        }
        if (!first)
            dosPath += '\\';
        dosPath += UpperDos(component);
        first = false;
        component.clear();
    }
    ResolvedPath resolved = ResolvePath(dosPath);
    if (dosPath.size() > MaxDirLength || !resolved.IsDirectory() ||
        CanonicalHost(resolved.Host) != cwd) {
        reason = "The current directory " + cwd + " is no DOS path";
        return false;
    }
    DriveOf(found).Dir = dosPath;
    driveTable.CurrentDrive = found;
    return true;
}

void ForgetLookupCaches() {
    ForgetListings();
    ForgetKnownDirectories();
}

void ResetDrives() {
    ForgetLookupCaches();
    driveTable = DriveTable{};
    driveTable.Initialized = true;
}

void MapDrive(char letter, const std::string& hostRoot) {
    letter = UpperLetter(letter);
    if (!IsDriveLetter(letter))
        return;
    driveTable.Initialized = true;
    ForgetListings();
    ForgetKnownDirectories();
    std::string canonical = CanonicalHost(hostRoot);
    Drive& drive = DriveOf(letter);
    drive.Mapped = true;
    drive.HostRoot = canonical.empty() ? hostRoot : canonical;
    drive.Dir = RootOf(letter);
}

std::vector<std::string> MappedDriveRoots() {
    EnsureInitialized();
    std::vector<std::string> roots;
    for (const Drive& drive : driveTable.Drives)
        if (drive.Mapped)
            roots.push_back(drive.HostRoot);
    return roots;
}

void SetCurrentDrive(char letter) {
    letter = UpperLetter(letter);
    if (!IsDriveLetter(letter))
        return;
    driveTable.Initialized = true;
    driveTable.CurrentDrive = letter;
    if (DriveOf(letter).Dir.empty())
        DriveOf(letter).Dir = RootOf(letter);
}

char CurrentDrive() {
    EnsureInitialized();
    return driveTable.CurrentDrive;
}

std::string ExpandPath(std::string_view path) {
    EnsureInitialized();
    std::string text = UpperDos(path);
    for (char& c : text)
        if (c == '/')
            c = '\\';
    char drive = driveTable.CurrentDrive;
    if (text.size() >= 2 && text[1] == ':' && IsDriveLetter(text[0])) {
        drive = text[0];
        text.erase(0, 2);
    }
    std::string combined;
    if (text.empty() || text[0] != '\\') {
        const std::string& dir = DriveOf(drive).Dir;
        combined.append(dir.empty() ? std::string_view("\\") : std::string_view(dir).substr(2));
        combined.append("\\").append(text);
    } else {
        combined = text;
    }
    // The names kept, as views into `combined`: this runs for every path the program
    // touches, so it builds no string per name.
    std::vector<std::string_view> kept;
    const std::string_view all = combined;
    for (size_t from = 0; from < all.size();) {
        size_t end = all.find('\\', from);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view part = all.substr(from, end - from);
        from = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string result = RootOf(drive);
    result.reserve(all.size() + 4);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i != 0)
            result += '\\';
        AppendCutTo83(result, kept[i]);
    }
    if (!kept.empty() && !text.empty() && text.back() == '\\')
        result += '\\';
    return result;
}

void SplitPath(std::string_view path, std::string& dir, std::string& name, std::string& ext) {
    size_t cut = path.find_last_of("\\/:");
    size_t restStart = cut == std::string_view::npos ? 0 : cut + 1;
    dir = std::string(path.substr(0, restStart).substr(0, MaxDirLength));
    std::string_view rest = path.substr(restStart);
    size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        name = std::string(rest.substr(0, 8));
        ext.clear();
    } else {
        name = std::string(rest.substr(0, std::min<size_t>(dot, 8)));
        ext = std::string(rest.substr(dot, 4));
    }
}

std::string DirectoryOf(std::string_view path) {
    std::string dir, name, ext;
    SplitPath(path, dir, name, ext);
    return dir;
}

ResolvedPath ResolvePath(std::string_view dosPath) {
    ResolvedPath r;
    r.Dos = ExpandPath(dosPath);
    const Drive& drive = DriveOf(r.Dos[0]);
    if (!drive.Mapped) {
        r.Error = ErrPathNotFound;
        r.ValidName = false;
        return r;
    }
    std::vector<std::string> parts = SplitComponents(std::string_view(r.Dos).substr(3));
    std::string host = drive.HostRoot;
    r.Root = drive.HostRoot;
    if (parts.empty()) {
        r.IsRoot = true;
        r.Host = r.ParentHost = host;
        if (stat(host.c_str(), &r.St) != 0 || !S_ISDIR(r.St.st_mode))
            r.Error = ErrPathNotFound;
        return r;
    }
    // A directory resolved before is the exact entry of its parent: checked as itself.
    if (parts.size() > 1) {
        const std::string self = WithoutTrailingBackslash(r.Dos);
        if (const std::string* known = KnownDirectory(self, r.St)) {
            r.Host = *known;
            const size_t slash = known->rfind('/');
            r.ParentHost = slash == 0 ? "/" : known->substr(0, slash);
            return r;
        }
    }
    std::string parentDos = r.Dos.substr(0, 2);
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        parentDos.append("\\").append(parts[i]);
    // The parent's own status, when a step on the way gave it.
    struct stat st {};
    bool parentKnown = parts.size() > 1;
    if (const std::string* known = KnownDirectory(parentDos, st)) {
        host = *known;
    } else {
        bool plain = true;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            bool exact = false;
            std::optional<std::string> found = FindComponent(host, r.Root, parts[i], st, &exact);
            if (!found || !S_ISDIR(st.st_mode)) {
                r.Error = ErrPathNotFound;
                return r;
            }
            plain = plain && exact;
            parentKnown = exact;
            host = JoinHost(host, *found);
        }
        if (plain && parts.size() > 1)
            RememberDirectory(parentDos, host, st);
    }
    r.ParentHost = host;
    const std::string& last = parts.back();
    r.ValidName = IsValidDosName(last);
    if (r.ValidName) {
        if (const int refused = LookupMustFail()) {
            r.Host = JoinHost(host, last);
            r.Error = DosErrorFromErrno(refused);
            return r;
        }
        const struct stat parentSt = st;
        if (std::optional<std::string> found =
                FindComponent(host, r.Root, last, st, nullptr, parentKnown ? &parentSt : nullptr)) {
            r.Host = JoinHost(host, *found);
            r.St = st;
            return r;
        }
    }
    r.Host = JoinHost(host, last);
    r.Error = r.ValidName ? RefusedLookup(r.Host) : ErrFileNotFound;
    return r;
}

std::optional<std::string> HostPathOf(std::string_view dosPath) {
    ResolvedPath r = ResolvePath(dosPath);
    if (!r.Exists())
        return std::nullopt;
    return r.Host;
}

std::optional<std::string> HostPathForNew(std::string_view dosPath) {
    ResolvedPath r = ResolvePath(dosPath);
    if (r.Error == ErrPathNotFound || r.IsRoot || !r.ValidName)
        return std::nullopt;
    return r.Host;
}

std::string HostPlaceText(std::string_view dosPath) {
    const std::string dos = WithoutTrailingBackslash(ExpandPath(dosPath));
    const char letter = dos[0];
    const std::string variable = std::string("DOS_DRIVE_") + letter;
    const Drive& drive = DriveOf(letter);
    if (!drive.Mapped)
        return "drive " + std::string(1, letter) + ": is not mapped (" + variable + " is not set)";
    // The existing directories as the host spells them, the rest as written.
    std::string host = drive.HostRoot;
    std::string prefix = RootOf(letter);
    bool existing = true;
    for (const std::string& part : SplitComponents(std::string_view(dos).substr(3))) {
        if (prefix.back() != '\\')
            prefix += '\\';
        prefix += part;
        if (existing) {
            const ResolvedPath r = ResolvePath(prefix);
            existing = r.Exists();
            if (existing) {
                host = r.Host;
                continue;
            }
        }
        host = JoinHost(host, part);
    }
    std::string text = host + " (drive " + std::string(1, letter) + ": is " + drive.HostRoot;
    if (letter == 'C' && driveTable.DriveCByDefault)
        return text + ", the directory the program started in, as no DOS_DRIVE_ variable is set)";
    return text + ", from " + variable + ")";
}

std::string GetDir(int drive) {
    EnsureInitialized();
    char letter =
        drive <= 0 || drive > 26 ? driveTable.CurrentDrive : static_cast<char>('A' + drive - 1);
    const std::string& dir = DriveOf(letter).Dir;
    return dir.empty() ? RootOf(letter) : dir;
}

int ChDir(std::string_view path) {
    std::string dos = ExpandPath(path);
    char letter = dos[0];
    if (!DriveOf(letter).Mapped)
        return ErrInvalidDrive;
    std::string dir = WithoutTrailingBackslash(dos);
    if (dir.size() > MaxDirLength)
        return ErrPathNotFound;
    ResolvedPath r = ResolvePath(dir);
    if (!r.IsDirectory())
        return ErrPathNotFound;
    DriveOf(letter).Dir = dir;
    if (path.size() >= 2 && path[1] == ':')
        driveTable.CurrentDrive = letter;
    return 0;
}

static int MakeDir(std::string_view path) {
    ResolvedPath r = ResolvePath(path);
    if (r.Error == ErrPathNotFound || !r.ValidName)
        return ErrPathNotFound;
    if (!r.Exists() && r.Error != ErrFileNotFound)
        return r.Error; // the host did not show what is there
    if (r.IsRoot || r.Exists())
        return ErrAccessDenied;
    if (WithoutTrailingBackslash(r.Dos).size() > MaxDirLength)
        return ErrPathNotFound;
    if (!DirectoryWritable(r.ParentHost))
        return ErrAccessDenied;
    if (ChangeMustFail())
        return ErrAccessDenied;
    if (mkdir(r.Host.c_str(), 0777) != 0)
        return DosErrorFromErrno(errno);
    NoteOwnChange(r.ParentHost);
    NoteHostEvent(HostEventType::MakeDirectory, r.Host);
    return 0;
}

static int RemoveDir(std::string_view path) {
    ResolvedPath r = ResolvePath(path);
    if (!r.IsDirectory())
        return ErrPathNotFound;
    if (r.IsRoot || HoldsCurrentDirectory(WithoutTrailingBackslash(r.Dos)))
        return ErrCurrentDirectory;
    if (!DirectoryWritable(r.ParentHost))
        return ErrAccessDenied;
    if (ChangeMustFail())
        return ErrAccessDenied;
    if (rmdir(r.Host.c_str()) != 0)
        return DosErrorFromErrno(errno);
    NoteOwnChange(r.ParentHost);
    NoteHostEvent(HostEventType::RemoveDirectory, r.Host);
    return 0;
}

int MkDir(std::string_view path) {
    BeginOperation();
    return NoteFailure(MakeDir(path), "create the directory", path);
}

int RmDir(std::string_view path) {
    BeginOperation();
    return NoteFailure(RemoveDir(path), "remove the directory", path);
}

} // namespace dos
