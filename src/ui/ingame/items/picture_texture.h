// Item pictures and hero faces as textures: every picture goes into a
// texture of 256 x 256 pixels of 1:5:5:5, bottom-left aligned, so texture
// coordinates of every picture follow the same pixel / 256 rule.
//
// The ".mmp" picture is data: a picture that is wider or taller than the
// texture, has no pixels, or whose header is cut short is not copied; the
// texture is then white like that of a missing picture, and a line naming
// the picture goes to the graphics log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pixel_surface.h"

class CTexture;
class CTextureManager;
class IGraphicsProcessor;

inline constexpr int kPictureTextureSide = 256;

enum class PictureFill {
    kCopied,  // the picture fills its corner, the rest as it was
    kMissing, // no picture: all white
    kRefused, // a picture that cannot fit or is damaged: all white
};

// Fills a 16-bit view of at least 256 x 256 pixels from the picture entry
// (`entry` null: missing). A view of another depth or size is left alone
// and counts as refused.
PictureFill FillPictureTexture(const platform::PixelView& view, const std::uint8_t* entry,
                               std::size_t entrySize, IGraphicsProcessor& processor);

// A new 256 x 256 texture (type 32) of the picture `name` (".mmp" in the
// texture packs) with one reference for the caller, or null when no texture
// can be made or its surface cannot be locked. A name that is not a plain
// name counts as a missing picture.
CTexture* LoadPictureTexture(CTextureManager& textures, const std::string& name);
