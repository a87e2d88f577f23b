#include "platform/image/Png.hpp"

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
