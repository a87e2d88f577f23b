#include "platform/image/Png.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <png.h>

#include "platform/ByteArray.hpp"
#include "platform/storage/FileSystem.hpp"

static_assert(std::endian::native == std::endian::little, "BGRA bytes must read as ARGB words");

namespace fw::png {

namespace {

// libpng allocates a chunk's declared length before it reads the chunk, so a few bytes declaring a
// chunk of 2 GB would cost 2 GB. Data in memory cannot hold a chunk longer than what follows it:
// such data is refused before libpng sees it. Data that is not a PNG is left to libpng's message.
bool chunksFitTheData(const uint8_t* bytes, size_t size, std::string& error) {
    constexpr size_t SIGNATURE = 8, HEAD = 8, CRC = 4;  // HEAD: length and type
    if (size < SIGNATURE || png_sig_cmp(bytes, 0, SIGNATURE) != 0) return true;
    size_t at = SIGNATURE;
    while (size - at >= HEAD) {
        const png_uint_32 length = png_get_uint_32(bytes + at);
        if (uint64_t(length) + HEAD + CRC > size - at) {
            error = "damaged PNG data: a chunk is longer than the data that follows it";
            return false;
        }
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) break;
        at += HEAD + length + CRC;
    }
    return true;
}

} // namespace

bool readSize(const std::string& path, int& width, int& height) {
    // The signature and the header chunk, which a PNG starts with.
    constexpr size_t HEADER = 8 + 8 + 13;
    uint8_t head[HEADER];
    size_t got = 0;
    const FileSystem::File f = FileSystem::openForReading(path);
    if (f == FileSystem::NO_FILE) return false;
    while (got < HEADER) {
        const long long n = FileSystem::read(f, reinterpret_cast<char*>(head) + got, HEADER - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    FileSystem::close(f);
    if (got < HEADER || png_sig_cmp(head, 0, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    const png_uint_32 w = png_get_uint_32(head + 16), h = png_get_uint_32(head + 20);
    if (w == 0 || h == 0 || w > PNG_UINT_31_MAX || h > PNG_UINT_31_MAX) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool decode(const uint8_t* bytes, size_t size, Image& out, std::string& error, int maxSide) {
    if (bytes == nullptr || size == 0) {
        error = "no data";
        return false;
    }
    if (!chunksFitTheData(bytes, size, error)) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) {
        error = image.message[0] ? image.message : "not a PNG image";
        png_image_free(&image);
        return false;
    }
    // Outside data decides the allocation, so both the sides and the area are bounded.
    if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(maxSide) ||
        image.height > static_cast<png_uint_32>(maxSide) ||
        static_cast<uint64_t>(image.width) * image.height > MAX_PIXELS) {
        error = "image size " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " is out of range";
        png_image_free(&image);
        return false;
    }
    // BGRA bytes in memory are 0xAARRGGBB words on a little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = image.message[0] ? image.message : "damaged PNG data";
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels = std::move(pixels);
    return true;
}

struct Decoder::Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const std::vector<uint8_t>* bytes = nullptr;
    size_t at = 0;
    std::string message;

    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }

    static void onError(png_structp png, png_const_charp message) {
        static_cast<Reader*>(png_get_error_ptr(png))->message = message;
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
    static void read(png_structp png, png_bytep out, size_t n) {
        Reader& r = *static_cast<Reader*>(png_get_io_ptr(png));
        if (r.bytes->size() - r.at < n) png_error(png, "damaged PNG data: the data ends early");
        std::memcpy(out, r.bytes->data() + r.at, n);
        r.at += n;
    }
};

namespace {

// What the reader found in the header. Only plain values: it runs under setjmp.
enum class Header { ROW_BY_ROW, WHOLE, FAILED };

// sRGB's gamma as a file states it (1/2.2 in units of 1/100,000).
constexpr png_fixed_point SRGB_FILE_GAMMA = 45455;

Header readHeader(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height) {
    if (setjmp(png_jmpbuf(png))) return Header::FAILED;
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    png_fixed_point gamma = 0;
    // decode converts these to 8-bit sRGB in ways the row reader would have to copy.
    if (png_get_bit_depth(png, info) > 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
        (!png_get_valid(png, info, PNG_INFO_sRGB) && png_get_gAMA_fixed(png, info, &gamma) &&
         gamma != SRGB_FILE_GAMMA))
        return Header::WHOLE;
    // BGRA bytes, as decode gives them.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(width) * 4 ? Header::ROW_BY_ROW : Header::WHOLE;
}

// Stops at the last row, as decode does: what follows the pixels is not read.
bool readRows(png_structp png, uint32_t* pixels, png_uint_32 width, int from, int to) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int y = from; y < to; ++y) png_read_row(png, reinterpret_cast<png_bytep>(pixels + size_t(y) * width), nullptr);
    return true;
}

} // namespace

