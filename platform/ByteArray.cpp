#include "platform/ByteArray.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace fw {

std::shared_ptr<ByteArray> ByteArray::readFile(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<ByteArray> {
        if (error) *error = "Cannot read \"" + path + "\": " + why;
        return nullptr;
    };
    if (path.empty()) return fail("no path");
    struct stat pre {};
    if (stat(path.c_str(), &pre) != 0) return fail(std::strerror(errno));
    // Checked before opening: opening a pipe or device could block or never end.
    if (!S_ISREG(pre.st_mode)) return fail("not a regular file");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail(std::strerror(errno));
    struct stat st {};
    if (fstat(fileno(file), &st) != 0) {
        std::string why = std::strerror(errno);
        std::fclose(file);
        return fail(why);
    }
    if (!S_ISREG(st.st_mode)) {
        std::fclose(file);
        return fail("not a regular file");
    }
    if (static_cast<unsigned long long>(st.st_size) > MAX_FILE_SIZE) {
        std::fclose(file);
        return fail("file is larger than " + std::to_string(MAX_FILE_SIZE) + " bytes");
    }
    auto result = std::make_shared<ByteArray>();
    std::vector<uint8_t>& out = result->_data;
    // Read to the end rather than trusting the size: the file may change while it is read.
    uint8_t chunk[65536];
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (n > 0) {
            if (out.size() + n > MAX_FILE_SIZE) {
                std::fclose(file);
                return fail("file is larger than " + std::to_string(MAX_FILE_SIZE) + " bytes");
            }
            out.insert(out.end(), chunk, chunk + n);
        }
        if (n < sizeof chunk) break;
    }
    bool bad = std::ferror(file) != 0;
    std::fclose(file);
    if (bad) return fail("read error");
    return result;
}

void ByteArray::set_length(std::size_t length) {
    _data.resize(length, 0);
    if (_position > length) _position = length;
}

void ByteArray::set_position(std::size_t position) {
    _position = position > _data.size() ? _data.size() : position;
}

std::string ByteArray::readUTFBytes(std::size_t count) {
    std::size_t n = count < get_bytesAvailable() ? count : get_bytesAvailable();
    std::string text(reinterpret_cast<const char*>(_data.data() + _position), n);
    _position += n;
    return text;
}

void ByteArray::writeBytes(const uint8_t* bytes, std::size_t size) {
    if (size == 0) return;
    _data.insert(_data.end(), bytes, bytes + size);
}

void ByteArray::writeUTFBytes(const std::string& text) {
    writeBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace fw
