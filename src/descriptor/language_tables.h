// The languages and Veldrak versions the tool knows, and the language chosen for the run.
// Language and version sets are one byte each: bit i for entry i of the table.
#pragma once
#include <cstdint>

inline constexpr const char* LanguageCodes[] = {"??", "D", "GB", "NL"};
inline constexpr int LanguageCount = 4;
inline constexpr const char* VersionNames[] = {"UNKNOWN", "2.3A", "2.3B", "2.3C", "3.0A", "3.0B"};
inline constexpr int VersionCount = 6;

// Index into LanguageCodes of the run's language, chosen by the tool configuration.
extern uint8_t Language;
