// Drives and paths with DOS meaning. Drive letters map to host directories
// (DOS_DRIVE_C ... DOS_DRIVE_Z); names are case-insensitive and 8.3; a DOS path never
// reaches outside its drive's host root.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Start-up: maps the drives from the environment (DOS_DRIVE_A ... DOS_DRIVE_Z; without any,
// drive C: is the host's current directory) and sets the current drive and directory from
// the host's current directory. Returns false with a reason when a variable names no
// directory, or the host's current directory lies in no mapped drive or is no valid DOS
// path of at most 67 characters. Until it or ResetDrives runs, the first use of the layer
// runs it (so the layer always has a current drive).
bool InitDrives(std::string& reason);

// Tests: forget every mapping (C: current); map one drive with its root as its current
// directory; make a drive current (keeping its current directory).
void ResetDrives();
void MapDrive(char letter, const std::string& hostRoot);
void SetCurrentDrive(char letter);

char CurrentDrive(); // 'A' ... 'Z'
// The host roots of the mapped drives, A first.
std::vector<std::string> MappedDriveRoots();

// Full upper-case DOS path: drive, "." and ".." resolved (never above the root), each
// name cut to 8 characters and each extension to 3. A trailing backslash is kept; '/' is
// taken as a backslash, as the DOS kernel does.
std::string ExpandPath(std::string_view path);

// Directory (with its trailing backslash, up to 67), name (up to 8), extension (dot and up
// to 3, from the last dot) of a path, without expanding it. '/' separates as well, so that
// the program's own host path splits into its base name.
void SplitPath(std::string_view path, std::string& dir, std::string& name, std::string& ext);
// The directory part of SplitPath alone.
std::string DirectoryOf(std::string_view path);

// Current directory of a drive (0: the current drive, 1: A, 2: B, ...), e.g. "C:\VELDRAK".
std::string GetDir(int drive = 0);
// Results: 0; 3 path not found (also a directory path over 67 characters); 5 access denied
// (the entry exists, a read-only parent, a directory not empty); 15 an unmapped drive
// (ChDir); 16 the current directory or one above it (RmDir).
int ChDir(std::string_view path); // also changes the current drive when a drive is given
int MkDir(std::string_view path);
int RmDir(std::string_view path);

// The host path of an existing DOS file or directory (case-insensitive resolution), or
// nothing when some component does not exist or the drive is not mapped.
std::optional<std::string> HostPathOf(std::string_view dosPath);

// The host path a new entry with this DOS path gets: existing components resolved, the
// last one as given (upper case after expansion), or the existing entry of that DOS name.
// Nothing when the parent does not exist, for a root, or for an invalid name.
std::optional<std::string> HostPathForNew(std::string_view dosPath);

// Where the host looks for a DOS path, for a message about something not found there: the
// host path (the existing directories as the host spells them, the rest as written) and
// the drive's host root with the variable that maps it, or that the drive is not mapped.
// "/srv/c/VELDRAK/PKG (drive C: is /srv/c, from DOS_DRIVE_C)".
std::string HostPlaceText(std::string_view dosPath);

// Whether a single name is a valid DOS 8.3 name.
bool IsValidDosName(std::string_view name);

// Whether a path can name a file as ExpandPath reads it: an optional drive letter and colon,
// then names separated by backslashes (or '/'; empty ones are skipped), each "." or ".." or
// a name that cuts to a valid 8.3 name and holds nothing but valid name characters and at
// most one dot, the last of them such a name (no trailing backslash).
bool IsValidDosPath(std::string_view path);

} // namespace dos
