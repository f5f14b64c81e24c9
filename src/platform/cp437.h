// Code page 437, the console's character set, as Unicode: box drawing, accented letters,
// and the glyphs the screen shows for the control codes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

void AppendUtf8(std::string& out, uint8_t c);
std::string Cp437ToUtf8(std::string_view text);
int Cp437FromUnicode(char32_t u); // the code of a character, -1 when CP437 has none

} // namespace dos
