/*
 * Keeps registered textures and a byte-counted list of released ones, fills them from disk files
 * or resource packs, and composes layered textures into files on disk. Lookups search the registry
 * first and then the released list, from which a hit is registered again. SetDevice has to run
 * before textures can be given surfaces, and it also sets the level skip and the cache limit.
 * Composed files are recorded in a ledger file, which Init and Cleanup use to delete them. Nothing
 * about those files is held in memory, so the ledger on disk is the only record.
 */
#include "render/texture_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/error_report.h"
#include "platform/ascii.h"
#include "platform/data_files.h"
#include "platform/raw_file.h"
#include "platform/replace_file.h"
#include "render/graphics_processor.h"

namespace {

// Having any one of these bits set (together 0x38) is enough for UnregisterInstant to keep a
// texture's contents in the released list.
constexpr std::int32_t kCacheableFlags = 0x08 | 0x10 | 0x20;

// Reads a whole disk file; false when it cannot be opened or read.
bool ReadDataFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    CRawFile file;
    if (!file.Open(path.c_str(), CRawFile::Mode::Read))
        return false;
    const std::int64_t length = file.GetLength();
    if (length < 0)
        return false;
    // An empty file is a success with no bytes, and Read is not called for it. A short read gives
    // false but leaves the vector at full length, so callers must not use the bytes then.
    bytes.resize(static_cast<std::size_t>(length));
    return length == 0 || file.Read(bytes.data(), length) == length;
}

// Formats other than the three 16-bit ones give kConvertByMasks, which BuildComposedTexture takes
// as the sign to refuse the request.
int ConversionMode(std::uint32_t format) {
    switch (format) {
    case kMmp565:
        return kConvert565;
    case kMmp1555:
        return kConvert1555;
    case kMmp4444:
        return kConvert4444;
    default:
        return kConvertByMasks;
    }
}

// Writes the low byte first whatever the host's byte order, so 0xF81F becomes the bytes 1F F8.
void AppendWords(std::string& out, const std::uint16_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<char>(words[i] & 0xFF));
        out.push_back(static_cast<char>(words[i] >> 8));
    }
}

} // namespace

CTextureManager::CTextureManager(ITextureSettings* settings) : settings_(settings) {}

CTextureManager::~CTextureManager() {
    Cleanup();
}

// Files listed in the ledger by an earlier run are deleted before any texture can be loaded from
// them. The results of OpenResource are not looked at, so a pack that does not open does not make
// Init fail.
int CTextureManager::Init() {
    if (CResourceManager::Init() == 0)
        return 0;
    DeleteGeneratedTextures();
    const std::string resources = settings_->GetResourcesPath();
    for (const char* pack : {"textures.res", "redress.res", "menus.res"})
        OpenResource((resources + pack).c_str());
    return 1;
}

// Runs from Done and again from the destructor, so it has to be repeatable: each step leaves a
// null pointer, an empty list or a zero count that the next run passes over. The settings object
// is still needed here to find the ledger.
void CTextureManager::Cleanup() {
    // The member is cleared before Release so that nothing reached from that call can find the
    // scratch texture through it. This comes before the released list is emptied, because a
    // release that leads to UnregisterInstant can add to that list.
    if (scratch_) {
        CTexture* scratch = scratch_;
        scratch_ = nullptr;
        scratch->Release();
    }
    for (CTexture* texture : released_) {
        texture->Done();
        delete texture;
    }
    released_.clear();
    cachedBytes_ = 0;
    DeleteGeneratedTextures();
    SetDevice(nullptr);
}

void CTextureManager::Done() {
    Cleanup();
    CResourceManager::Done();
}

// Every type code gives a CTexture. The static casts in NewTexture, FindIn and ReloadAll depend on
// this, so a different class must not be returned here.
CBaseObject* CTextureManager::CreateInstant(int /*type*/) {
    return new CTexture();
}

CBaseObject* CTextureManager::RegisterInstant(int type, int key) {
    CBaseObject* object = CResourceManager::RegisterInstant(type, key);
    if (!object)
        return nullptr;
    // Each new texture gets exactly one usage flag. Types without a case of their own, such as
    // kTypeDynamic, get the opaque hint, which is why CreateDynamicTexture and GetScratchTexture
    // clear it again.
    std::int32_t usage = CTexture::kFlagOpaqueHint;
    if (type == kTypeStatic)
        usage = CTexture::kFlagStatic;
    else if (type == kTypeDynamicHint)
        usage = CTexture::kFlagDynamic;
    else if (type == kTypeDynamicTexture)
        usage = CTexture::kFlagDynamicTexture;
    object->SetFlags(object->GetFlags() | usage);
    return object;
}

