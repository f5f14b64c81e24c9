// Veldrak's catalog files: text files of lines, the first 7 a header that is never searched,
// every later line an entry keyed by its text before the first comma. A key that names a
// file (IsFileNameKey) is compared as the full path it names relative to the catalog's
// directory, any other key exactly. The operations read the whole file, change it in memory
// and rewrite it when something changed; under Trace they write T lines and change nothing.
//
// Lines are read up to 511 characters. A catalog whose text goes on after a Ctrl-Z cannot
// be read: rewriting it would lose what follows.
#pragma once
#include "foundation/outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct InstallationState;

inline constexpr size_t CatalogLineCapacity = 511;
inline constexpr int CatalogHeaderLines = 7;

// The text before the first comma (the whole text without one) ends in a dot and one to
// three file-name characters.
bool IsFileNameKey(std::string_view text);

// The key of an entry or catalog line, with the catalog's directory as context; none for a
// text without a comma or with a comma first.
std::optional<std::string> EntryKey(std::string_view text, std::string_view catalogDirectory);

// The line an entry is written as: an entry naming a file in the catalog's own directory
// loses that directory.
std::string CatalogLine(std::string_view entry, std::string_view catalogDirectory);

// Found: a line from line 8 on stands for the entry; NotFound: none does; Unreadable: the
// file could not be read.
[[nodiscard]] SearchResult FindCatalogEntry(const InstallationState& state,
                                            std::string_view catalog, std::string_view entry);

// Inserts the entry before (location "<") or after (">") a line: the first entry, or the
// last line, or with a search text the first or last line from line 8 on containing it in
// any case of letters. Another first character inserts nothing.
[[nodiscard]] Outcome AddCatalogEntry(InstallationState& state, std::string_view catalog,
                                      std::string_view entry, std::string_view location);

// Replaces the first line from line 8 on that stands for the entry. Success: a line was
// replaced (under Trace: would be); Failure otherwise or when the change failed.
[[nodiscard]] Outcome ReplaceCatalogEntry(InstallationState& state, std::string_view catalog,
                                          std::string_view entry);

// Whether the catalog can be read and has at least its 7 header lines.
bool HasCatalogHeader(const InstallationState& state, std::string_view catalog);

// Whether the first line from line 8 on that stands for the entry reads as the entry's
// line already, so that replacing it would change nothing.
bool CatalogEntryInPlace(const InstallationState& state, std::string_view catalog,
                         std::string_view entry);
