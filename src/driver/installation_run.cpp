#include "driver/installation_run.h"

#include "driver/driver_state.h"

// Nothing is planned or installed yet: the package counts as one for which no
// installation commands were generated.
void RunInstallation() {
    PackageStatus = PackageOutcome::NoCommands;
}
