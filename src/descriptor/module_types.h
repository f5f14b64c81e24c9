// The module types by their index into ModuleTypeNames, and the sets of them the module
// checks and the catalog table use (bit i for type i).
#pragma once
#include <cstdint>

enum : uint8_t {
    TypeDefault = 1,
    TypeDef = 2,
    TypeDoc = 3,
    TypeTxt = 4,
    TypePtm = 5,
    TypeData = 6,
    TypeBlk = 7,
    TypeIni = 8,
    TypeLst = 9,
    TypeVtx = 10,
    TypeVtxOther = 11, // a VTX module whose destination is not a .VTX file
    TypePrn = 12,
    TypePr2 = 13,
    TypeProgram = 14,
    TypeSelect = 15,
    TypeSort = 16,
};

using ModuleTypeSet = uint32_t;

inline constexpr ModuleTypeSet TypeBit(uint8_t type) {
    return ModuleTypeSet{1} << type;
}
inline constexpr bool InTypeSet(ModuleTypeSet set, uint8_t type) {
    return type < 32 && (set & TypeBit(type)) != 0;
}

// The types whose modules always install a file: DEF to PROGRAM.
inline constexpr ModuleTypeSet FileModuleTypes = [] {
    ModuleTypeSet set = 0;
    for (uint8_t type = TypeDef; type <= TypeProgram; ++type)
        set |= TypeBit(type);
    return set;
}();
// The types whose modules may append their file (Action APPEND).
inline constexpr ModuleTypeSet AppendableTypes =
    TypeBit(TypeIni) | TypeBit(TypeSelect) | TypeBit(TypeSort);
