// The ".mmp" picture and texture file: a 76-byte little-endian header, an
// extra block and the mip levels, each level's rows back to back.
//
// Header: magic "MMP\0", width, height, level count, format code, bits per
// pixel, then mask, shift and bit count of alpha, red, green and blue, then
// the extra block size E. The levels begin at 76 + E.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t kMmpHeaderSize = 76;
constexpr std::uint32_t kMmpMagic = 0x00504D4D; // 'M' 'M' 'P' 0

// Format codes.
constexpr std::uint32_t kMmpDxt1 = 0x31545844;
constexpr std::uint32_t kMmpDxt2 = 0x32545844;
constexpr std::uint32_t kMmpDxt3 = 0x33545844;
constexpr std::uint32_t kMmp565 = 0x5650;
constexpr std::uint32_t kMmp555 = 0x5550;
constexpr std::uint32_t kMmp1555 = 0x5551;
constexpr std::uint32_t kMmp4444 = 0x4444;
constexpr std::uint32_t kMmp8888 = 0x8888;
constexpr std::uint32_t kMmpPnt2 = 0x32544E50;
constexpr std::uint32_t kMmpPnt3 = 0x33544E50;

// The largest side a surface can have; bigger headers are refused.
constexpr std::uint32_t kMmpMaxSide = 16384;

struct MmpChannel {
    std::uint32_t mask = 0;
    std::uint32_t shift = 0;
    std::uint32_t bits = 0;
};

struct MmpHeader {
    std::uint32_t magic = kMmpMagic;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t levelCount = 0;
    std::uint32_t format = 0;
    std::uint32_t bitsPerPixel = 0;
    MmpChannel alpha;
    MmpChannel red;
    MmpChannel green;
    MmpChannel blue;
    std::uint32_t extraSize = 0;
};

// Field by field from 76 bytes; nothing is checked.
MmpHeader ReadMmpHeader(const std::uint8_t* bytes);
void WriteMmpHeader(const MmpHeader& header, std::uint8_t* bytes);

// The bits per pixel and channel description that writers put into a header
// of the format; an unknown format gets format code 0 and all zeros.
void ApplyMmpChannelPreset(MmpHeader& header, std::uint32_t format);

bool IsMmpDxtFormat(std::uint32_t format);
bool IsMmpPackedPicture(std::uint32_t format);
// Bits per pixel that the level sizes of a format are counted with; 0 for
// an unknown format.
std::uint32_t MmpFormatBits(std::uint32_t format);

// Offset of level k counted from the end of the header (byte 76): E for
// level 0, else S * (4^k - 1) * 4 / (4^k * 3) + E with S the size of level 0,
// in 64-bit integer steps.
std::uint64_t MmpLevelOffset(const MmpHeader& header, int level);
// Bytes of level k: (w >> k) * (h >> k) * bits per pixel / 8.
std::uint64_t MmpLevelSize(const MmpHeader& header, int level);
// The most levels a picture of the header's size can have (down to one pixel
// on its longer side).
std::uint32_t MmpMaxLevels(const MmpHeader& header);

// Checks a whole image of `size` bytes: header length, sides (1..16384),
// level count (1..the most the size allows), a known format with its bits per
// pixel, the extra block and every level lying inside the image. Packed
// pictures ("PNT2", "PNT3") keep their data after the extra block and have no
// level rule. False with a reason; the header is filled whenever 76 bytes
// were there.
bool CheckMmpImage(const std::uint8_t* data, std::uint64_t size, MmpHeader* header, std::string* reason);
