#include "platform/image/Png.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <bit>
#include <png.h>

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
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    const bool ok = png_image_begin_read_from_file(&image, path.c_str()) != 0;
    if (ok) {
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
    }
    png_image_free(&image);
    return ok;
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
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (n < sizeof buffer) break;
    }
    bool failed = std::ferror(f) != 0;
    int err = errno;
    std::fclose(f);
    if (failed) {
        error = path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    int err = errno;
    bool ok = written == bytes.size();
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        error = path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

} // namespace fw::png
