/*
 * Computes the controller's CRC-16 from a 256-entry table built at compile time from the reflected
 * polynomial. Each byte then takes one lookup and one shift, starting from 0xFFFF.
 */
#include "link/Crc16.h"

namespace zul {

namespace {

struct CrcTable {
    uint16_t t[256];
    constexpr CrcTable() : t{} {
        for (int i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i);
            for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
            t[i] = c;
        }
    }
};
constexpr CrcTable kCrc;

}  // namespace

uint16_t Crc16(const uint8_t* bytes, uint16_t length) {
    uint16_t crc = 0xFFFF;
    // The low byte of crc XOR the input byte selects the entry, which is XORed into crc shifted
    // right by 8.
    for (uint16_t i = 0; i < length; ++i) crc = uint16_t((crc >> 8) ^ kCrc.t[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

}  // namespace zul
