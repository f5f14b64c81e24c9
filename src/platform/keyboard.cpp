#include "platform/keyboard.h"

#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/screen.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace dos {

namespace {

constexpr int EscapeWaitMs = 50; // the rest of an escape sequence follows at once
constexpr int BreakPollMs = 100; // how often a wait for a key looks for a break
constexpr size_t MaxLineLength = 127;

// Standard input, read in blocks; a wait for a byte is a safe point for breaks.
class StdinKeySource : public KeySource {
  public:
    explicit StdinKeySource(bool terminal) : terminal_(terminal) {}

    int NextByte() override {
        while (pos_ >= end_) {
            if (ended_)
                return -1;
            if (!Wait(BreakPollMs)) {
                CheckBreak();
                continue;
            }
            Fill();
        }
        return buffer_[pos_++];
    }
    bool IsTerminal() const override { return terminal_; }
    bool ByteWithin(int milliseconds) override {
        if (pos_ < end_)
            return true;
        if (ended_ || !Wait(milliseconds))
            return false;
        Fill();
        return pos_ < end_;
    }

  private:
    bool Wait(int milliseconds) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        int n = poll(&fd, 1, milliseconds);
        return n > 0; // EINTR: the caller looks for a break
    }
    void Fill() {
        ssize_t n = read(STDIN_FILENO, buffer_, sizeof buffer_);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) { // end of input, or a terminal that went away
            ended_ = true;
            return;
        }
        pos_ = 0;
        end_ = static_cast<size_t>(n);
    }

    bool terminal_;
    bool ended_ = false;
    unsigned char buffer_[256] = {};
    size_t pos_ = 0;
    size_t end_ = 0;
};

class StringKeySource : public KeySource {
  public:
    explicit StringKeySource(std::string bytes) : bytes_(std::move(bytes)) {}
    int NextByte() override {
        if (pos_ >= bytes_.size())
            return -1;
        return static_cast<unsigned char>(bytes_[pos_++]);
    }

  private:
    std::string bytes_;
    size_t pos_ = 0;
};

struct Keyboard {
    std::unique_ptr<KeySource> Source;
    int PendingScan = -1;      // second code of an extended key
    int PushedBack = -1;       // a byte read after a lone ESC
    bool SkipLineFeed = false; // a CR was read: an LF right after it is the same line end
    bool Ended = false;
};

// The terminal's modes before raw mode, and raw mode itself.
struct SavedTerminal {
    bool Saved = false;
    termios Modes{};
    termios Raw{};
};

// The keys' source and decoding, the terminal's modes, and whether the exit hook is set:
// the C library holds the hook to the end of the process, so no reset takes that back.
struct KeyboardState {
    Keyboard Keys;
    SavedTerminal Terminal;
    bool ExitHookSet = false;
};

// Defined before main runs, so destroyed after the exit hook that gives the terminal its
// modes back (set while main runs); the stop hooks that reach the modes from a signal
// handler are taken back before main returns.
KeyboardState keyboard;

void RestoreTerminal() {
    SavedTerminal& saved = keyboard.Terminal;
    if (!saved.Saved)
        return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved.Modes);
    saved.Saved = false;
}

// Raw mode without echo; ISIG stays, so Ctrl-C is still SIGINT (a break).
void EnterRawMode() {
    SavedTerminal& saved = keyboard.Terminal;
    if (saved.Saved || tcgetattr(STDIN_FILENO, &saved.Modes) != 0)
        return;
    termios raw = saved.Modes;
    raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    saved.Raw = raw;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0)
        saved.Saved = true;
}

int NextByte(Keyboard& k) {
    if (k.PushedBack >= 0) {
        int b = k.PushedBack;
        k.PushedBack = -1;
        return b;
    }
    if (k.Ended || !k.Source)
        return -1;
    int b = k.Source->NextByte();
    if (b < 0)
        k.Ended = true;
    return b;
}

// DOS scan codes of the keys terminals send as "ESC [ n ~".
int ScanOfTilde(int n) {
    switch (n) {
    case 1:
    case 7:
        return 0x47; // Home
    case 2:
        return 0x52; // Ins
    case 3:
        return 0x53; // Del
    case 4:
    case 8:
        return 0x4F; // End
    case 5:
        return 0x49; // PgUp
    case 6:
        return 0x51; // PgDn
    case 11:
        return 0x3B; // F1 .. F5
    case 12:
        return 0x3C;
    case 13:
        return 0x3D;
    case 14:
        return 0x3E;
    case 15:
        return 0x3F;
    case 17:
        return 0x40; // F6 .. F10
    case 18:
        return 0x41;
    case 19:
        return 0x42;
    case 20:
        return 0x43;
    case 21:
        return 0x44;
    case 23:
        return 0x85; // F11, F12
    case 24:
        return 0x86;
    default:
        return -1;
    }
}

// DOS scan codes of the keys sent as "ESC [ letter" or "ESC O letter".
int ScanOfLetter(int c) {
    switch (c) {
    case 'A':
        return 0x48; // Up
    case 'B':
        return 0x50; // Down
    case 'C':
        return 0x4D; // Right
    case 'D':
        return 0x4B; // Left
    case 'H':
        return 0x47; // Home
    case 'F':
        return 0x4F; // End
    case 'P':
        return 0x3B; // F1 .. F4
    case 'Q':
        return 0x3C;
    case 'R':
        return 0x3D;
    case 'S':
        return 0x3E;
    case 'Z':
        return 0x0F; // Shift-Tab
    default:
        return -1;
    }
}

