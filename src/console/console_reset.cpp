/*
 * Resets the console by two calls in fixed order, holding no state.
 */
#include "console/console_reset.h"

#include "console/output_router.h"
#include "console/screen_window.h"

void ResetConsole() {
    InitScreenWindows();
    // Log-failure holds still alive keep their count; kept log lines are dropped.
    InitOutputRouter();
}
