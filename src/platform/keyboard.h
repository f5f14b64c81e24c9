// The keyboard. From a terminal: raw mode without echo, signals kept, extended keys as 0
// followed by their DOS scan code, Enter as CR. From anything else: the bytes of standard
// input, LF and CR LF each read as one CR. At the end of input every key is CR. A wait for
// a key is a safe point for breaks. A terminal's characters are UTF-8 and read as their
// CP437 codes. Before InitKeyboard (or a test input) there is no input: every key is CR.
#pragma once
#include <memory>
#include <string>

namespace dos {

class KeySource {
  public:
    virtual ~KeySource() = default;
    virtual int NextByte() = 0; // -1 at the end of input
    // A terminal: extended keys arrive as escape sequences, Enter as CR.
    virtual bool IsTerminal() const { return false; }
    // Whether a byte is there within the time (the rest of an escape sequence).
    virtual bool ByteWithin(int milliseconds) {
        (void)milliseconds;
        return true;
    }
};

void InitKeyboard(); // from standard input (terminal or not)
void DoneKeyboard(); // restores the terminal's modes
// While the process is stopped (Ctrl-Z): the terminal's own modes, then raw mode again.
// Async-signal-safe; nothing happens when raw mode is not in use.
void SuspendRawMode();
void ResumeRawMode();
// Tests: keys from a byte string (and CR for ever after it).
void SetKeyboardInput(std::string bytes);
void SetKeySource(std::unique_ptr<KeySource> source);

char ReadKey(); // one key; an extended key reads as 0, then its scan code
// A line up to Enter (CR), without the CR; empty at end of input. As DOS's line input, it
// echoes on the screen what is typed, BS takes back a character, Enter echoes CR LF;
// at most 127 characters are kept.
std::string ReadKeyLine();

} // namespace dos
