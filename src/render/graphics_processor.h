// The graphics processor: the 2D pixel work of the renderer (pixel conversion,
// picture unpacking, mip reduction, block-compressed level decoding and the
// shadow rasteriser). It is linked into the program; GetGraphicsProcessor
// hands out the one instance.
#pragma once

#include <cstddef>
#include <cstdint>

// Modes of SetPixelConversion and ConvertPixels.
constexpr int kConvert565 = 0;
constexpr int kConvert555 = 1;
constexpr int kConvert1555 = 2;
constexpr int kConvert4444 = 3; // ConvertPixels only
constexpr int kConvertByMasks = -1;

// Modes of UnpackLevel: the image format and the 16-bit surface format.
constexpr int kUnpackDxt1To565 = 0;
constexpr int kUnpackDxt1To555 = 1;
constexpr int kUnpackDxt1To1555 = 2;
constexpr int kUnpackDxt2To4444 = 3;
constexpr int kUnpackDxt3To4444 = 4;

// Format words of packed pictures.
constexpr std::uint32_t kPictureFormatPnt2 = 0x32544E50; // "PNT2"
constexpr std::uint32_t kPictureFormatPnt3 = 0x33544E50; // "PNT3"

// One corner of a shadow triangle: the projected position in destination
// pixels and the texture coordinates times 255.
struct CTriangleCorner {
    float x = 0;
    float y = 0;
    std::int32_t u = 0;
    std::int32_t v = 0;
};

// The shadow renderer's triangle record.
struct CTriangleRecord {
    CTriangleCorner corners[3];
    std::uint32_t selector = 0;          // non-zero: draw with DrawTriangleRecordAlt
    std::uint8_t* destination = nullptr; // 16-bit 4-4-4-4 pixels
    std::int32_t constant = 512;         // fixed by the shadow renderer
    std::int32_t pitch = 128;            // bytes per destination row
    std::int32_t width = 64;             // destination size in pixels
    std::int32_t height = 64;
    // Transparency of the caster's texture for DrawTriangleRecordAlt: 8-bit
    // values, a pixel casts shadow where the sampled value is 128 or more.
    const std::uint8_t* alphaMap = nullptr;
    std::int32_t alphaMapWidth = 0;
    std::int32_t alphaMapHeight = 0;
};

// The shadow pixel written by the rasterisers: black, opaque (4-4-4-4).
constexpr std::uint16_t kShadowPixel = 0xF000;

class IGraphicsProcessor {
public:
    virtual ~IGraphicsProcessor() = default;

    // Masks are used by ConvertPixels in mode kConvertByMasks.
    virtual void SetPixelConversion(int mode, std::uint32_t alphaMask, std::uint32_t redMask,
                                    std::uint32_t greenMask, std::uint32_t blueMask) = 0;
    // count 32-bit pixels (0xAARRGGBB) to 16-bit pixels of the mode's layout.
    virtual void ConvertPixels(std::uint16_t* destination, const std::uint32_t* source, int mode,
                               int count) = 0;
    // Unpacks a picture's data ("PNT2" plain, "PNT3" run-length coded) into
    // pixelCount 32-bit pixels. Reads at most sourceSize bytes; false when the
    // data are short or malformed (the pixels not decoded are zero).
    virtual bool UnpackImage(std::uint32_t* destination, const std::uint8_t* source, std::size_t sourceSize,
                             int pixelCount, bool packed) = 0;
    // The next mip level of a square 32-bit image of side 2 * halfWidth.
    virtual void HalveImage(std::uint32_t* destination, const std::uint32_t* source, int halfWidth) = 0;
    // The same for an image of 2 * halfWidth by 2 * halfHeight.
    virtual void HalveImageRect(std::uint32_t* destination, const std::uint32_t* source, int halfWidth,
                                int halfHeight) = 0;
    virtual void DrawTriangleRecord(const CTriangleRecord& record) = 0;
    virtual void DrawTriangleRecordAlt(const CTriangleRecord& record) = 0;
    // Decodes a DXT level into 16-bit pixels, rows destinationPitch bytes apart
    // (0: width * 2). Every pixel is written: bytes beyond sourceSize read as
    // zero. False when the source is shorter than the level's stored size
    // (DxtLevelRuleBytes), which for levels below 4 x 4 is less than a block.
    virtual bool UnpackLevel(void* destination, const std::uint8_t* source, std::size_t sourceSize, int mode,
                             int width, int height, std::int64_t destinationPitch = 0) = 0;
    // Softening of a finished 4-4-4-4 shadow picture: horizontal, then vertical.
    virtual void FilterImagePass1(std::uint16_t* memory, int width, int height) = 0;
    virtual void FilterImagePass2(std::uint16_t* memory, int width, int height) = 0;
};

IGraphicsProcessor* GetGraphicsProcessor();

// Bytes of one DXT level of the given size (whole 4 x 4 blocks).
std::size_t DxtLevelBytes(int mode, int width, int height);
// Bytes a DXT level takes in a texture file: width * height * 4 (DXT1) or 8
// (DXT2, DXT3) bits per pixel / 8, without rounding up to whole blocks.
std::uint64_t DxtLevelRuleBytes(int mode, int width, int height);
