#include "descriptor/catalog_table.h"

#include "ini/language_tables.h"

namespace {

constexpr uint8_t Versions23 = SetBit(1) | SetBit(2) | SetBit(3);
constexpr uint8_t Versions30 = SetBit(4) | SetBit(5);
constexpr uint8_t AllVersions = Versions23 | Versions30;

// Adds TypeDefault to each row built through it, so Types(0) in the KX-PLINS.CAT row leaves that
// type alone in the set.
constexpr ModuleTypeSet Types(ModuleTypeSet others) {
    return TypeBit(TypeDefault) | others;
}

constexpr ModuleTypeSet Blk = TypeBit(TypeBlk);
constexpr ModuleTypeSet Vtx = TypeBit(TypeVtx);
constexpr ModuleTypeSet Def = TypeBit(TypeDef);
constexpr ModuleTypeSet Prn = TypeBit(TypePrn);
constexpr ModuleTypeSet Program = TypeBit(TypeProgram);
constexpr ModuleTypeSet Doc = TypeBit(TypeDoc);
constexpr ModuleTypeSet Lst = TypeBit(TypeLst);
constexpr ModuleTypeSet Select = TypeBit(TypeSelect);
constexpr ModuleTypeSet Sort = TypeBit(TypeSort);
constexpr ModuleTypeSet Data = TypeBit(TypeData);

constexpr CatalogRow Rows[] = {
    {"BAR-BLK.CAT", AllVersions, Types(Blk)},
    {"BAR-VTX.CAT", AllVersions, Types(Vtx)},
    {"BARN-VTX.CAT", AllVersions, Types(Vtx)},
    {"CUMBRELS.CAT", AllVersions, Types(Def)},
    {"DOM-BLK.CAT", AllVersions, Types(Blk)},
    {"DOM-VTX.CAT", AllVersions, Types(Vtx)},
    {"DUST.CAT", AllVersions, Types(Prn)},
    {"FLOWSTER.CAT", AllVersions, Types(Vtx | Program)},
    {"KX-PLINS.CAT", AllVersions, Types(0)},
    {"MU-DOC.CAT", AllVersions, Types(Doc)},
    {"MU-LST-1.CAT", Versions30, Types(Lst)},
    {"MU-LST-2.CAT", Versions30, Types(Lst)},
    {"MU-SEL-1.CAT", Versions30, Types(Vtx | Select)},
    {"MU-SEL-2.CAT", Versions30, Types(Vtx | Select)},
    {"MU-SOR-1.CAT", Versions30, Types(Vtx | Sort)},
    {"MU-SOR-2.CAT", Versions30, Types(Vtx | Sort)},
    {"MU-VTX-1.CAT", Versions30, Types(Vtx)},
    {"MU-VTX-2.CAT", Versions30, Types(Vtx)},
    {"NORVAST.CAT", AllVersions, Types(Prn)},
    {"VELDRAK.CAT", AllVersions, Types(Data)},
    {"XANTO.CAT", AllVersions, Types(Program)},
    {"LUN-LST.CAT", Versions23, Types(Lst)},
    {"LUN-VTX.CAT", Versions23, Types(Vtx)},
    {"MU-SEL-P.CAT", Versions23, Types(Select)},
    {"MU-SEL-R.CAT", Versions23, Types(Select)},
    {"MU-SOR-P.CAT", Versions23, Types(Sort)},
    {"MU-SOR-R.CAT", Versions23, Types(Sort)},
    {"RIB-LST.CAT", Versions23, Types(Lst)},
    {"RIB-VTX.CAT", Versions23, Types(Vtx)},
};

} // namespace

bool CatalogRow::Accepts(uint8_t packageVersions, uint8_t moduleType) const {
    return (Versions & packageVersions) != 0 && InTypeSet(ModuleTypes, moduleType);
}

std::span<const CatalogRow> CatalogTable() {
    return Rows;
}

// The comparison is case-sensitive and the names are stored in upper case: dust.cat finds nothing.
// The pointer leads into the constant table and must not be deleted.
const CatalogRow* FindCatalog(std::string_view fileName) {
    for (const CatalogRow& row : Rows) {
        if (fileName == row.FileName)
            return &row;
    }
    return nullptr;
}