// The rest of an escape sequence after ESC; -1: no key (unknown or cut short); 27: ESC.
int ReadEscape(Keyboard& k) {
    if (!k.Source->ByteWithin(EscapeWaitMs))
        return 27;
    int intro = NextByte(k);
    if (intro != '[' && intro != 'O') {
        k.PushedBack = intro; // ESC alone, then another key
        return 27;
    }
    if (!k.Source->ByteWithin(EscapeWaitMs))
        return -1;
    int c = NextByte(k);
    if (intro == 'O')
        return ScanOfLetter(c);
    if (c == '[') { // the Linux console's F1 .. F5: ESC [ [ A .. E
        if (!k.Source->ByteWithin(EscapeWaitMs))
            return -1;
        c = NextByte(k);
        return c >= 'A' && c <= 'E' ? 0x3B + (c - 'A') : -1;
    }
    // Parameters (digits and ';'), then the final byte; modifiers are not told apart.
    int first = 0;
    bool inFirst = true;
    for (int length = 0; c >= 0x30 && c <= 0x3F; ++length) {
        if (c == ';')
            inFirst = false;
        else if (inFirst && c >= '0' && c <= '9' && first < 1000)
            first = first * 10 + (c - '0');
        if (length > 16 || !k.Source->ByteWithin(EscapeWaitMs))
            return -1;
        c = NextByte(k);
    }
    if (c == '~')
        return ScanOfTilde(first);
    return ScanOfLetter(c);
}

// A character typed on the terminal, in UTF-8, from its first byte: its CP437 code, or -1
// when it has none (the key is then not taken).
int ReadUtf8(Keyboard& k, int first) {
    int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : -1;
    if (more < 0 || first > 0xF4)
        return -1;
    char32_t u = static_cast<char32_t>(first & (0x3F >> more));
    for (int i = 0; i < more; ++i) {
        if (!k.Source->ByteWithin(EscapeWaitMs))
            return -1;
        int c = NextByte(k);
        if (c < 0x80 || c > 0xBF) {
            k.PushedBack = c; // not part of the character: a key of its own
            return -1;
        }
        u = (u << 6) | static_cast<char32_t>(c & 0x3F);
    }
    return Cp437FromUnicode(u);
}

} // namespace

void InitKeyboard() {
    if (!keyboard.ExitHookSet) {
        keyboard.ExitHookSet = true;
        std::atexit(RestoreTerminal); // the terminal's modes come back however the program ends
    }
    DoneKeyboard();
    bool terminal = isatty(STDIN_FILENO) != 0;
    if (terminal)
        EnterRawMode();
    keyboard.Keys = Keyboard{};
    keyboard.Keys.Source = std::make_unique<StdinKeySource>(terminal);
}

void DoneKeyboard() {
    RestoreTerminal();
}

void SuspendRawMode() {
    const SavedTerminal& saved = keyboard.Terminal;
    if (saved.Saved)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved.Modes);
}

void ResumeRawMode() {
    const SavedTerminal& saved = keyboard.Terminal;
    if (saved.Saved)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved.Raw);
}

void SetKeyboardInput(std::string bytes) {
    SetKeySource(std::make_unique<StringKeySource>(std::move(bytes)));
}

void SetKeySource(std::unique_ptr<KeySource> source) {
    keyboard.Keys = Keyboard{};
    keyboard.Keys.Source = std::move(source);
}

char ReadKey() {
    Keyboard& k = keyboard.Keys;
    if (k.PendingScan >= 0) {
        char scan = static_cast<char>(k.PendingScan);
        k.PendingScan = -1;
        return scan;
    }
    CheckBreak();
    bool terminal = k.Source && k.Source->IsTerminal();
    for (;;) {
        int b = NextByte(k);
        if (b < 0)
            return '\r'; // end of input: Enter, for ever
        if (!terminal) {
            bool skip = k.SkipLineFeed;
            k.SkipLineFeed = b == '\r';
            if (b == '\n' && skip)
                continue;
            return b == '\n' ? '\r' : static_cast<char>(b);
        }
        if (b == 127)
            return '\b'; // the terminal's Backspace
        if (b >= 0x80) {
            int c = ReadUtf8(k, b);
            if (c >= 0)
                return static_cast<char>(c);
            continue;
        }
        if (b != 27)
            return static_cast<char>(b);
        int key = ReadEscape(k);
        if (key == 27)
            return 27;
        if (key >= 0) {
            k.PendingScan = key;
            return 0;
        }
        // an unknown sequence is no key: read on
    }
}

std::string ReadKeyLine() {
    std::string line;
    for (;;) {
        char key = ReadKey();
        if (key == 0) {
            ReadKey(); // extended keys do nothing here
            continue;
        }
        if (key == '\r') {
            WriteScreen("\r\n");
            return line;
        }
        if (key == '\b') {
            if (!line.empty()) {
                line.pop_back();
                WriteScreen("\b \b");
            }
            continue;
        }
        if (static_cast<unsigned char>(key) < 32 || line.size() >= MaxLineLength)
            continue;
        line.push_back(key);
        WriteScreen(std::string_view(&key, 1));
    }
}

} // namespace dos
