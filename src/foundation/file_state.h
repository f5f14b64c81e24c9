// The existence probe's answer about a file, shared by the engine's CheckFile and the
// output router's log-file check. Unknown: the disk refused to tell (an input or output
// error, access denied), which is never taken for Missing.
#pragma once
#include <cstdint>

enum class FileState : uint8_t { Present = 0, Empty = 1, Missing = 2, Unknown = 3 };
