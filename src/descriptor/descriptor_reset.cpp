#include "descriptor/descriptor_reset.h"

#include "descriptor/conditions.h"
#include "descriptor/package_descriptor.h"
#include "descriptor/package_sections.h"
#include "descriptor/run_values.h"
#include "descriptor/tool_configuration.h"

void ResetDescriptor() {
    InitRunValues();
    InitConditions();
    InitPackageRequirements();
    Descriptor = nullptr; // a package's descriptor lives for that package only
    InitToolConfig();
}
