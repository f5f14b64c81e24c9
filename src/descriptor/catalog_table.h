// The built-in table of the Veldrak catalog files that modules may change: for each, the
// Veldrak versions that have it and the module types whose modules may refer to it.
#pragma once
#include "descriptor/module_types.h"

#include <cstdint>
#include <span>
#include <string_view>

struct CatalogRow {
    const char* FileName;      // at most 12 characters, upper case
    uint8_t Versions;          // version set
    ModuleTypeSet ModuleTypes; // DEFAULT is in every row

    // The row shares a version with the package's versions and lists the module type.
    bool Accepts(uint8_t packageVersions, uint8_t moduleType) const;
};

// Every row, in table order.
std::span<const CatalogRow> CatalogTable();
// The row of that exact name, or nil.
const CatalogRow* FindCatalog(std::string_view fileName);
