#include "driver/driver_state.h"

BoundedString<8> ToolName = "KEM";
BoundedString<79> StartDirectory;
BoundedString<79> MessageFilePath;
int16_t InstalledCount = 0;
uint8_t PackageStatus = 0;

void InitDriverState() {
    ToolName = "KEM";
    StartDirectory.Clear();
    MessageFilePath.Clear();
    InstalledCount = 0;
    PackageStatus = 0;
}
