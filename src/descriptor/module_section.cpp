#include "descriptor/module_section.h"

#include <string>

ModuleSection::ModuleSection(std::string_view name) : IniSection(name) {
    Name = AddField(new FileNameField("Name"));
    NewName = AddField(new HeapTextField("NewName"));
    Type = AddField(new ModuleTypeField("Type"));
    Crc = AddField(new CrcField("Crc"));
    Condition = AddField(new ConditionField("Condition"));
    Action = AddField(new ActionField("Action"));
    Version = AddField(new VersionSetField("Version"));
    Language = AddField(new LanguageSetField("Language"));
    for (int i = 0; i < CatalogCount; ++i)
        Catalog[i] = AddField(new CatalogEntryField("Catalog" + std::to_string(i)));
}

bool ModuleSection::Validate() {
    return true;
}
