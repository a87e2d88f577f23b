#pragma once
// The text form of a shared object's data: one JSON record of plain values (null, bool, number,
// string, array, record), with bounded nesting and size. The reader is safe on hostile bytes: it
// never crashes or loops and reports every refusal as fw::Error with the reason.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Value.hpp"

namespace fw {

class StoreFormat {
public:
    StoreFormat() = delete;

    // A record holding an array is nesting 2; deeper data is refused on both sides.
    static constexpr size_t MAX_DEPTH = 32;
    // Larger files are refused before parsing; larger data is never written.
    static constexpr size_t MAX_BYTES = 4u * 1024u * 1024u;

    // Parses a stored file. Throws fw::Error "Invalid store: <reason>" when the bytes are not a
    // JSON record within the bounds.
    static Value parse(std::string_view bytes);

    // Serialises a record so that parse gives it back exactly (floats included). Throws fw::Error
    // "Cannot store <what> at <path>" for anything parse would refuse or read back differently:
    // a non-record top level, a non-finite float, a binary or discarded value, nesting deeper
    // than MAX_DEPTH, or a text longer than MAX_BYTES.
    static std::string serialise(const Value& data);
};

} // namespace fw
