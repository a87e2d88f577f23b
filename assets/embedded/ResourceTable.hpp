#pragma once
// The table of named byte blocks compiled into the program. The build generates its contents
// (tools/embed) from files it renders or takes from Debian packages; nothing here is committed
// data. Records keep a fixed layout with no hidden padding (32 bytes with 64-bit pointers, 24 with
// 32-bit ones); an all-zero record ends the table.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace cg {

struct ResourceRecord {
    int32_t nameLength;
    int32_t padding0;
    const char* name;
    int32_t dataLength;
    int32_t padding1;
    const uint8_t* data;
};
static_assert(sizeof(ResourceRecord) == 4 * sizeof(int32_t) + 2 * sizeof(const void*),
              "resource records have no padding");

class ResourceTable {
public:
    // The first record; the table runs up to the first record whose name and data are null.
    static const ResourceRecord* records();
    // Number of records before the end record.
    static std::size_t count();
    // The bytes of the record whose name matches exactly; nullopt when none does. The bytes live
    // as long as the program.
    static std::optional<std::span<const uint8_t>> lookup(std::string_view name);
};

} // namespace cg
