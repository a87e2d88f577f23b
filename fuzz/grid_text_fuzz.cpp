// Feeds arbitrary text to the tile grid's text reader, with separators taken from the input too.
// Nothing may escape but the refusal of an empty separator, and whatever the reader made must be
// written and read back to the same cells, with the default and with the input's separators.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/masks/Grid.hpp"
#include "platform/Error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    // Byte 0: grid shape; bytes 1-2: separator lengths (0 means the default); then the separators.
    const int columns = size > 0 ? 1 + data[0] % 23 : 4;
    const int rows = size > 0 ? 1 + (data[0] / 23) % 11 : 4;
    size_t colLen = size > 1 ? data[1] % 4 : 0, rowLen = size > 2 ? data[2] % 4 : 0;
    in.remove_prefix(std::min<size_t>(size, 3));
    colLen = std::min(colLen, in.size());
    const std::string colSep = colLen ? std::string(in.substr(0, colLen)) : std::string(",");
    in.remove_prefix(colLen);
    rowLen = std::min(rowLen, in.size());
    const std::string rowSep = rowLen ? std::string(in.substr(0, rowLen)) : std::string("\n");
    in.remove_prefix(rowLen);

    cg::Grid grid(columns * 3, rows * 5, 3, 5);
    try {
        grid.loadFromString(in, colSep, rowSep);
    } catch (const fw::Error&) {
        std::abort();  // the separators are never empty here
    }
    const std::string saved = grid.saveToString();
    cg::Grid again(columns * 3, rows * 5, 3, 5);
    again.loadFromString(saved);
    if (again.saveToString() != saved) std::abort();

    // With separators that cannot meet the tokens, the input's own separators round-trip too.
    if (colSep.find_first_of("tf01") == std::string::npos && rowSep.find_first_of("tf01") == std::string::npos &&
        colSep.find(rowSep) == std::string::npos && rowSep.find(colSep) == std::string::npos) {
        cg::Grid third(columns * 3, rows * 5, 3, 5);
        third.loadFromString(grid.saveToString(colSep, rowSep, "1", "0"), colSep, rowSep);
        if (third.saveToString() != saved) std::abort();
    }
    try {
        grid.loadFromString(in, "", rowSep);
        std::abort();
    } catch (const fw::Error&) {
    }
    return 0;
}
