// Program entry: hands the host's arguments to the installer.
#include "driver/installer.h"

int main(int argc, char** argv) {
    return RunInstaller(argc, argv);
}