// An object that still has references is left alone. To be cached, a texture must be owned by this
// manager and be the very object registered under its key; one that merely carries the same key
// does not qualify. The cache limit is not applied here: the list may grow past it until TrimCache
// runs.
void CTextureManager::UnregisterInstant(CBaseObject* object) {
    if (!object || object->GetRefCount() != 0)
        return;
    auto* texture = dynamic_cast<CTexture*>(object);
    if (texture && object->GetOwner() == this && FindInstant(object->GetKey()) == object &&
        (object->GetFlags() & kCacheableFlags)) {
        // The data move into a cached texture of their own; the emptied object
        // leaves through the base as any other.
        auto* kept = new CTexture();
        kept->TakeContentsOf(*texture);
        kept->SetSurfacePriority(CTexture::kPriorityCached);
        released_.push_back(kept);
        cachedBytes_ += kept->GetByteSize();
    }
    CResourceManager::UnregisterInstant(object);
}

int CTextureManager::GetMipmapping() const {
    return settings_->GetMipmapping();
}

// Installs this manager as the texture service along with the device. On removal the service is
// cleared only if it is still this manager, so one installed by another object stays. Without a
// device the rules fall back to small textures and a skip of two levels, while the cache limit
// keeps its last value.
void CTextureManager::SetDevice(ITextureDevice* device) {
    device_ = device;
    if (device)
        SetTextureService(this);
    else if (GetTextureService() == this)
        SetTextureService(nullptr);
    if (!device) {
        smallTextures_ = 1;
        levelSkip_ = 2;
        return;
    }
    const int quality = settings_->GetTextureQuality();
    // Qualities 0 to 2 are used as the number of levels to skip; anything else, including -1,
    // becomes 3.
    levelSkip_ = static_cast<std::uint16_t>(quality >= 0 && quality <= 2 ? quality : 3);
    int maxWidth = 0, maxHeight = 0;
    const DisplayResult r = device->GetMaxTextureSize(&maxWidth, &maxHeight);
    if (IsFailure(r))
        ReportDirectXError(r, "Can't get device description.\n");
    // Both sides must reach 257 for the device not to count as small: a maximum of 256 x 4096
    // still gives 1.
    smallTextures_ = (maxWidth < 257 || maxHeight < 257) ? 1 : 0;
    // Integer division, so 268435456 bytes of texture memory give a limit of 26843545.
    cacheLimit_ = settings_->GetTextureMemory() / 10;
}

// ---- finding ----

CTexture* CTextureManager::GetTextureByName(const std::string& name) {
    // Unlike GetAndLoadTexture, this loads a texture that was found but has no data yet. It never
    // creates one, so an unknown name gives null.
    CTexture* texture = FindTextureByName(name);
    if (texture && !texture->IsLoaded())
        LoadTexture(texture);
    return texture;
}

CTexture* CTextureManager::NewTexture(int type) {
    return static_cast<CTexture*>(RegisterInstant(type, -1));
}

// Finds or creates, but does not load. The result may therefore have no surface, and it is null
// when registration fails.
CTexture* CTextureManager::GetTexture(int type, const std::string& name) {
    CTexture* texture = FindTexture(type, name);
    if (!texture)
        texture = NewTexture(type);
    if (texture)
        texture->SetName(name);
    return texture;
}

CTexture* CTextureManager::GetAndLoadTexture(int type, const std::string& name) {
    // A texture with this name is returned whatever its type and whether or not it is loaded; the
    // type matters only when a new one has to be made.
    if (CTexture* found = FindTextureByName(name))
        return found;
    CTexture* texture = GetTexture(type, name);
    if (texture)
        LoadTexture(texture);
    return texture;
}

