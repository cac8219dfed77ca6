/*
 * Runs CTextureManager on pack files and loose files in a temporary folder, with a fake device
 * that records loads, surface descriptions and processor calls. The fixture collects three packs
 * in memory; Start writes them, creates the manager and gives it the device, so a test adds its
 * pack entries before that call. One group of tests follows a texture from lookup by type and name
 * through loading to the cache or pool it enters on release. Another follows composed textures
 * from their layers to a generated file, its reuse by description and its deletion through the
 * ledger.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/settings.h"
#include "display_env.h"
#include "foundation/error_report.h"
#include "platform/settings_store.h"
#include "render/texture_manager.h"
#include "test_support.h"
#include "texture_fakes.h"
#include "writers/bmp_writer.h"
#include "writers/mmp_writer.h"
#include "writers/picture_writer.h"
#include "writers/res_writer.h"
#include "writers/sample_textures.h"

namespace {

using texturetest::FakeTextureDevice;
using texturetest::FakeTextureSettings;

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new HeadlessDisplayEnvironment);

// Builds a 5-6-5 image whose levels are filled with one byte value. The fill tells which pack a
// texture came from, and the side tells which file. Side 16 with two levels gives 512 + 128 = 640
// bytes of pixels.
std::vector<std::uint8_t> Image565(std::uint32_t side, int levels, std::uint8_t fill,
                                   std::vector<std::uint8_t> extra = {}) {
    writers::MmpFile f;
    f.width = f.height = side;
    f.format = writers::kMmpFormat565;
    f.extra = std::move(extra);
    for (int k = 0; k < levels; ++k)
        f.levels.push_back(std::vector<std::uint8_t>(std::size_t(side >> k) * (side >> k) * 2, fill));
    return writers::BuildMmp(f);
}

// Builds a one-level picture in a single 32-bit colour, to serve as a layer for composition. The
// flag selects the encoding, so both encodings can be mixed in one request.
std::vector<std::uint8_t> Layer(std::uint32_t side, std::uint32_t colour, bool packed) {
    writers::MmpFile f;
    f.width = f.height = side;
    f.format = packed ? writers::kMmpFormatPnt3 : writers::kMmpFormatPnt2;
    f.levelCount = 1;
    const std::vector<std::uint32_t> pixels(std::size_t(side) * side, colour);
    f.levels = {packed ? writers::EncodePnt3(pixels) : writers::EncodePnt2(pixels)};
    return writers::BuildMmp(f);
}

// Builds a grey bitmap with every byte 0x7F. Rows take the stride of the format, which BMP rounds
// up to a multiple of four bytes, so the size is not simply w * 3 * h.
std::vector<std::uint8_t> Bitmap24(int w, int h) {
    writers::BmpImage b;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = 24;
    b.rows.assign(std::size_t(writers::BmpStride(w, 24)) * h, 0x7F);
    return writers::BuildBmp(b);
}

// Owns the folders, packs, settings and device that a manager needs. SetUp only prepares them; the
// manager exists from Start on, which leaves a test room to change packs and settings first.
class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(device.display, nullptr);
        // Turns a fatal report into an exception that a test can expect. The handler before it is
        // kept, because it is global and TearDown has to put it back.
        previous = SetFatalHandler(ThrowingFatalHandler);
        root = dir.path().string();
        std::filesystem::create_directories(root + "/work/textures");
        std::filesystem::create_directories(root + "/res");
        // The settings end their paths in a backslash while the tests use forward slashes, and
        // both have to lead to the same folder.
        settings.workPath = root + "/work\\";
        settings.resourcesPath = root + "/res\\";
        // The only pack texture here with two levels; the level skip, mipmapping and cache tests
        // depend on its 16 and 8 pixel sides.
        texturesPack.Add("stone.mmp", Image565(16, 2, 0x11));
        texturesPack.Add("grass.mmp", Image565(8, 1, 0x22));
        texturesPack.Add("layer_a.mmp", Layer(16, 0xFF102030, false));
        texturesPack.Add("layer_b.mmp", Layer(16, 0xFF405060, true));
        texturesPack.Add("layer_small.mmp", Layer(8, 0xFF000000, false));
        // The same name as in the textures pack but another fill, so the byte read back shows
        // which pack was searched first.
        redressPack.Add("grass.mmp", Image565(8, 1, 0x33));
        redressPack.Add("cloak.mmp", Image565(4, 1, 0x44));
        menusPack.Add("button.mmp", Image565(4, 1, 0x55));
    }
    void TearDown() override {
        // Destroys the manager while the throwing handler is still installed and the folder still
        // exists.
        manager.reset();
        SetFatalHandler(previous);
    }

    // The packs go to disk before Create, and entries added to a writer after this call do not
    // reach the manager. A failed ASSERT leaves this helper only, not the test that called it.
    void Start() {
        texturesPack.WriteFile(root + "/res/textures.res");
        redressPack.WriteFile(root + "/res/redress.res");
        menusPack.WriteFile(root + "/res/menus.res");
        manager = std::make_unique<CTextureManager>(&settings);
        ASSERT_EQ(manager->Create(nullptr), 1);
        manager->SetDevice(&device);
    }

    std::string Work(const std::string& name) const { return root + "/work/textures/" + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Work(name)); }

    // Declared first and therefore destroyed last, after the members that work in the folder.
    testsupport::TempDir dir;
    std::string root;
    FakeTextureDevice device;
    FakeTextureSettings settings;
    reswriter::ResPackWriter texturesPack, redressPack, menusPack;
    // Declared after the device and the settings, to which it is given pointers, so that they
    // outlive it.
    std::unique_ptr<CTextureManager> manager;
    FatalHandler previous = nullptr;
};

// Sets the manager up without Start, since Start would write the fixture's own textures and
// redress packs into the folder of the sample packs.
TEST_F(TextureManagerTest, SampleDataTexturesAllLoad) {
    writers::WriteSampleTexturePacks(root + "/res");
    menusPack.WriteFile(root + "/res/menus.res");
    manager = std::make_unique<CTextureManager>(&settings);
    ASSERT_EQ(manager->Create(nullptr), 1);
    manager->SetDevice(&device);
    for (const char* name : {"stone", "fence", "glass", "banner", "grass", "water", "smoke", "stone_moss",
                             "bloodprints", "footprints", "footprints1", "fireprints", "VisionFog", "RainSnow",
                             "sky00", "Sky01"}) {
        CTexture* t = manager->GetAndLoadTexture(5, name);
        EXPECT_TRUE(t->IsLoaded()) << name;
    }
    // Every level of the three block textures is decoded: 64..4 twice, 32..4 once.
    EXPECT_EQ(device.processor.unpackModes.size(), 5u + 5 + 4);
    // Goes on to compose from the sample layers, with a side of 128 in place of the 16 that the
    // fixture's layers have.
    std::string out;
    CCompositionRequest request;
    const std::uint8_t description[] = {1};
    request.description.Assign(description, 1);
    request.layerNames = {"layer_skin.mmp", "layer_cloth.mmp"};
    request.side = 128;
    EXPECT_EQ(manager->BuildComposedTexture(out, request, "prot1p", "prot1p", 3, 0, 0x5551), 1);
    EXPECT_TRUE(manager->GetAndLoadTexture(1, out)->IsLoaded());
}

TEST_F(TextureManagerTest, ServesTexturesByNameToTheDeviceWhileItHasOne) {
    Start();
    EXPECT_EQ(GetTextureService(), manager.get());
    // GetTexture only registers the name. The service call below returns the same object and loads
    // it on the way.
    CTexture* t = manager->GetTexture(5, "stone");
    ASSERT_FALSE(t->IsLoaded());
    EXPECT_EQ(GetTextureService()->GetTextureByName("stone"), t);
    EXPECT_TRUE(t->IsLoaded());
    // The service answers an unknown name with null, whereas GetAndLoadTexture hands back a
    // texture that is not loaded.
    EXPECT_EQ(GetTextureService()->GetTextureByName("unknown"), nullptr);
    // Taking the device away also withdraws the manager as the texture service.
    manager->SetDevice(nullptr);
    EXPECT_EQ(GetTextureService(), nullptr);
}

TEST(GameTextureSettings, TextureMemoryComesFromTheSettingsStore) {
    testsupport::TempDir dir;
    const char* old = std::getenv("MORVAITH_CONFIG_HOME");
    // Copies the value, because the string getenv returned may change once setenv is called.
    const std::string saved = old ? old : "";
    setenv("MORVAITH_CONFIG_HOME", dir.path().c_str(), 1);
    CGameTextureSettings settings;
    // Nothing is stored in the new folder yet, so this is the default of 256 MB.
    EXPECT_EQ(settings.GetTextureMemory(), 256ull * 1024 * 1024);
    const std::string section = std::string(kSettingsKeyPath) + "\\General Settings";
    // The setting counts megabytes and the result bytes: 512 becomes 512 * 1024 * 1024.
    ASSERT_TRUE(SettingsStore().Set(section, "Texture Memory", SettingValue::DWord(512)));
    EXPECT_EQ(settings.GetTextureMemory(), 512ull * 1024 * 1024);
    // A stored zero counts as no setting and gives the default again.
    ASSERT_TRUE(SettingsStore().Set(section, "Texture Memory", SettingValue::DWord(0)));
    EXPECT_EQ(settings.GetTextureMemory(), 256ull * 1024 * 1024);
    // A variable that was not set before is removed, because setting it to an empty string would
    // leave a different environment for later tests.
    if (old)
        setenv("MORVAITH_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("MORVAITH_CONFIG_HOME");
}

// The level skip follows the quality for 0 to 3, and a value outside that range, such as 7 or -1,
// gives 3.
TEST_F(TextureManagerTest, DeviceSetsLevelSkipSmallFlagAndCacheLimit) {
    Start();
    struct Case {
        int quality, skip;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {-1, 3}};
    for (const Case& c : cases) {
        settings.quality = c.quality;
        // The device is handed over again after each change, which is when the manager takes up
        // the new quality or texture size.
        manager->SetDevice(&device);
        EXPECT_EQ(manager->GetLevelSkip(), c.skip) << c.quality;
    }
    device.maxSide = 256;
    manager->SetDevice(&device);
    EXPECT_TRUE(manager->IsSmallTextureDevice());
    device.maxSide = 2048;
    manager->SetDevice(&device);
    EXPECT_FALSE(manager->IsSmallTextureDevice());
    EXPECT_EQ(manager->GetCacheLimit(), 41943040u); // 400 MB / 10
    // Without a device the manager falls back to fixed answers: the skip is 2 although the quality
    // is still -1, which gave 3 with a device.
    manager->SetDevice(nullptr);
    EXPECT_TRUE(manager->IsSmallTextureDevice());
    EXPECT_EQ(manager->GetLevelSkip(), 2);
}

// A skip of 2 would pass the end of a chain that has levels 0 and 1 only. It stops at the last
// level, so the surface is 8 x 8 and holds 128 bytes.
TEST_F(TextureManagerTest, QualityTwoOnATwoLevelTextureUploadsLevelOne) {
    settings.quality = 2;
    Start();
    CTexture* t = manager->GetAndLoadTexture(5, "stone");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsLoaded());
    EXPECT_EQ(t->GetWidth(), 8);
    EXPECT_EQ(t->GetByteSize(), 8 * 8 * 2);
}

// With mipmapping off the texture keeps its full 16 pixel side. The second level is left out of
// both the surface description and the byte size, which is 512 and not 640.
TEST_F(TextureManagerTest, MipmappingZeroUploadsOneLevel) {
    settings.mipmapping = 0;
    Start();
    CTexture* t = manager->GetAndLoadTexture(5, "stone");
    ASSERT_TRUE(t->IsLoaded());
    EXPECT_EQ(t->GetWidth(), 16);
    EXPECT_EQ(device.descs.back().flags & platform::kDescMipMapCount, 0u);
    EXPECT_EQ(t->GetByteSize(), 16 * 16 * 2);
}

TEST_F(TextureManagerTest, BitmapOverrideWinsAndItsFormatFollowsTheType) {
    Start();
    // A 4 pixel side against the 16 of the pack entry, so the width alone shows which source was
    // used.
    testsupport::WriteBytes(Work("stone.bmp"), Bitmap24(4, 4));
    struct Case {
        int type;
        platform::SurfacePixelFormat format;
    } cases[] = {{6, platform::Format4444()},
                 {13, platform::Format4444()},
                 {1, platform::Format1555()},
                 {8, platform::Format1555()},
                 {20, platform::Format565()}};
    for (const Case& c : cases) {
        CTexture* t = manager->GetTexture(c.type, "stone");
        // Gives the texture a reference, so that the Release below is the one that ends its use.
        t->AddRef();
        ASSERT_EQ(manager->LoadTexture(t), 1);
        EXPECT_TRUE(t->IsLoaded());
        EXPECT_EQ(t->GetWidth(), 4) << "the bitmap, not the 16-pixel pack entry";
        EXPECT_TRUE(t->GetPixelFormat() == c.format) << c.type;
        t->Done(); // drop the data so that the release pools it
        t->Release();
        manager->ClearCache();
    }
}

TEST_F(TextureManagerTest, PackEntryWinsOverGeneratedFileWhichIsTheLastResort) {
    Start();
    // Same name as a pack entry but another side: 16 shows that the pack won. The name pebble is
    // in no pack, so only this folder can supply it.
    testsupport::WriteBytes(Work("stone.mmp"), Image565(4, 1, 0x99));
    testsupport::WriteBytes(Work("pebble.mmp"), Image565(4, 1, 0x98));
    CTexture* stone = manager->GetAndLoadTexture(5, "stone");
    EXPECT_EQ(stone->GetWidth(), 16);
    CTexture* pebble = manager->GetAndLoadTexture(5, "pebble");
    EXPECT_TRUE(pebble->IsLoaded());
    EXPECT_EQ(pebble->GetWidth(), 4);
    CTexture* none = manager->GetAndLoadTexture(5, "nowhere");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->IsLoaded());
    // A texture that no source holds is not an error: LoadTexture returns 1 and the texture stays
    // unloaded. Damaged data return 0 instead.
    EXPECT_EQ(manager->LoadTexture(none), 1);
}

TEST_F(TextureManagerTest, PacksAreSearchedInTheirOrder) {
    Start();
    CTexture* grass = manager->GetAndLoadTexture(5, "grass");
    // The first bytes of the surface give the fill: 0x22 is the grass of the textures pack, and
    // 0x33 would be that of the redress pack.
    EXPECT_EQ(texturetest::LevelBytes(grass->GetSurface(), 0, 2, 1)[0], 0x22);
    CTexture* cloak = manager->GetAndLoadTexture(5, "cloak");
    EXPECT_EQ(texturetest::LevelBytes(cloak->GetSurface(), 0, 2, 1)[0], 0x44);
    CTexture* button = manager->GetAndLoadTexture(5, "button");
    EXPECT_TRUE(button->IsLoaded());
}

TEST_F(TextureManagerTest, DamagedPackEntryIsRefusedWithoutEndingTheProgram) {
    std::vector<std::uint8_t> bad = Image565(8, 1, 0);
    // Two bytes short, the image no longer holds the pixels its header announces.
    bad.resize(bad.size() - 2);
    texturesPack.Add("broken.mmp", bad);
    Start();
    CTexture* t = manager->GetTexture(5, "broken");
    // A fatal report would leave this call as an exception through the test's handler, so the
    // returned 0 also shows that none was raised.
    EXPECT_EQ(manager->LoadTexture(t), 0);
    EXPECT_FALSE(t->IsLoaded());
}

// Releasing the last reference to a loaded texture moves it with its surface to the released list,
// and finding it again takes it out of there.
TEST_F(TextureManagerTest, ReleasedLoadedTextureIsCachedAndTakenBackWithoutUpload) {
    Start();
    CTexture* t = manager->GetAndLoadTexture(5, "stone");
    t->AddRef();
    // Size, surface, load count and key are read before the release, to be compared with the
    // texture that comes back.
    const int bytes = t->GetByteSize();
    ASSERT_GT(bytes, 0);
    CDXDirectDrawSurface* surface = t->GetSurface();
    const int loads = device.loads;
    const int oldKey = t->GetKey();
    t->Release();
    // The texture leaves the live count at once, and its bytes are counted as cached instead.
    EXPECT_EQ(manager->GetInstantCount(), 0);
    ASSERT_EQ(manager->GetReleasedCount(), 1u);
    EXPECT_EQ(manager->GetCachedBytes(), bytes);
    EXPECT_EQ(manager->GetReleased().front()->GetSurfacePriority(), CTexture::kPriorityCached);

    // A plain lookup is enough to revive a cached texture. The same surface and an unchanged load
    // count show that nothing was uploaded again.
    CTexture* back = manager->FindTexture(5, "stone");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsLoaded());
    EXPECT_EQ(back->GetSurface(), surface);
    EXPECT_EQ(back->GetByteSize(), bytes);
    EXPECT_EQ(back->GetType(), 5);
    // The revived texture has a new key, so a key kept from its earlier use no longer matches it.
    EXPECT_NE(back->GetKey(), oldKey);
    EXPECT_EQ(back->GetSurfacePriority(), CTexture::kPriorityLive);
    EXPECT_EQ(manager->GetCachedBytes(), 0);
    EXPECT_EQ(manager->GetReleasedCount(), 0u);
    EXPECT_EQ(manager->GetInstantCount(), 1);
    EXPECT_EQ(device.loads, loads);
}

// Without pixels there is nothing worth caching, so the object goes to the pool of its type. When
// it is used again it must have its name and no surface.
TEST_F(TextureManagerTest, ReleasedTextureWithoutDataIsPooled) {
    Start();
    CTexture* t = manager->GetAndLoadTexture(5, "nowhere");
    ASSERT_FALSE(t->IsLoaded());
    t->AddRef();
    t->Release();
    EXPECT_EQ(manager->GetReleasedCount(), 0u);
    EXPECT_EQ(manager->GetPooledCount(5), 1);
    CTexture* again = manager->GetTexture(5, "nowhere");
    EXPECT_FALSE(again->IsLoaded());
    EXPECT_EQ(again->GetNameString(), "nowhere");
    EXPECT_EQ(again->GetSurface(), nullptr);
}

TEST_F(TextureManagerTest, TrimCacheDeletesTheOldestBeyondTheLimit) {
    // A limit of 700 bytes: one 16 x 16 texture with its second level (640 bytes) fits, two do not.
    settings.memory = 7000;
    Start();
    CTexture* a = manager->GetAndLoadTexture(5, "stone");
    // Another type makes a second object for the same name, which gives two textures of 640 bytes
    // to cache.
    CTexture* b = manager->GetTexture(7, "stone");
    ASSERT_EQ(manager->LoadTexture(b), 1);
    ASSERT_NE(a, b);
    ASSERT_EQ(a->GetByteSize(), 640);
    a->AddRef();
    b->AddRef();
    // The order of these releases sets the age: a is the older of the two and must be the one
    // trimmed.
    a->Release();
    b->Release();
    // Releasing does not trim by itself. The cache may stand at 1280 bytes, above its limit of
    // 700, until TrimCache is called.
    EXPECT_EQ(manager->GetCachedBytes(), 1280);
    manager->TrimCache();
    ASSERT_EQ(manager->GetReleasedCount(), 1u);
    EXPECT_EQ(manager->GetReleased().front()->GetType(), 7);
    EXPECT_EQ(manager->GetCachedBytes(), 640);
    // 640 bytes are within the limit, so a second call deletes nothing.
    manager->TrimCache();
    EXPECT_EQ(manager->GetReleasedCount(), 1u);
    manager->ClearCache();
    EXPECT_EQ(manager->GetReleasedCount(), 0u);
    EXPECT_EQ(manager->GetCachedBytes(), 0);
}

// A lookup compares the type and the name including its case, while FindTextureByName leaves the
// type out. GetTexture returns the registered object instead of making a second one.
TEST_F(TextureManagerTest, FindTextureMatchesTypeAndExactName) {
    Start();
    CTexture* t = manager->GetTexture(1, "stone");
    EXPECT_EQ(manager->FindTexture(1, "Stone"), nullptr);
    EXPECT_EQ(manager->FindTexture(2, "stone"), nullptr);
    EXPECT_EQ(manager->FindTexture(1, "stone"), t);
    EXPECT_EQ(manager->FindTextureByName("stone"), t);
    EXPECT_EQ(manager->FindTextureByName("STONE"), nullptr);
    EXPECT_EQ(manager->GetTexture(1, "stone"), t);
}

// Compares the whole flag word, so a new texture may have no flag besides the one its type brings.
TEST_F(TextureManagerTest, RegistrationSetsTheUsageFlagByType) {
    Start();
    EXPECT_EQ(manager->NewTexture(5)->GetFlags(), CTexture::kFlagOpaqueHint);
    EXPECT_EQ(manager->NewTexture(62)->GetFlags(), CTexture::kFlagStatic);
    EXPECT_EQ(manager->NewTexture(63)->GetFlags(), CTexture::kFlagDynamic);
    EXPECT_EQ(manager->NewTexture(64)->GetFlags(), CTexture::kFlagDynamicTexture);
}

// The tests dereference the result inside the call to BuildComposedTexture, so the request lives
// until that call returns. The default side of 16 is that of layer_a and layer_b; a layer of
// another side would be skipped.
std::unique_ptr<CCompositionRequest> Request(std::vector<std::string> layers,
                                             std::vector<std::uint8_t> description, int side = 16) {
    auto r = std::make_unique<CCompositionRequest>();
    r->description.Assign(description.data(), static_cast<int>(description.size()));
    r->layerNames = std::move(layers);
    r->side = side;
    return r;
}

TEST_F(TextureManagerTest, CompositionWritesAllLevelsWithTheDescription) {
    std::vector<std::uint32_t> big(256 * 256, 0xFF808080);
    writers::MmpFile f;
    f.width = f.height = 256;
    f.format = writers::kMmpFormatPnt2;
    f.levelCount = 1;
    f.levels = {writers::EncodePnt2(big)};
    texturesPack.Add("big_layer.mmp", writers::BuildMmp(f));
    Start();
    const std::vector<std::uint8_t> description = {1, 2, 3, 4, 5};
    std::string out;
    ASSERT_EQ(manager->BuildComposedTexture(out, *Request({"big_layer.mmp"}, description, 256), "prot1p",
                                            "prot1p", 3, 0, 0x5551),
              1);
    EXPECT_EQ(out, "prot1p");
    // Header 76, description 5, then the levels at 2 bytes per pixel: 256 x 256 gives 131072, 128
    // x 128 gives 32768 and 64 x 64 gives 8192.
    EXPECT_EQ(std::filesystem::file_size(Work("prot1p.mmp")), 76u + 5 + 131072 + 32768 + 8192);
    const std::vector<std::uint8_t> file = testsupport::ReadBytes(Work("prot1p.mmp"));
    MmpHeader h;
    ASSERT_TRUE(CheckMmpImage(file.data(), file.size(), &h, nullptr));
    EXPECT_EQ(h.format, 0x5551u);
    EXPECT_EQ(h.levelCount, 3u);
    EXPECT_EQ(h.alpha.mask, 0x8000u);
    // The description is stored as the extra block, right behind the 76-byte header, and the
    // pixels start at byte 81.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 76, file.begin() + 81), description);
    // 0xFF808080 as 1-5-5-5: alpha 1, each channel 0x10.
    EXPECT_EQ(file[81] | (file[82] << 8), 0xC210);
    // One conversion per level written, all in the same mode.
    EXPECT_EQ(device.processor.convertModes, (std::vector<int>{2, 2, 2}));
    // The written texture loads under the out name.
    CTexture* t = manager->GetAndLoadTexture(1, out);
    EXPECT_TRUE(t->IsLoaded());
    CAlignedByteArray extra;
    // Reads the description back through the manager, by the name without its extension.
    ASSERT_TRUE(manager->ReadExtraBlock(out, extra));
    EXPECT_TRUE(extra.Equals(description.data(), description.size()));
}

// The stored description decides whether a composed file is current. As long as it matches, the
// layers are not even unpacked.
TEST_F(TextureManagerTest, CurrentCompositionIsReusedWithoutWriting) {
    Start();
    std::string out;
    ASSERT_EQ(manager->BuildComposedTexture(out, *Request({"layer_a.mmp", "layer_b.mmp"}, {7, 7}), "prot2p",
                                            "prot2p", 2, 0, 0x4444),
              1);
    EXPECT_EQ(device.processor.unpackImageCalls, 2);
    std::vector<std::uint8_t> file = testsupport::ReadBytes(Work("prot2p.mmp"));
    // Changes the last pixel byte only; the description near the start of the file stays as it was
    // and still matches.
    file.back() ^= 0xFF; // a mark that a rewrite would remove
    testsupport::WriteBytes(Work("prot2p.mmp"), file);
    // Names one layer where the first request had two. The file is still reused, so the layer list
    // takes no part in the comparison.
    ASSERT_EQ(manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {7, 7}), "prot2p", "prot2p", 2, 0,
                                            0x4444),
              1);
    EXPECT_EQ(testsupport::ReadBytes(Work("prot2p.mmp")), file);
    EXPECT_EQ(device.processor.unpackImageCalls, 2);
    // Another description composes again.
    ASSERT_EQ(
        manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {8}), "prot2p", "prot2p", 2, 0, 0x4444),
        1);
    EXPECT_NE(testsupport::ReadBytes(Work("prot2p.mmp")), file);
}

// The two names passed are the texture's own and an alternative, and the file found with a
// matching description determines which one comes back in out.
TEST_F(TextureManagerTest, AlternativeWithTheSameDescriptionIsReused) {
    Start();
    std::string out;
    ASSERT_EQ(
        manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {3, 1}), "mo3p", "mo3p", 1, 0, 0x5551),
        1);
    ASSERT_TRUE(Exists("mo3p.mmp"));
    // No prot3p file exists, but mo3p holds the description {3, 1}, so that name is returned and
    // nothing is written.
    ASSERT_EQ(
        manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {3, 1}), "prot3p", "mo3p", 1, 0, 0x5551),
        1);
    EXPECT_EQ(out, "mo3p");
    EXPECT_FALSE(Exists("prot3p.mmp"));
    // A different description goes back to the texture's own name.
    ASSERT_EQ(
        manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {3, 2}), "prot3p", "mo3p", 1, 0, 0x5551),
        1);
    // The mo3p file belongs to another description now and is left alone; the new picture goes to
    // prot3p.
    EXPECT_EQ(out, "prot3p");
    EXPECT_TRUE(Exists("prot3p.mmp"));
}

// With no file under either name the alternative is written. The own name is taken when the
// alternative exists with another description, as in the test above.
TEST_F(TextureManagerTest, AlternativeIsWrittenWhenNeitherFileExists) {
    Start();
    std::string out;
    ASSERT_EQ(
        manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {4}), "prot4p", "mo4p", 1, 0, 0x5551),
        1);
    EXPECT_EQ(out, "mo4p");
    EXPECT_TRUE(Exists("mo4p.mmp"));
}

TEST_F(TextureManagerTest, EmptyLayerListDeletesTheChosenFile) {
    Start();
    std::string out;
    ASSERT_EQ(
        manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {5}), "prot5p", "prot5p", 1, 0, 0x5551),
        1);
    ASSERT_TRUE(Exists("prot5p.mmp"));
    // Description {6} does not match the stored {5}, so the file cannot be reused, and with no
    // layers there is nothing to replace it. The call returns 0 and the outdated file goes.
    EXPECT_EQ(manager->BuildComposedTexture(out, *Request({}, {6}), "prot5p", "prot5p", 1, 0, 0x5551), 0);
    EXPECT_FALSE(Exists("prot5p.mmp"));
}

// One layer has a side of 8 where 16 is requested, the other is in no pack. With no layer left the
// call returns 0 and writes nothing.
TEST_F(TextureManagerTest, LayersOfAnotherSizeOrMissingAreSkipped) {
    Start();
    std::string out;
    EXPECT_EQ(manager->BuildComposedTexture(out, *Request({"layer_small.mmp", "nothing.mmp"}, {1}), "prot6p",
                                            "prot6p", 1, 0, 0x5551),
              0);
    EXPECT_FALSE(Exists("prot6p.mmp"));
    // The size is compared before any picture data are unpacked.
    EXPECT_EQ(device.processor.unpackImageCalls, 0);
}

TEST_F(TextureManagerTest, NamesFromDataStayInsideTheirFolder) {
    Start();
    // Both files really exist one folder above the textures, so the texture can stay unloaded only
    // because the name is refused.
    testsupport::WriteBytes(root + "/work/outside.bmp", Bitmap24(4, 4));
    testsupport::WriteBytes(root + "/work/outside.mmp", Image565(4, 1, 1));
    CTexture* t = manager->GetAndLoadTexture(5, "..\\outside");
    EXPECT_FALSE(t->IsLoaded());
    std::string out;
    // The texture's own name is refused even though the alternative is a plain one.
    EXPECT_EQ(
        manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {1}), "..\\evil", "x", 1, 0, 0x5551), 0);
    EXPECT_FALSE(std::filesystem::exists(root + "/work/evil.mmp"));
    // Separators, a colon, an empty name and two dots in a row anywhere make a name not plain,
    // while a single dot as in stone.v2 is allowed.
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {{"stone", true}, {"mo12p", true},   {"", false},    {"a\\b", false},
                 {"a/b", false},  {"..", false},     {"c:x", false}, {"/etc/passwd", false},
                 {"x..y", false}, {"stone.v2", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
}

TEST_F(TextureManagerTest, DeletingGeneratedTexturesTouchesOnlyTheManagersFiles) {
    Start();
    std::string out;
    ASSERT_EQ(
        manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {1}), "prot7p", "prot7p", 1, 0, 0x5551),
        1);
    // These two files are written by the test and not by the manager, so they are not in its
    // ledger and have to survive.
    testsupport::WriteBytes(Work("handmade.mmp"), Image565(4, 1, 1));
    testsupport::WriteBytes(Work("stone.bmp"), Bitmap24(4, 4));
    manager->DeleteGeneratedTextures();
    EXPECT_FALSE(Exists("prot7p.mmp"));
    EXPECT_TRUE(Exists("handmade.mmp"));
    EXPECT_TRUE(Exists("stone.bmp"));
    // The ledger goes together with the files it lists.
    EXPECT_FALSE(Exists(CTextureManager::kLedgerName));
}

TEST_F(TextureManagerTest, StartDeletesTheFilesOfAnEarlierRun) {
    Start();
    std::string out;
    ASSERT_EQ(
        manager->BuildComposedTexture(out, *Request({"layer_a.mmp"}, {1}), "prot8p", "prot8p", 1, 0, 0x5551),
        1);
    // An earlier run that ended without its shutdown: only the files stay.
    const std::vector<std::uint8_t> ledger = testsupport::ReadBytes(Work(CTextureManager::kLedgerName));
    const std::vector<std::uint8_t> file = testsupport::ReadBytes(Work("prot8p.mmp"));
    // Destroying the manager deletes its generated files, which is why the ledger and the picture
    // were read beforehand. Writing them back leaves the folder as a run without a shutdown would.
    manager.reset();
    EXPECT_FALSE(Exists("prot8p.mmp"));
    testsupport::WriteBytes(Work(CTextureManager::kLedgerName), ledger);
    testsupport::WriteBytes(Work("prot8p.mmp"), file);
    // The new manager finds the ledger and deletes the file it names before any texture is asked
    // for.
    Start();
    EXPECT_FALSE(Exists("prot8p.mmp"));
}

TEST_F(TextureManagerTest, ExtraBlockFromFileThenPack) {
    texturesPack.Add("tagged.mmp", Image565(4, 1, 0, {9, 8, 7}));
    Start();
    CAlignedByteArray extra;
    ASSERT_TRUE(manager->ReadExtraBlock("tagged", extra));
    const std::uint8_t want[] = {9, 8, 7};
    EXPECT_TRUE(extra.Equals(want, 3));
    // A file in the work folder now goes before the pack entry, so one byte is read instead of
    // three. Loading pixels from .mmp files uses the opposite order.
    testsupport::WriteBytes(Work("tagged.mmp"), Image565(4, 1, 0, {1}));
    ASSERT_TRUE(manager->ReadExtraBlock("tagged", extra));
    EXPECT_EQ(extra.GetSize(), 1);
    // A failed read also empties the array, so the byte from the call before does not stay in it.
    EXPECT_FALSE(manager->ReadExtraBlock("absent", extra));
    EXPECT_EQ(extra.GetSize(), 0);
}

TEST_F(TextureManagerTest, CreatedTexturesGetTheirFormatsAndFlags) {
    Start();
    // The type selects the surface format: 33 gives 4-4-4-4, 30 gives 5-6-5 and 32 gives 1-5-5-5.
    // The texture has its size and surface but counts as not loaded, since no pixels were
    // uploaded.
    CTexture* paint = manager->CreateTexture(256, 256, 33);
    ASSERT_NE(paint, nullptr);
    EXPECT_TRUE(paint->GetPixelFormat() == platform::Format4444());
    EXPECT_FALSE(paint->IsLoaded());
    EXPECT_EQ(paint->GetWidth(), 256);
    EXPECT_EQ(device.descs.back().caps2, 0x10u | 0x80u);
    EXPECT_TRUE(manager->CreateTexture(64, 64, 30)->GetPixelFormat() == platform::Format565());
    EXPECT_TRUE(manager->CreateTexture(64, 64, 32)->GetPixelFormat() == platform::Format1555());

    CTexture* dynamic = manager->CreateDynamicTexture();
    ASSERT_NE(dynamic, nullptr);
    // The mask leaves only the usage bits, so other flags set on creation do not matter here.
    EXPECT_EQ(dynamic->GetFlags() & CTexture::kUsageFlags, CTexture::kFlagDynamicTexture);
    EXPECT_EQ(dynamic->GetType(), 37);
    EXPECT_EQ(device.descs.back().width, 64);

    CTexture* scratch = manager->GetScratchTexture();
    ASSERT_NE(scratch, nullptr);
    // The scratch texture is made once and handed out again on later calls.
    EXPECT_EQ(manager->GetScratchTexture(), scratch);
    EXPECT_EQ(scratch->GetFlags() & CTexture::kUsageFlags, CTexture::kFlagSystemMemory);
    EXPECT_NE(device.descs.back().caps & platform::kCapsSystemMemory, 0u);
}

TEST_F(TextureManagerTest, MissingDeviceFormatForCreatedTextureIsFatal) {
    Start();
    // Type 33 needs 4-4-4-4, which the device no longer offers. Unlike a damaged file this is
    // reported as fatal, and the test's handler throws the report.
    device.formats.erase(0x4444);
    EXPECT_THROW(manager->CreateTexture(16, 16, 33), FatalReport);
}

TEST_F(TextureManagerTest, ReloadAllUploadsEveryTextureAgain) {
    Start();
    CTexture* a = manager->GetAndLoadTexture(5, "grass");
    CTexture* b = manager->GetAndLoadTexture(5, "stone");
    a->AddRef();
    b->AddRef();
    b->Release(); // cached
    const int loads = device.loads;
    // Both levels of the cached stone: 512 + 128 = 640 bytes.
    EXPECT_EQ(manager->GetCachedBytes(), 16 * 16 * 2 + 8 * 8 * 2);
    settings.quality = 1; // a display switch with another quality
    // The new quality reaches the manager here; the textures keep their old levels until ReloadAll
    // uploads them.
    manager->SetDevice(&device);
    EXPECT_TRUE(manager->ReloadAll());
    // Two uploads, one for the live texture and one for the cached one.
    EXPECT_EQ(device.loads, loads + 2);
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_EQ(a->GetWidth(), 8); // one level: still level 0
    // The cached stone now holds its second level only, and the cache counts that.
    ASSERT_EQ(manager->GetReleasedCount(), 1u);
    EXPECT_EQ(manager->GetReleased().front()->GetWidth(), 8);
    // Reloading shrank the cached texture from 640 to 128 bytes. The total has to follow, or later
    // trimming would work with a wrong sum.
    EXPECT_EQ(manager->GetCachedBytes(), 8 * 8 * 2);
    // Gives back the reference taken above before TearDown destroys the manager.
    a->Release();
}

} // namespace