Decoder::Decoder(std::shared_ptr<const std::vector<uint8_t>> bytes, int maxSide)
    : _bytes(std::move(bytes)), _maxSide(maxSide) {
    open();
}

void Decoder::open() {
    if (!_bytes || _bytes->empty()) return fail("no data");
    if (!chunksFitTheData(_bytes->data(), _bytes->size(), _error)) return fail(_error);
    if (_bytes->size() < 8 || png_sig_cmp(_bytes->data(), 0, 8) != 0) return;  // decode says why
    _reader = std::make_unique<Reader>();
    Reader& r = *_reader;
    r.bytes = _bytes.get();
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, &Reader::onError, &Reader::onWarning);
    if (r.png) r.info = png_create_info_struct(r.png);
    if (!r.info) return fail("out of memory");
    png_set_read_fn(r.png, &r, &Reader::read);
    png_uint_32 w = 0, h = 0;
    const Header header = readHeader(r.png, r.info, w, h);
    if (header == Header::FAILED) return fail(r.message);
    // Outside data decides the allocation, as in decode.
    if (w == 0 || h == 0 || w > png_uint_32(_maxSide) || h > png_uint_32(_maxSide) || uint64_t(w) * h > MAX_PIXELS)
        return fail("image size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range");
    if (header == Header::WHOLE) {
        _reader.reset();
        return;
    }
    _image.width = int(w);
    _image.height = int(h);
    // Grown a band a step: zeroing a large picture's pixels at once took a frame's time.
    _image.pixels.reserve(size_t(w) * h);
}

Decoder::~Decoder() = default;

void Decoder::fail(const std::string& error) {
    _error = error.empty() ? "damaged PNG data" : error;
    _reader.reset();
    _image = Image();
    _done = true;
}

bool Decoder::step(int pixels) {
    if (_done) return true;
    if (!_reader) {
        std::string error;
        _done = true;
        if (!decode(_bytes->data(), _bytes->size(), _image, error, _maxSide)) fail(error);
        return true;
    }
    const int to = std::min(_image.height, _row + std::max(1, pixels / _image.width));
    _image.pixels.resize(size_t(to) * size_t(_image.width));
    if (!readRows(_reader->png, _image.pixels.data(), png_uint_32(_image.width), _row, to))
        fail(_reader->message);
    _row = to;
    if (to == _image.height) {
        _reader.reset();
        _done = true;
    }
    return _done;
}

bool encode(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& out,
            std::string& error) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        error = "empty image";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) {
        error = image.message[0] ? image.message : "PNG encoder failed";
        return false;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr)) {
        error = image.message[0] ? image.message : "PNG encoder failed";
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::string why;
    if (ByteArray::readFileInto(path, bytes, why)) return true;
    error = path + ": " + why;
    return false;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    using FS = FileSystem;
    const FS::File f = FS::createForWriting(path, FS::Readers::ANYONE);
    if (f == FS::NO_FILE) {
        error = path + ": " + FS::describe(FS::error());
        return false;
    }
    bool ok = FS::writeAll(f, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    FS::Error why = FS::error();
    if (!FS::close(f) && ok) {
        ok = false;
        why = FS::error();
    }
    if (!ok) error = path + ": " + FS::describe(why);
    return ok;
}

} // namespace fw::png
