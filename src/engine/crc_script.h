// Veldrak's CRC script: a batch file whose CALC-CRC lines give the checked files with their
// CRC-16 and CRC-32. The lines form runs of CALC-CRC lines and runs of other lines; each run
// of CALC-CRC lines stands in ascending order of its keys, and the script is editable while
// it has header lines, one block of CALC-CRC lines and footer lines (a leading block before
// the header is accepted too). Editing reads the whole script, sorting each run as it is
// read and upper-casing its CALC-CRC lines, and rewrites it when the line changed it. Under
// Trace the edit writes a T line and changes nothing.
//
// Lines are read up to 255 characters. A read error is a run-time error; a script whose text
// goes on after a Ctrl-Z cannot be edited.
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/outcome.h"

#include <cstdint>
#include <string_view>

struct InstallationState;

inline constexpr size_t ScriptLineCapacity = 255;

// The script's text is kept in memory between its readings while the file stays as it was;
// this forgets it (a fresh start of the engine).
void ForgetScriptCopy();

// A line beginning with the eight characters CALC-CRC in upper case.
bool IsCrcLine(std::string_view line);

// "CALC-CRC " + the file's path relative to the script's directory (or to its parent, with
// ..\) where possible, blanks up to column 51 (at least one), the CRC-16, two blanks and the
// CRC-32.
BoundedString<255> MakeCrcLine(std::string_view script, std::string_view file,
                               std::string_view crc16, std::string_view crc32);

// The key of a line for ordering and matching: the full upper-case path the line names (a
// relative one taken against the script's directory, given with its backslash) with a blank
// after its last backslash, so that a directory's files sort before its subdirectories'.
// Empty for a line that is not a CALC-CRC line.
BoundedString<255> CrcLineKey(std::string_view line, std::string_view scriptDirectory);

// Whether a CALC-CRC line names the file (a path, or a CALC-CRC line naming it).
// Unreadable: the script could not be read.
[[nodiscard]] SearchResult FindCrcLine(const InstallationState& state, std::string_view script,
                                       std::string_view name);

// Adds the CALC-CRC line in its sorted place; a line for the same file already there is a
// warning and changes nothing.
[[nodiscard]] Outcome AddCrcLine(InstallationState& state, std::string_view script,
                                 std::string_view line);
// Replaces the line for the same file. Failure also when the block has no line for the file (the
// old checksum would stay, and Veldrak's own check fail).
[[nodiscard]] Outcome UpdateCrcLine(InstallationState& state, std::string_view script,
                                    std::string_view line);

// The number of runs of CALC-CRC lines in the script; -1 when it cannot be read.
[[nodiscard]] int CountCrcRuns(const InstallationState& state, std::string_view script);

// CountCrcRuns and FindCrcLine's answer for a name from one reading of the script, for
// checks that need both; writes no line.
struct CrcScriptSurvey {
    int Runs;
    SearchResult Found;
};
[[nodiscard]] CrcScriptSurvey SurveyCrcScript(const InstallationState& state,
                                              std::string_view script, std::string_view name);
// FindCrcLine's answer taken from a survey of the script, with FindCrcLine's debug line.
[[nodiscard]] SearchResult FoundCrcLine(const InstallationState& state, std::string_view script,
                                        const CrcScriptSurvey& survey);