// With byType false the type argument is ignored, which is why FindTextureByName can pass 0. A hit
// in the released list changes state: the texture moves back into the registry, so a lookup is not
// a read-only call.
CTexture* CTextureManager::FindIn(int type, const std::string& name, bool byType) {
    {
        // The iterator lives in its own block so that it is gone before TakeBack registers an
        // object and changes the set it was walking.
        CInstantIterator it;
        for (CBaseObject* object = it.First(this); object; object = it.Next()) {
            auto* texture = static_cast<CTexture*>(object);
            if ((!byType || texture->GetType() == type) && texture->GetNameString() == name)
                return texture;
        }
    }
    for (auto at = released_.begin(); at != released_.end(); ++at)
        if ((!byType || (*at)->GetType() == type) && (*at)->GetNameString() == name)
            return TakeBack(at);
    return nullptr;
}

CTexture* CTextureManager::FindTexture(int type, const std::string& name) {
    return FindIn(type, name, true);
}

CTexture* CTextureManager::FindTextureByName(const std::string& name) {
    return FindIn(0, name, false);
}

// Subtracts the texture's size at the moment it leaves the list, matching what UnregisterInstant
// added. The iterator is invalid after the erase, so the pointer is copied out first and FindIn
// returns at once instead of going on with its loop.
CTexture* CTextureManager::TakeBack(std::list<CTexture*>::iterator at) {
    CTexture* texture = *at;
    released_.erase(at);
    cachedBytes_ -= texture->GetByteSize();
    RegisterInstantObject(texture);
    texture->SetSurfacePriority(CTexture::kPriorityLive);
    return texture;
}

// ---- the cache ----

void CTextureManager::TrimCache() {
    // UnregisterInstant appends, so the front is the texture released longest ago. With a limit of
    // 100 and sizes 60, 50 and 30, only the 60 goes, since 80 fits. The test for a positive count
    // has to come before the cast, as a negative count would turn into a huge unsigned number and
    // empty the list.
    while (cachedBytes_ > 0 && static_cast<std::uint64_t>(cachedBytes_) > cacheLimit_ && !released_.empty()) {
        CTexture* oldest = released_.front();
        released_.pop_front();
        cachedBytes_ -= oldest->GetByteSize();
        delete oldest;
    }
}

void CTextureManager::ClearCache() {
    for (CTexture* texture : released_)
        delete texture;
    released_.clear();
    cachedBytes_ = 0;
}

// ---- loading ----

std::uint32_t CTextureManager::BitmapFormatForType(int type) {
    // A bitmap override takes its format from the texture type, whereas a ".mmp" image is matched
    // by its own header. The 1555 types get one bit of alpha, the 4444 types four, and the rest
    // none.
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
        return kMmp1555;
    case 6:
    case 13:
        return kMmp4444;
    default:
        return kMmp565;
    }
}

std::string CTextureManager::GeneratedPath(const std::string& name) const {
    return settings_->GetWorkPath() + "textures\\" + name + ".mmp";
}

// Gives -1 only when the file cannot be opened or read, 0 when its contents are refused, and
// otherwise the result of Upload. Callers test the sign to tell a missing file from one that was
// there. An empty file counts as read and goes on to the image check.
int CTextureManager::UploadFileImage(CTexture* texture, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFile(path, bytes))
        return -1;
    MmpHeader header;
    std::string reason;
    if (!CheckMmpImage(bytes.data(), bytes.size(), &header, &reason)) {
        DebugTrace("CTextureManager::LoadTexture.\n File \"%s\" refused: %s.\n", path.c_str(),
                   reason.c_str());
        return 0;
    }
    platform::SurfacePixelFormat format;
    if (!device_ || !device_->MatchTextureFormat(header, &format))
        ReportError("CTextureManager::LoadTexture.\n Can't find texture format for texture \"%s\".\n",
                    texture->GetName());
    texture->SetPixelFormat(format);
    // At least the smallest level is uploaded even if the skip asks for more: a skip of 3 on an
    // image with 2 levels starts at level 1, and a single-level image starts at 0.
    const int first = std::min<std::int64_t>(levelSkip_, std::int64_t(header.levelCount) - 1);
    return texture->Upload(device_, bytes.data(), bytes.size(), first);
}

