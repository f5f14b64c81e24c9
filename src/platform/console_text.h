// The console as text devices (Pascal's Output and Input with the screen unit): output
// goes to the virtual screen at the cursor, input reads lines from the keyboard.
#pragma once
#include "platform/text_device.h"

namespace dos {

TextDevice& ConsoleOutput(); // open for output
TextDevice& ConsoleInput();  // open for input; a line read from the keyboard
// Both devices opened afresh: nothing of a line read before is left in the input's buffer.
void ResetConsoleDevices();

} // namespace dos
