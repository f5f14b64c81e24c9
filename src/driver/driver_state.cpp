#include "driver/driver_state.h"

BoundedString<8> ToolName = "KEM";
BoundedString<79> StartDirectory;
BoundedString<79> MessageFilePath;
int16_t InstalledCount = 0;
PackageOutcome PackageStatus = PackageOutcome::Declined;

void InitDriverState() {
    ToolName = "KEM";
    StartDirectory.Clear();
    MessageFilePath.Clear();
    InstalledCount = 0;
    PackageStatus = PackageOutcome::Declined;
}