// The first source that exists decides, even if its data are then refused: a damaged pack entry
// returns 0 and the generated file is not tried. When no source exists the call only traces and
// returns 1, so a result of 1 does not prove that the texture has data; IsLoaded tells that.
int CTextureManager::LoadTexture(CTexture* texture) {
    if (!texture) {
        DebugTrace("CTextureManager::LoadTexture.\n Can't load texture to NULL pointer.\n");
        return 0;
    }
    if (texture->IsLoaded()) {
        DebugTrace("Load already loaded texture \"%s\".\n", texture->GetName());
        return 1;
    }
    const std::string& name = texture->GetNameString();
    // A name that is not plain is never made part of a disk path. The pack lookup below still runs
    // with it.
    const bool plain = IsPlainName(name);
    if (!plain)
        DebugTrace(
            "CTextureManager::LoadTexture.\n Texture name \"%s\" is not a plain name; no file is read.\n",
            name.c_str());

    // A bitmap in the work folder overrides everything.
    if (plain) {
        const std::string bitmap = settings_->GetWorkPath() + "textures\\" + name + ".bmp";
        if (DataFileExists(bitmap)) {
            const std::uint32_t code = BitmapFormatForType(texture->GetType());
            platform::SurfacePixelFormat format;
            if (!device_ || !device_->FindTextureFormat(code, &format))
                ReportError(
                    "CTextureManager::LoadTexture.\n Can't find desired texture format %d for texture "
                    "\"%s\".\n",
                    static_cast<int>(code), name.c_str());
            texture->SetPixelFormat(format);
            return texture->Load(device_, bitmap) ? 1 : 0;
        }
    }

    // From here on the entry is open, and each way out has to pass through CloseFile.
    int size = 0;
    const std::string entry = name + ".mmp";
    if (const void* data = OpenFile(entry.c_str(), &size)) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const std::uint64_t length = size > 0 ? std::uint64_t(size) : 0;
        MmpHeader header;
        std::string reason;
        if (!CheckMmpImage(bytes, length, &header, &reason)) {
            DebugTrace("CTextureManager::LoadTexture.\n Entry \"%s\" refused: %s.\n", entry.c_str(),
                       reason.c_str());
            CloseFile(data);
            return 0;
        }
        platform::SurfacePixelFormat format;
        bool found = device_ && device_->MatchTextureFormat(header, &format);
        // A 32-bit pack image may fall back to the 4-4-4-4 format when the device has no match for
        // it. Files on disk, loaded through UploadFileImage, have no such fallback.
        if (!found && device_ && header.format == kMmp8888)
            found = device_->FindTextureFormat(kMmp4444, &format);
        if (!found) {
            // Closed before the error is reported, so the entry is not left open if ReportError
            // does not return.
            CloseFile(data);
            ReportError("CTextureManager::LoadTexture.\n Can't find texture format for texture \"%s\".\n",
                        name.c_str());
        }
        texture->SetPixelFormat(format);
        const int first = std::min<std::int64_t>(levelSkip_, std::int64_t(header.levelCount) - 1);
        const int result = texture->Upload(device_, bytes, length, first);
        // Upload reads straight from the entry's data, so the entry can be closed only after it.
        CloseFile(data);
        return result;
    }

    if (plain) {
        const int result = UploadFileImage(texture, GeneratedPath(name));
        if (result >= 0)
            return 1;
    }
    DebugTrace("CTextureManager::LoadTexture.\n Can't find texture \"%s\"\n", name.c_str());
    return 1;
}

// The folder is joined to the name as it stands, so it must end with a separator. Only this folder
// is searched: neither the packs nor the bitmap override take part. A missing file is traced and
// still gives 1.
int CTextureManager::LoadTextureFromDir(CTexture* texture, const std::string& folder) {
    if (!texture) {
        DebugTrace("CTextureManager::LoadTexture.\n Can't load texture to NULL pointer.\n");
        return 0;
    }
    if (texture->IsLoaded()) {
        DebugTrace("Load already loaded texture \"%s\".\n", texture->GetName());
        return 1;
    }
    const std::string& name = texture->GetNameString();
    if (!IsPlainName(name) || UploadFileImage(texture, folder + name + ".mmp") < 0)
        DebugTrace("CTextureManager::LoadTexture.\n Can't find texture \"%s\" in directory \"%s\"\n",
                   name.c_str(), folder.c_str());
    return 1;
}

