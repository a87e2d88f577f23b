/*
 * Finds named byte blocks in the generated record array, which ends at the first record whose name
 * and data are both null. Each call walks the array from its start.
 */
#include "assets/embedded/ResourceTable.hpp"

namespace cg {

namespace detail {
// Defined in the source the build generates (tools/embed).
extern const ResourceRecord RESOURCE_RECORDS[];
} // namespace detail

const ResourceRecord* ResourceTable::records() { return detail::RESOURCE_RECORDS; }

std::size_t ResourceTable::count() {
    std::size_t n = 0;
    while (detail::RESOURCE_RECORDS[n].name || detail::RESOURCE_RECORDS[n].data) ++n;
    return n;
}

std::optional<std::span<const uint8_t>> ResourceTable::lookup(std::string_view name) {
    for (const ResourceRecord* r = detail::RESOURCE_RECORDS; r->name || r->data; ++r) {
        // A negative length would turn into a huge size_t, so such a record is passed over rather
        // than read.
        if (r->nameLength < 0 || r->dataLength < 0) continue;
        if (std::string_view(r->name, static_cast<std::size_t>(r->nameLength)) == name)
            return std::span<const uint8_t>(r->data, static_cast<std::size_t>(r->dataLength));
    }
    return std::nullopt;
}

} // namespace cg
