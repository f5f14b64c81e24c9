/*
 * Resets the driver by handing over to the switch registry's initialisation.
 */
#include "driver/driver_reset.h"

#include "driver/switch.h"

void ResetDriver() {
    InitSwitchRegistry();
}