// Covers the released textures as well, because a lookup may return any of them to use without
// loading it again.
bool CTextureManager::ReloadAll() {
    bool all = true;
    CInstantIterator it;
    for (CBaseObject* object = it.First(this); object; object = it.Next()) {
        auto* texture = static_cast<CTexture*>(object);
        // LoadTexture returns early for a loaded texture, so the flag must be cleared first or
        // nothing would be uploaded.
        texture->SetFlags(texture->GetFlags() & ~CTexture::kFlagLoaded);
        // The load stands on the left of the && so that it still runs for the remaining textures
        // after one has failed.
        all = (LoadTexture(texture) != 0) && all;
    }
    for (CTexture* texture : released_) {
        // The cache's byte count follows the new upload.
        cachedBytes_ -= texture->GetByteSize();
        texture->SetFlags(texture->GetFlags() & ~CTexture::kFlagLoaded);
        all = (LoadTexture(texture) != 0) && all;
        cachedBytes_ += texture->GetByteSize();
    }
    return all;
}

// ---- extra blocks and compositions ----

bool CTextureManager::ReadFileExtra(const std::string& path, std::vector<std::uint8_t>& extra) {
    // True means that the file exists and could be opened, not that a block was found.
    // BuildComposedTexture needs that difference, since a file with an unreadable description
    // still occupies its name. If the open fails, the vector is left as it was.
    CRawFile file;
    if (!file.Open(path.c_str(), CRawFile::Mode::Read))
        return false;
    std::uint8_t raw[kMmpHeaderSize];
    extra.clear();
    if (file.Read(raw, kMmpHeaderSize) != static_cast<std::int64_t>(kMmpHeaderSize))
        return true; // opened, but holds no description
    const MmpHeader header = ReadMmpHeader(raw);
    const std::int64_t length = file.GetLength();
    // The block cannot be longer than the file behind the header.
    if (std::int64_t(header.extraSize) > length - std::int64_t(kMmpHeaderSize))
        return true;
    extra.resize(header.extraSize);
    if (header.extraSize && file.Read(extra.data(), header.extraSize) != std::int64_t(header.extraSize))
        extra.clear();
    return true;
}

