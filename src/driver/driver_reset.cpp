#include "driver/driver_reset.h"

#include "driver/driver_state.h"
#include "driver/host_detection.h"
#include "driver/switch.h"

void ResetDriver() {
    InitSwitchRegistry();
    InitDriverState();
    InitHostDetection();
}
