// Writes text packs: resource packs whose entries are plain text, keyed texts
// stored as "string <key>" with the record end ("\r\n##") after the text.
#pragma once

#include "writers/res_writer.h"

#include <string>
#include <string_view>

namespace textwriter {

class TextPackWriter {
public:
    // An entry of any name holding the text as given.
    void AddEntry(std::string_view name, std::string_view text);
    // The entry "string <key>" holding the text, a CR LF and a "##" line, the
    // way the game's keyed texts are laid out.
    void AddString(std::string_view key, std::string_view text);

    std::vector<std::uint8_t> Build() const { return pack_.Build(); }
    void WriteFile(const std::string& path) const { pack_.WriteFile(path); }

private:
    reswriter::ResPackWriter pack_;
};

} // namespace textwriter
