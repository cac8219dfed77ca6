/*
 * Turns an .mmp picture from the texture packs into a square 16-bit texture. LoadPictureTexture
 * creates the texture, opens the entry, locks the surface and hands a view of it to
 * FillPictureTexture, which either paints the picture or whitens the square. The pixels are
 * written between Lock and Unlock, and the entry stays open until then, since painting reads
 * straight from it.
 */
#include "ui/ingame/items/picture_texture.h"

#include <algorithm>
#include <ostream>

#include "foundation/string_helpers.h"
#include "render/graphics_processor.h"
#include "render/mmp_format.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "services/log_channels.h"
#include "ui/paint_picture.h"

namespace {

void FillWhite(const platform::PixelView& view) {
    for (int y = 0; y < kPictureTextureSide; ++y)
        for (int x = 0; x < kPictureTextureSide; ++x)
            view.Set(x, y, 0xFFFF);
}

} // namespace

PictureFill FillPictureTexture(const platform::PixelView& view, const std::uint8_t* entry,
                               std::size_t entrySize, IGraphicsProcessor& processor) {
    if (!view.memory || view.format.bitCount != 16 || view.width < kPictureTextureSide ||
        view.height < kPictureTextureSide)
        return PictureFill::kRefused;
    if (!entry) {
        FillWhite(view);
        return PictureFill::kMissing;
    }
    if (entrySize < kMmpHeaderSize) {
        FillWhite(view);
        return PictureFill::kRefused;
    }
    const MmpHeader header = ReadMmpHeader(entry);
    // Checked before the casts to int and before painting: with a height above 256 the top row
    // worked out below would be negative.
    if (header.width == 0 || header.height == 0 || header.width > kPictureTextureSide ||
        header.height > kPictureTextureSide) {
        FillWhite(view);
        return PictureFill::kRefused;
    }
    const int w = static_cast<int>(header.width);
    const int h = static_cast<int>(header.height);
    // The picture keeps its own size. A height of 48 puts its first row at 256 - 48 = 208, so its
    // last row lands on row 255, the bottom of the texture.
    PaintPictureInto(view, entry, entrySize, w, h, w, h, 0, kPictureTextureSide - h, processor);
    return PictureFill::kCopied;
}

CTexture* LoadPictureTexture(CTextureManager& textures, const std::string& name) {
    CTexture* texture =
        textures.CreateTexture(kPictureTextureSide, kPictureTextureSide, CTextureManager::kTypePaint1555);
    if (!texture)
        return nullptr;
    // This is the reference the caller receives; the failure path below gives it back before
    // returning null.
    texture->AddRef();

    const std::uint8_t* entry = nullptr;
    int size = 0;
    if (IsPlainName(name))
        entry = static_cast<const std::uint8_t*>(textures.OpenFile((name + ".mmp").c_str(), &size));
    else
        GraphicsLog << "LoadPictureTexture: \"" << name << "\" is not a plain picture name." << std::endl;

    platform::SurfaceDesc desc;
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    if (!processor || !texture->GetSurface() || !texture->Lock(&desc)) {
        GraphicsLog << "Can't lock surface." << std::endl;
        if (entry)
            textures.CloseFile(entry);
        texture->Release();
        return nullptr;
    }
    platform::PixelView view;
    view.memory = static_cast<std::uint8_t*>(desc.memory);
    view.pitch = desc.pitch;
    view.width = desc.width;
    view.height = desc.height;
    view.format = desc.pixelFormat;
    // A negative size counts as 0, which is below the header size and so ends as a white, refused
    // picture.
    const PictureFill fill =
        FillPictureTexture(view, entry, entry ? static_cast<std::size_t>(std::max(size, 0)) : 0, *processor);
    texture->Unlock();
    if (fill == PictureFill::kRefused)
        GraphicsLog << "LoadPictureTexture: picture \"" << name
                    << ".mmp\" does not fit a 256 x 256 texture or is damaged; shown white." << std::endl;
    if (entry)
        textures.CloseFile(entry);
    textures.FlushResources();
    return texture;
}
