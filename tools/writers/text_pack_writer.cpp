/*
 * Adds entries to a resource pack, either as given or with the key prefix and record ending.
 */
#include "writers/text_pack_writer.h"

namespace textwriter {

void TextPackWriter::AddEntry(std::string_view name, std::string_view text) {
    pack_.Add(name, text);
}

void TextPackWriter::AddString(std::string_view key, std::string_view text) {
    pack_.Add("string " + std::string(key), std::string(text) + "\r\n##\r\n");
}

} // namespace textwriter
