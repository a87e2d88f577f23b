#pragma once
// A growable run of bytes with a read position, as the framework's loaders hand them out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw {

class ByteArray {
public:
    // Files larger than this are refused by readFile: a loader never reads without bound.
    static constexpr std::size_t MAX_FILE_SIZE = std::size_t(256) * 1024 * 1024;

    ByteArray() = default;
    explicit ByteArray(std::vector<uint8_t> bytes) : _data(std::move(bytes)) {}
    ByteArray(const uint8_t* bytes, std::size_t size) : _data(bytes, bytes + size) {}

    // Reads a whole file. `path` is used as given (callers resolve asset paths first, see
    // Assets::resolvePath). Returns null when the file cannot be opened or read, is not a regular
    // file, or is larger than MAX_FILE_SIZE; `error`, when given, then receives the reason.
    static std::shared_ptr<ByteArray> readFile(const std::string& path, std::string* error = nullptr);
    // The same into `out`, for loaders that keep the bytes elsewhere: false with the bare reason
    // in `why` (no path). Opened through FileSystem, so a UTF-8 path works on every host.
    static bool readFileInto(const std::string& path, std::vector<uint8_t>& out, std::string& why);

    std::size_t get_length() const { return _data.size(); }
    // Truncates or zero-extends; the position is clamped to the new length.
    void set_length(std::size_t length);
    std::size_t get_position() const { return _position; }
    // Clamped to the length.
    void set_position(std::size_t position);
    std::size_t get_bytesAvailable() const { return _data.size() - _position; }

    // Reads up to `count` bytes from the position as UTF-8 text (fewer when fewer are left) and
    // advances the position past them. Invalid sequences are passed through unchanged.
    std::string readUTFBytes(std::size_t count);
    // Appends bytes at the end; the position is unchanged.
    void writeBytes(const uint8_t* bytes, std::size_t size);
    void writeUTFBytes(const std::string& text);

    // The whole contents as text, regardless of the position.
    std::string toString() const { return std::string(_data.begin(), _data.end()); }

    const std::vector<uint8_t>& bytes() const { return _data; }
    std::vector<uint8_t>& bytes() { return _data; }
    const uint8_t* data() const { return _data.data(); }

private:
    std::vector<uint8_t> _data;
    std::size_t _position = 0;
};

} // namespace fw
