#pragma once
// PNG reading and writing through libpng. Pixels are straight ARGB32 words (0xAARRGGBB),
// row-major, the layout of BitmapData.
#include <cstddef>
#include <cstdint>
#include <memory>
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
// As decode, a band of rows at a time, for a loader on the main thread: a large picture decoded in
// one call held a frame for a tenth of a second on a phone. The pixels are decode's, and so are
// the failures. The common pictures (8 bits a channel or fewer, not interlaced, sRGB) are read
// row by row; the others (16 bits, interlaced, another gamma) by decode in the last step.
class Decoder {
public:
    // Reads the header at once: a failure there (not a PNG, out of range) ends the first step.
    explicit Decoder(std::shared_ptr<const std::vector<uint8_t>> bytes, int maxSide = 16384);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes about `pixels` more pixels; true once the image is whole or the data failed.
    bool step(int pixels);
    bool failed() const { return !_error.empty(); }
    const std::string& error() const { return _error; }
    // The image, once step returned true and nothing failed.
    Image take() { return std::move(_image); }

private:
    struct Reader;
    void open();
    void fail(const std::string& error);
    std::shared_ptr<const std::vector<uint8_t>> _bytes;
    int _maxSide;
    std::unique_ptr<Reader> _reader;  // null once done, or for decode's pictures
    Image _image;
    int _row = 0;
    bool _done = false;
    std::string _error;
};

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
