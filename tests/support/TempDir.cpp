/*
 * Makes and removes per-test temporary folders, and reads or writes whole files through UTF-8
 * paths.
 */
#include "TempDir.hpp"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
    // create_directory fails on a folder that exists, so a name taken meanwhile is never shared.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory returns false with no error when the name exists, which leads to another
    // random name. Any real error throws at once, and 100 collisions throw as well.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        // 16 hex digits plus the terminator fill the 17-byte buffer.
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::filesystem::path candidate = base / (prefix + suffix);
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            _path = candidate;
            return;
        }
        if (ec) throw std::runtime_error(candidate.string() + ": " + ec.message());
    }
    throw std::runtime_error((base / prefix).string() + "*: no free name");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(_path, ec);
}

std::string slurp(const std::string& path) {
    // If the file cannot be opened, nothing is streamed and the result is "".
    std::ifstream in(utf8Path(path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(utf8Path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace testsupport
