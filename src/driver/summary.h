// The final summary window, and the small pieces the package loop and the installation run
// share with it: centring a text in a popup, placing and framing a popup below the
// cursor, and the memory report lines.
#pragma once
#include "foundation/bounded_string.h"

class MessageTable;
class ScreenWindow;

#include <cstdint>
#include <string_view>

// The text with (width - length) div 2 spaces in front when that leaves more than one
// column free; otherwise unchanged. Nothing is added on the right; cut to 255.
BoundedString<255> CentreText(std::string_view text, int width);

// The screen row where a popup of `height` rows may start just below the active window's
// cursor (as GetScreenCursor reports it), or 0 when it would not fit; callers then use 3.
uint8_t FreeRowBelowCursor(int height);

// The top row of a popup of five rows: just below the cursor where it fits, else row 3.
int PopupTop();

// Draws a popup framed, in the popup colours (light grey on blue).
void ShowPopupFrame(ScreenWindow& popup);

// "P" + label + ": Free memory " + free heap bytes + " [B]" to the router, e.g. "InsPs".
void WriteMemoryReport(std::string_view label);

// A framed popup on columns 7 to 74 with the number of installed packages and the run's
// messages 2004 and 2005, each centred; waits for one key, then closes it.
void ShowSummary(int16_t installedCount, const MessageTable& messages);
