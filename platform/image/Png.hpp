#pragma once
// PNG reading and writing through libpng. Pixels are straight ARGB32 words (0xAARRGGBB),
// row-major, the layout of BitmapData.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fw::png {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Largest decoded image, in pixels (256 MB of ARGB).
constexpr uint64_t MAX_PIXELS = uint64_t(1) << 26;

// Decodes PNG bytes. Returns false and sets error (libpng's reason) when the data is not a PNG,
// is damaged, is larger than maxSide on a side or holds more than MAX_PIXELS pixels.
bool decode(const uint8_t* bytes, size_t size, Image& out, std::string& error, int maxSide = 16384);
// Encodes width x height pixels as an RGBA PNG. Returns false and sets error on failure.
bool encode(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& out,
            std::string& error);

// The size a PNG file's header states, without decoding it; false when the file cannot be read
// or is not a PNG.
bool readSize(const std::string& path, int& width, int& height);

// Whole-file helpers; error names the path and the reason (the OS error or the decoder's).
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace fw::png
