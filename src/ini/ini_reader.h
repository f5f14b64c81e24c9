// The INI reader: turns the lines of a text file into calls on a tree of section and field
// handlers. An error never stops the reading: each bad line is written as an E line with
// its line number and reading goes on, so one run reports every bad line; the reading's
// result says whether any line had an error.
//
// Two modes:
// - configuration mode (the tool's own configuration file): lines of at most 255
//   characters, every value in one piece, headers resolved against a fixed set of sections
//   by Matches (a header may be repeated); line errors carry the prefix "E", the file name,
//   " line n: ".
// - descriptor mode (a package's installation descriptor): lines of at most 511 characters,
//   values longer than 255 handed on in pieces of at most 255, headers resolved by the
//   descriptor's FindSection; line errors carry the prefix "EINI line n: ".
#pragma once
#include "foundation/outcome.h"
#include "ini/ini_field.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// Resolves a header line (name with its brackets) to its section, or nil.
using SectionFinder = std::function<IniSection*(std::string_view name)>;

// Configuration mode: opens the file for reading, processes every line against the given
// sections and closes it. fileName is the name shown in line errors (e.g. KEM.INI). Failure
// when a line had an error.
[[nodiscard]] Outcome ReadConfigurationFile(dos::TextDevice& file, std::string_view fileName,
                                            std::span<IniSection* const> sections);

// Descriptor mode: writes "PReading installation descriptor", opens the file for reading,
// processes every line, closes it. Failure when a line had an error.
[[nodiscard]] Outcome ReadDescriptorFile(dos::TextDevice& file, const SectionFinder& findSection);

// The descriptor-mode entry for any descriptor type with FindSection(name).
template <class Descriptor>
[[nodiscard]] Outcome ReadDescriptor(dos::TextDevice& file, Descriptor& descriptor) {
    return ReadDescriptorFile(file, [&descriptor](std::string_view name) -> IniSection* {
        return descriptor.FindSection(name);
    });
}

// The prefix of a section check's error line: "E" and, when the line is above 0,
// "near INI line ", the number and " : ". The caller writes its message and ends the line.
void ReportNearLine(int16_t line);
