// Fatal run-time errors and explicit ends of the program, as DOS programs know them.
// RunError(n) and Halt(code) throw; RunMain (process.h) catches them at the top and runs
// the exit procedure.
#pragma once

namespace dos {

// DOS and run-time error numbers the layer reports.
inline constexpr int ErrFileNotFound = 2;
inline constexpr int ErrPathNotFound = 3;
inline constexpr int ErrTooManyFiles = 4;
inline constexpr int ErrAccessDenied = 5;
inline constexpr int ErrInvalidHandle = 6;
inline constexpr int ErrInvalidDrive = 15;
inline constexpr int ErrCurrentDirectory = 16; // cannot remove the current directory
inline constexpr int ErrNotSameDevice = 17;
inline constexpr int ErrNoMoreFiles = 18;
inline constexpr int ErrDiskRead = 100;
inline constexpr int ErrDiskWrite = 101;
inline constexpr int ErrNotAssigned = 102;
inline constexpr int ErrNotOpen = 103;
inline constexpr int ErrNotOpenForInput = 104;
inline constexpr int ErrNotOpenForOutput = 105;
inline constexpr int ErrInvalidNumber = 106;
inline constexpr int ErrDeviceOpen = 107; // a text device refused the requested open kind
inline constexpr int ErrInternal = 201;
inline constexpr int ErrOutOfMemory = 203;
inline constexpr int ErrAbstractCall = 211;
inline constexpr int ErrBreak = 255; // Ctrl-Break / SIGINT, SIGTERM, SIGHUP

// A fatal run-time error carrying its number.
struct RunErrorException {
    int Code;
};

// An explicit end of the program with an exit code.
struct HaltException {
    int Code;
};

[[noreturn]] void RunError(int code);
[[noreturn]] void Halt(int code);

// Checked operation: a non-zero DOS result becomes the run-time error of that number.
inline void Check(int result) {
    if (result != 0)
        RunError(result);
}

} // namespace dos
