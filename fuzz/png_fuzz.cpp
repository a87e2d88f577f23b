// Feeds arbitrary bytes to the PNG decoder. A decoded image must hold exactly its pixels and stay
// inside the limits; everything else must be a refusal with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image/Png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fw::png::Image image;
    std::string error;
    // A small side limit keeps the fuzzer on the decoder, not on allocating huge images.
    if (!fw::png::decode(data, size, image, error, 1024)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 || image.width > 1024 || image.height > 1024) std::abort();
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) std::abort();
    uint32_t sink = 0;
    for (uint32_t p : image.pixels) sink ^= p;  // every pixel is readable
    volatile uint32_t keep = sink;
    (void)keep;
    return 0;
}
