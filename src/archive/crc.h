// The three table-driven CRCs: LhaCrc16 (the LHA member data check, CRC-16/ARC), Crc16
// (CRC-16/XMODEM) and Crc32 (the zip CRC-32) as content checksums with their text forms.
// The running value is a plain variable owned by the caller; Update folds a buffer into it
// and can be called for any number of blocks. The tables are constants.
//
// Long buffers are folded the fastest way the processor offers (carry-less multiplication
// where it has it); SelectCrcPath can force the tables everywhere, so that a test can check
// either path against the other on the same machine. Both give the same values.
#pragma once
#include "foundation/bounded_string.h"

#include <cstddef>
#include <cstdint>

// Reflected polynomial A001h, initial value 0, no final XOR.
void LhaCrc16Init(uint16_t& value);
void LhaCrc16Update(const void* buffer, ptrdiff_t count, uint16_t& value); // count <= 0: nothing
uint16_t LhaCrc16Value(uint16_t value);

// Polynomial 1021h, most significant bit first, initial value 0, no final XOR.
void Crc16Init(uint16_t& value);
void Crc16Update(const void* buffer, ptrdiff_t count, uint16_t& value); // count <= 0: nothing
BoundedString<8> Crc16ToText(uint16_t value);                           // 4 upper-case hex digits

// Reflected polynomial EDB88320h, initial value FFFFFFFFh; the final XOR is applied only by
// Crc32ToText, so a computation can go on over any number of blocks.
void Crc32Init(uint32_t& value);
void Crc32Update(const void* buffer, ptrdiff_t count, uint32_t& value); // count <= 0: nothing
BoundedString<8> Crc32ToText(uint32_t value); // (value XOR FFFFFFFFh), 8 upper-case hex digits

enum class CrcPath : uint8_t { Fastest = 0, Tables = 1 };
// Module initialisation (archive reset) selects Fastest.
void SelectCrcPath(CrcPath path);
