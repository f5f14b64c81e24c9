#include "driver/package_loop.h"

void InstallPackages() {}
