// Feeds arbitrary bytes to the asset manifest reader. Problems end as one warning; whatever path
// it keeps must be a local relative one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "assets/DefaultAssetLibrary.hpp"
#include "platform/Trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::shared_ptr<cg::DefaultAssetLibrary> library = [] {
        fw::setTraceHook([](const std::string&, int, const std::string&) {});
        cg::DefaultAssetLibrary::setArguments({"manifest_fuzz"});
        return std::make_shared<cg::DefaultAssetLibrary>();
    }();
    library->readManifest(std::string(reinterpret_cast<const char*>(data), size));
    for (const std::string& id : library->list(std::nullopt)) {
        std::optional<std::string> path = library->getPath(id);
        if (path && !cg::DefaultAssetLibrary::isLocalRelativePath(*path)) std::abort();
    }
    return 0;
}
