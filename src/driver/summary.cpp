/*
 * Computes where the closing popup goes, fills it with three centred lines and holds it until a
 * key arrives. ShowSummary takes its top row from PopupTop, which turns the 0 that
 * FreeRowBelowCursor gives for no room into row 3. The message table supplies the texts.
 */
#include "driver/summary.h"

#include "console/message_table.h"
#include "console/output_router.h"
#include "console/screen_window.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/run_error.h"

#include <string>

BoundedString<255> CentreText(std::string_view text, int width) {
    int pad = width - static_cast<int>(text.size());
    // A pad of 2 is the first to give a space: width 66 and a text of 63 leave 3, so one space
    // goes in front. A text wider than the window makes pad negative.
    if (pad <= 1)
        return text;
    return std::string(static_cast<size_t>(pad / 2), ' ') + std::string(text);
}

uint8_t FreeRowBelowCursor(int height) {
    int column = 0, row = 0;
    TheDesktop().Current()->GetScreenCursor(column, row);
    ++row;
    // On a desktop of 25 rows a popup of 5 may start at row 20 at the latest; row 21 meets 21 >=
    // 21.
    if (row >= TheDesktop().Height - height + 1)
        return 0;
    return static_cast<uint8_t>(row);
}

int PopupTop() {
    const int top = FreeRowBelowCursor(5);
    return top == 0 ? 3 : top;
}

void ShowPopupFrame(ScreenWindow& popup) {
    popup.SetColors(1, 7);
    popup.SetFramed(true);
    popup.Redraw();
}

void WriteMemoryReport(std::string_view label) {
    Router().WriteLn("P", label, ": Free memory ", dos::MemAvail(), " [B]");
}

namespace {

// Everything is committed when the summary waits: a break there ends the wait as a key does,
// and the run ends normally.
void WaitForKey() {
    try {
        // An extended key arrives as 0 followed by a second code, which must be read too or the
        // next reader would get it.
        if (dos::ReadKey() == 0)
            dos::ReadKey();
    } catch (const dos::RunErrorException& e) {
        if (e.Code != dos::ErrBreak)
            throw;
    }
}

} // namespace

void ShowSummary(int16_t installedCount, const MessageTable& messages) {
    const int top = PopupTop();
    ScreenWindow popup(7, top, 74, top + 4);
    ShowPopupFrame(popup);
    int inner = popup.Width - 2;

    std::string first;
    if (installedCount == 0)
        first = MessageText(messages, 2000).Str();
    else if (installedCount == 1)
        first = MessageText(messages, 2001).Str();
    else
        first = MessageText(messages, 2002) + std::to_string(installedCount) +
                MessageText(messages, 2003).Str();

    popup.WriteText(CentreText(first, inner));
    popup.WriteText("\r\n");
    popup.WriteText(CentreText(MessageText(messages, 2004), inner));
    popup.WriteText("\r\n");
    popup.WriteText(CentreText(MessageText(messages, 2005), inner));

    WaitForKey();
}