bool CTextureManager::ReadExtraBlock(const std::string& name, CAlignedByteArray& array) {
    // The generated file is asked before the packs, the reverse of the order in LoadTexture. If it
    // opens, it settles the answer, even when its block comes back empty.
    if (IsPlainName(name)) {
        std::vector<std::uint8_t> extra;
        if (ReadFileExtra(GeneratedPath(name), extra)) {
            array.Assign(extra.data(), static_cast<int>(extra.size()));
            return true;
        }
    }
    int size = 0;
    const std::string entry = name + ".mmp";
    const void* data = OpenFile(entry.c_str(), &size);
    if (!data) {
        array.Free();
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint64_t length = size > 0 ? std::uint64_t(size) : 0;
    // The length is tested first because reading the header needs that many bytes. The sum is made
    // in 64 bits, so an extraSize near 0xFFFFFFFF cannot wrap round to a small number and pass.
    if (length < kMmpHeaderSize || kMmpHeaderSize + std::uint64_t(ReadMmpHeader(bytes).extraSize) > length) {
        DebugTrace("CTextureManager::ReadExtraBlock.\n Entry \"%s\" is damaged.\n", entry.c_str());
        array.Free();
        CloseFile(data);
        return false;
    }
    array.Assign(bytes + kMmpHeaderSize, static_cast<int>(ReadMmpHeader(bytes).extraSize));
    CloseFile(data);
    return true;
}

IGraphicsProcessor* CTextureManager::Processor() const {
    // The device's own processor is preferred; the shared one serves when there is no device or
    // the device has none, so composing works without a device.
    IGraphicsProcessor* processor = device_ ? device_->GetGraphicsProcessor() : nullptr;
    return processor ? processor : GetGraphicsProcessor();
}

// The buffer must hold side x side pixels and be filled beforehand, as layers are unpacked into it
// one after another in list order. A missing or wrongly sized layer is skipped and not counted:
// three names with one missing give 2. A layer that is cut short still counts. The caller treats
// only 0 as failure.
int CTextureManager::ComposeLayers(std::uint32_t* buffer, const std::vector<std::string>& layerNames,
                                   int side) {
    int found = 0;
    for (const std::string& name : layerNames) {
        int size = 0;
        const void* data = OpenFile(name.c_str(), &size);
        if (!data) {
            DebugTrace("Can't find texture \"%s\" for layer composition.\n", name.c_str());
            continue;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const std::uint64_t length = size > 0 ? std::uint64_t(size) : 0;
        MmpHeader header;
        std::string reason;
        if (!CheckMmpImage(bytes, length, &header, &reason) || header.width != std::uint32_t(side) ||
            header.height != std::uint32_t(side)) {
            // Only a layer of exactly side x side pixels can be unpacked into the buffer.
            DebugTrace("Texture \"%s\" dimentions are incorrect.\n", name.c_str());
            CloseFile(data);
            continue;
        }
        // The pixels begin behind the header and the extra block, and the remaining length is
        // passed along as the bound for unpacking.
        const std::uint64_t start = kMmpHeaderSize + std::uint64_t(header.extraSize);
        if (!Processor()->UnpackImage(buffer, bytes + start, static_cast<std::size_t>(length - start),
                                      side * side, header.format == kMmpPnt3))
            DebugTrace("Texture \"%s\" for layer composition is cut short.\n", name.c_str());
        ++found;
        CloseFile(data);
    }
    return found;
}

// Returns 1 when outName names a file with the wanted description, either found or newly written,
// and 0 otherwise. outName may be set even when the result is 0, so the result has to be checked
// first.
int CTextureManager::BuildComposedTexture(std::string& outName, const CCompositionRequest& request,
                                          const std::string& name, const std::string& alternative,
                                          int levelCount, std::uint32_t fillColour, std::uint32_t format,
                                          bool* written) {
    if (written)
        *written = false;
    if (!IsPlainName(name)) {
        DebugTrace("CTextureManager::BuildComposedTexture.\n \"%s\" is not a plain name.\n", name.c_str());
        return 0;
    }
    const std::uint8_t* description = request.description.GetData();
    const std::uint64_t descriptionSize = static_cast<std::uint64_t>(request.description.GetSize());
    auto matches = [&](const std::vector<std::uint8_t>& extra) {
        return extra.size() == descriptionSize &&
               (descriptionSize == 0 || std::memcmp(extra.data(), description, extra.size()) == 0);
    };

    std::string path = GeneratedPath(name);
    outName = name;
    std::vector<std::uint8_t> extra;
    // A file under the main name that holds another description is overwritten, and the
    // alternative is not looked at. If the main file is absent, a matching alternative is used as
    // it is, a differing one is left alone and the main name is written, and an absent one becomes
    // the target. So when neither file exists, the alternative name is the one written.
    if (ReadFileExtra(path, extra)) {
        if (matches(extra))
            return 1;
    } else if (alternative != name && IsPlainName(alternative)) {
        const std::string alternativePath = GeneratedPath(alternative);
        if (ReadFileExtra(alternativePath, extra)) {
            if (matches(extra)) {
                outName = alternative;
                return 1;
            }
        } else {
            outName = alternative;
            path = alternativePath;
        }
    }

    if (request.layerNames.empty()) {
        // Only a file this manager wrote is removed.
        const std::vector<std::string> ledger = ReadLedger();
        // The name leaves the ledger only if the deletion succeeded, so a file that could not be
        // deleted is tried again by DeleteGeneratedTextures.
        if (std::find(ledger.begin(), ledger.end(), outName) != ledger.end() && DeleteDataFile(path) == 0)
            RemoveFromLedger(outName);
        return 0;
    }

    const int side = request.side;
    // The test for a positive side comes before the unsigned cast, which would turn a negative
    // side into a large number. The upper bound also limits the pixel count computed below.
    if (side <= 0 || std::uint32_t(side) > kMmpMaxSide || levelCount < 1) {
        DebugTrace("CTextureManager::BuildComposedTexture.\n Bad size %d or level count %d for \"%s\".\n",
                   side, levelCount, outName.c_str());
        return 0;
    }
    const int mode = ConversionMode(format);
    if (mode == kConvertByMasks) {
        // Compositions are written as 16-bit levels only.
        DebugTrace("CTextureManager::BuildComposedTexture.\n Format 0x%X is not a 16-bit texture format.\n",
                   format);
        return 0;
    }
    MmpHeader header;
    header.width = header.height = std::uint32_t(side);
    ApplyMmpChannelPreset(header, format);
    // Width and height must already be set, since the largest possible level count is worked out
    // from the header.
    header.levelCount = std::min<std::uint32_t>(std::uint32_t(levelCount), MmpMaxLevels(header));
    header.extraSize = static_cast<std::uint32_t>(descriptionSize);

    const std::size_t pixels = std::size_t(side) * std::size_t(side);
    // The deleter frees the aligned block on every return below, including the one taken when no
    // layer was found.
    std::unique_ptr<std::uint32_t, void (*)(void*)> buffer(
        static_cast<std::uint32_t*>(AllocAligned(pixels * sizeof(std::uint32_t))), FreeAligned);
    // Pixels that no layer touches keep this colour in the finished texture.
    std::fill(buffer.get(), buffer.get() + pixels, fillColour);
    if (ComposeLayers(buffer.get(), request.layerNames, side) == 0)
        return 0;

    // The file is the header, the description, then the levels from largest to smallest.
    // ReadFileExtra expects the description directly behind the header, so this order is what lets
    // a later request recognise the file.
    std::string contents(kMmpHeaderSize, '\0');
    WriteMmpHeader(header, reinterpret_cast<std::uint8_t*>(contents.data()));
    contents.append(reinterpret_cast<const char*>(description), static_cast<std::size_t>(descriptionSize));
    IGraphicsProcessor* processor = Processor();
    // Sized for the full image and reused for each smaller level, which always fits.
    std::vector<std::uint16_t> converted(pixels);
    processor->ConvertPixels(converted.data(), buffer.get(), mode, static_cast<int>(pixels));
    AppendWords(contents, converted.data(), pixels);
    // Each level is halved from the 32-bit pixels of the level before it, not from the 16-bit
    // result, so conversion losses do not add up. A side of 256 with three levels gives 256, 128
    // and 64.
    std::vector<std::uint32_t> previous(buffer.get(), buffer.get() + pixels);
    int width = side, height = side;
    for (std::uint32_t level = 1; level < header.levelCount; ++level) {
        width >>= 1;
        height /= 2;
        std::vector<std::uint32_t> next(std::size_t(width) * std::size_t(height));
        processor->HalveImage(next.data(), previous.data(), width);
        processor->ConvertPixels(converted.data(), next.data(), mode, width * height);
        AppendWords(contents, converted.data(), std::size_t(width) * std::size_t(height));
        previous.swap(next);
    }

    MakeDataFolder(settings_->GetWorkPath() + "textures");
    std::string error;
    if (!ReplaceFileContents(ResolveHostPath(path), contents, &error))
        ReportError("Can't open file \"%s\" to write result texture.\n", path.c_str());
    // This entry is what later allows the file to be deleted, both by DeleteGeneratedTextures and
    // by a request without layers.
    AddToLedger(outName);
    if (written)
        *written = true;
    return 1;
}

// ---- generated files ----

std::string CTextureManager::LedgerPath() const {
    return settings_->GetWorkPath() + "textures\\" + kLedgerName;
}

// A ledger that is missing or cannot be read gives an empty list. Lines that are not plain names
// are dropped, because each name is turned into a path for deletion; repeated names are kept once.
std::vector<std::string> CTextureManager::ReadLedger() const {
    std::vector<std::string> names;
    std::string text;
    if (!ReadWholeFile(ResolveHostPath(LedgerPath()), text))
        return names;
    for (const std::string& line : SplitTextLines(text))
        if (IsPlainName(line) && std::find(names.begin(), names.end(), line) == names.end())
            names.push_back(line);
    return names;
}

bool CTextureManager::WriteLedger(const std::vector<std::string>& names) const {
    // An empty list is stored as no file at all. Deleting may report an error simply because there
    // was no ledger, so its absence counts as success too.
    if (names.empty())
        return DeleteDataFile(LedgerPath()) == 0 || !DataFileExists(LedgerPath());
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    MakeDataFolder(settings_->GetWorkPath() + "textures");
    return ReplaceFileContents(ResolveHostPath(LedgerPath()), text);
}

// Reads, changes and rewrites the whole file. A name already listed causes no write, so composing
// over the same file again leaves the ledger alone.
void CTextureManager::AddToLedger(const std::string& name) {
    std::vector<std::string> names = ReadLedger();
    if (std::find(names.begin(), names.end(), name) != names.end())
        return;
    names.push_back(name);
    if (!WriteLedger(names))
        DebugTrace("CTextureManager.\n Can't record generated texture \"%s\".\n", name.c_str());
}

void CTextureManager::RemoveFromLedger(const std::string& name) {
    std::vector<std::string> names = ReadLedger();
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    WriteLedger(names);
}

void CTextureManager::DeleteGeneratedTextures() {
    if (!settings_)
        return;
    std::vector<std::string> kept;
    for (const std::string& name : ReadLedger()) {
        const std::string path = GeneratedPath(name);
        const int error = DeleteDataFile(path);
        // A file that is already gone counts as deleted. With names a and b, where a is deleted
        // and b is refused, the new ledger holds only b, which is tried again at the next Init or
        // Cleanup.
        if (error != 0 && error != ENOENT) {
            DebugTrace("Can't delete file \"%s\" due to %d.\n", path.c_str(), error);
            kept.push_back(name);
        }
    }
    WriteLedger(kept);
}

// ---- created textures ----

void CTextureManager::ReleaseUnused(CTexture* texture) {
    // Registered and never referenced: hand it straight back.
    UnregisterInstant(texture);
}

// Only the three paint types choose a pixel format; for others the code stays 0 and none is set on
// the texture. Without a device, or if the surface cannot be made, the fresh texture is
// unregistered and the result is null.
CTexture* CTextureManager::CreateTexture(int width, int height, int type) {
    CTexture* texture = NewTexture(type);
    if (!texture)
        return nullptr;
    texture->SetSize(width, height);
    std::uint32_t code = 0;
    if (type == kTypePaint565)
        code = kMmp565;
    else if (type == kTypePaint1555)
        code = kMmp1555;
    else if (type == kTypePaint4444)
        code = kMmp4444;
    MmpHeader header;
    header.width = static_cast<std::uint32_t>(std::max(width, 0));
    header.height = static_cast<std::uint32_t>(std::max(height, 0));
    header.levelCount = 1;
    ApplyMmpChannelPreset(header, code);
    if (code != 0) {
        platform::SurfacePixelFormat format;
        if (!device_ || !device_->FindTextureFormat(code, &format))
            ReportError("Can't find texture format %d.\n", type);
        texture->SetPixelFormat(format);
    }
    if (!device_ || texture->CreateSurface(device_, header) == 0) {
        ReleaseUnused(texture);
        return nullptr;
    }
    return texture;
}

CTexture* CTextureManager::NewPaintTexture(std::int32_t clearFlags, std::int32_t setFlags) {
    CTexture* texture = NewTexture(kTypeDynamic);
    if (!texture)
        return nullptr;
    texture->SetSize(64, 64);
    platform::SurfacePixelFormat format;
    if (!device_ || !device_->FindTextureFormat(kMmp4444, &format))
        ReportError("Can't find texture format %d.\n", kTypePaint4444);
    texture->SetPixelFormat(format);
    MmpHeader header;
    header.width = header.height = 64;
    header.levelCount = 1;
    ApplyMmpChannelPreset(header, kMmp4444);
    // Bits are cleared before others are set, so a bit in both masks ends up set: flags 5, clear 3
    // and set 2 give 6. The flags are in place before CreateSurface receives the texture.
    texture->SetFlags((texture->GetFlags() & ~clearFlags) | setFlags);
    if (texture->CreateSurface(device_, header) == 0) {
        ReleaseUnused(texture);
        return nullptr;
    }
    return texture;
}

CTexture* CTextureManager::CreateDynamicTexture() {
    return NewPaintTexture(CTexture::kFlagOpaqueHint | CTexture::kFlagStatic | CTexture::kFlagDynamic,
                           CTexture::kFlagDynamicTexture);
}

// One texture is made on the first call and shared by all callers, so each may find what the
// previous one left in it. It is returned without an added reference. A failed creation is not
// remembered, and the next call tries again.
CTexture* CTextureManager::GetScratchTexture() {
    if (scratch_)
        return scratch_;
    CTexture* texture = NewPaintTexture(CTexture::kFlagOpaqueHint | CTexture::kFlagStatic |
                                            CTexture::kFlagDynamic | CTexture::kFlagDynamicTexture,
                                        CTexture::kFlagSystemMemory);
    if (!texture)
        return nullptr;
    // This reference belongs to the manager and keeps the texture alive between uses; Cleanup
    // gives it back.
    texture->AddRef();
    scratch_ = texture;
    return texture;
}
