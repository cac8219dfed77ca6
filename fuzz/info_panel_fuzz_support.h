// The item information panel's writer over the sample databases and texts,
// with a sink that holds every layout to its frame: lines only between
// BeginText and EndText, rectangles inside the panel's reach.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "foundation/text_manager.h"
#include "gamedata/item_text_tables.h"
#include "gamedata/perks_database.h"
#include "item_fuzz_support.h"
#include "ui/ingame/items/info_text_sink.h"
#include "ui/ingame/items/item_descriptions.h"
#include "writers/sample_texts.h"

class CheckingSink : public IInfoTextSink {
public:
    void ClearText() override {}
    void BeginText() override {
        if (open)
            std::abort();
        open = true;
    }
    void EndText() override {
        if (!open)
            std::abort();
        open = false;
    }
    void DrawText(const std::string&, const platform::PixelRect& r, int font, std::uint32_t, int,
                  bool) override {
        Check(r, font);
    }
    void DrawWrappedText(const std::string&, const platform::PixelRect& r, int maxLines, int font,
                         std::uint32_t, int, bool) override {
        if (maxLines < 1 || maxLines > 16)
            std::abort();
        Check(r, font);
    }
    bool open = false;

private:
    void Check(const platform::PixelRect& r, int font) const {
        // A layout writes at most a few dozen rows of 15 into a 200-wide panel.
        if (!open || font != 0 || r.bottom - r.top != 15 || r.top < -5 || r.top > 1000 || r.left < 0 ||
            r.right > 200)
            std::abort();
    }
};

// The sample databases, the sample text pack (written once into a private
// temporary folder) and the labels, made once for the whole run.
struct InfoPanelFuzzWorld {
    InfoPanelFuzzWorld() : items(ItemFuzzOwner::Get()) {
        const auto perks = gamedatawriter::SamplePerksDatabase(false);
        if (!GetPerksDatabase().ReadImage(perks.data(), perks.size()))
            std::abort();
        std::string pattern = (std::filesystem::temp_directory_path() / "morvaith-infopanel-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        textwriter::WriteSampleTextPacks(pattern);
        texts = std::make_unique<CTextManager>(nullptr, &GetGameDataTextTables());
        texts->Init();
        texts->AddPack((pattern + "/texts.res").c_str());
        std::filesystem::remove_all(pattern);
        labels.Read(texts.get());
    }
    static InfoPanelFuzzWorld& Get() {
        static InfoPanelFuzzWorld* world = new InfoPanelFuzzWorld;
        return *world;
    }

    ItemFuzzOwner& items;
    std::unique_ptr<CTextManager> texts;
    InfoLabels labels;
};
