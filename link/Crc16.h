// The check of every frame and archive record of the controller: CRC-16 with the
// polynomial 0xA001 (reflected 0x8005), starting at 0xFFFF, sent low byte first. A
// whole record or frame, its check bytes included, checks to 0.
//
//   uint16_t crc = Crc16(frame, uint16_t(L - 2));
//   frame[L - 2] = uint8_t(crc & 0xFF);  frame[L - 1] = uint8_t(crc >> 8);
//   bool intact = Crc16(record, uint16_t(size)) == 0;
#pragma once
#include <cstdint>

namespace zul {

uint16_t Crc16(const uint8_t* bytes, uint16_t length);

}  // namespace zul
