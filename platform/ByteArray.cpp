/*
 * Reads whole files into a ByteArray's buffer through the FileSystem layer, and implements the
 * buffer's length, position and UTF-8 text accessors. readFile wraps readFileInto, which rejects
 * missing and non-regular files and anything over MAX_FILE_SIZE, and turns its reason into an
 * error message. Reads start at the position and advance it; writes append at the end and leave
 * the position unchanged.
 */
#include "platform/ByteArray.hpp"

#include "platform/storage/FileSystem.hpp"

namespace fw {

bool ByteArray::readFileInto(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
    using FS = FileSystem;
    // `out` is empty on every false return, both from this clear and from fail.
    out.clear();
    auto fail = [&](const std::string& reason) {
        why = reason;
        out.clear();
        return false;
    };
    auto failWithError = [&] { return fail(FS::describe(FS::error())); };
    const std::string tooLarge = "file is larger than " + std::to_string(MAX_FILE_SIZE) + " bytes";
    if (path.empty()) return fail("no path");
    // Checked before opening: opening a pipe or device could block or never end.
    switch (FS::kindOf(path, true)) {
    case FS::Kind::MISSING: return failWithError();
    case FS::Kind::FILE: break;
    default: return fail("not a regular file");
    }
    FS::File file = FS::openForReading(path);
    if (file == FS::NO_FILE) return failWithError();
    struct Closer {
        FS::File f;
        // Closes the file on every return after a successful open.
        ~Closer() { FS::close(f); }
    } closer{file};
    FS::Info info;
    if (!FS::info(file, info)) return failWithError();
    // Checked again on the open handle, since the path may name something other than what kindOf
    // saw.
    if (!info.regular) return fail("not a regular file");
    if (info.size > MAX_FILE_SIZE) return fail(tooLarge);
    // The reported size only presizes the buffer.
    out.reserve(static_cast<std::size_t>(info.size));
    // Read to the end rather than trusting the size: the file may change while it is read.
    char chunk[65536];
    for (;;) {
        const long long n = FS::read(file, chunk, sizeof chunk);
        if (n < 0) return failWithError();
        if (n == 0) return true;
        // Checked before inserting, so `out` never grows past MAX_FILE_SIZE even when the file
        // grows during the read.
        if (out.size() + static_cast<std::size_t>(n) > MAX_FILE_SIZE) return fail(tooLarge);
        out.insert(out.end(), chunk, chunk + n);
    }
}

std::shared_ptr<ByteArray> ByteArray::readFile(const std::string& path, std::string* error) {
    auto result = std::make_shared<ByteArray>();
    std::string why;
    if (readFileInto(path, result->_data, why)) return result;
    // `error` is left untouched on success; a failure reads "Cannot read \"<path>\": <reason>".
    if (error) *error = "Cannot read \"" + path + "\": " + why;
    return nullptr;
}

void ByteArray::set_length(std::size_t length) {
    // Growing pads with zeros; shrinking below the position pulls the position back to the new
    // end.
    _data.resize(length, 0);
    if (_position > length) _position = length;
}

void ByteArray::set_position(std::size_t position) {
    _position = position > _data.size() ? _data.size() : position;
}

std::string ByteArray::readUTFBytes(std::size_t count) {
    // Reads at most the available bytes: count 10 with 4 left returns 4 bytes and moves the
    // position to the end.
    std::size_t n = count < get_bytesAvailable() ? count : get_bytesAvailable();
    std::string text(reinterpret_cast<const char*>(_data.data() + _position), n);
    _position += n;
    return text;
}

void ByteArray::writeBytes(const uint8_t* bytes, std::size_t size) {
    // Appends at the end regardless of the position; an empty write returns before the pointer is
    // used.
    if (size == 0) return;
    _data.insert(_data.end(), bytes, bytes + size);
}

void ByteArray::writeUTFBytes(const std::string& text) {
    writeBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace fw
