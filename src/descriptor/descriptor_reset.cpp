#include "descriptor/descriptor_reset.h"

#include "descriptor/conditions.h"
#include "descriptor/package_sections.h"

void ResetDescriptor() {
    InitConditions();
    InitPackageRequirements();
}
