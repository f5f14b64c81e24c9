#include "descriptor/descriptor_reset.h"

#include "descriptor/conditions.h"
#include "descriptor/language_tables.h"
#include "descriptor/package_sections.h"
#include "descriptor/tool_configuration.h"

void ResetDescriptor() {
    InitRunValues();
    InitConditions();
    InitPackageRequirements();
    InitToolConfig();
}
