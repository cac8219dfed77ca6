/*
 * Turns lever descriptions into database records and wraps a list of them as block 1 of an image.
 */
#include "writers/levers_db_writer.h"

namespace leverswriter {

// Id 5 is not written; ids go from 4 to 6.
dbwriter::Record LeverEntry(const Lever& l) {
    dbwriter::Record r;
    r.Text(0, l.name)
        .Floats(1, std::vector<float>(l.approachOffsets.begin(), l.approachOffsets.end()))
        .UInt(2, l.approachCount)
        .Float(3, l.approachScale)
        .UInt(4, l.switchTime)
        .Text(6, l.switchSound);
    return r;
}

std::vector<std::uint8_t> LeversImage(const std::vector<dbwriter::Record>& levers) {
    return dbwriter::DatabaseImage({{1, levers}});
}

} // namespace leverswriter
