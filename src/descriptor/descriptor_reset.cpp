#include "descriptor/descriptor_reset.h"

#include "descriptor/conditions.h"

void ResetDescriptor() {
    InitConditions();
}
