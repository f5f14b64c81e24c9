// The languages and Veldrak versions the tool knows, the sets of them the field types read
// (one byte each: bit i for entry i of the table) and the patch constraint of a version.
#pragma once
#include <cstdint>

inline constexpr const char* LanguageCodes[] = {"??", "D", "GB", "NL"};
inline constexpr int LanguageCount = 4;
inline constexpr const char* VersionNames[] = {"UNKNOWN", "2.3A", "2.3B", "2.3C", "3.0A", "3.0B"};
inline constexpr int VersionCount = 6;

// A set of table indexes 0 to 7, bit i for index i.
inline constexpr bool InSet(uint8_t set, int index) {
    return index >= 0 && index < 8 && (set & (1u << index)) != 0;
}
inline constexpr uint8_t SetBit(int index) {
    return static_cast<uint8_t>(1u << index);
}

// How a patch constraint's level is meant: below it, exactly it, or it and later.
enum class PatchRelation : uint8_t { Below = 0, Exactly = 1, AtLeast = 2 };

// Which patch levels of a version are meant. (0, AtLeast) admits every patch level.
struct PatchConstraint {
    int16_t Patch = 0;
    PatchRelation Relation = PatchRelation::AtLeast;

    // Whether an installed patch level satisfies the constraint.
    bool Admits(int16_t installed) const {
        switch (Relation) {
        case PatchRelation::Below:
            return installed < Patch;
        case PatchRelation::Exactly:
            return installed == Patch;
        default:
            return installed >= Patch;
        }
    }
    bool operator==(const PatchConstraint&) const = default;
};
