#pragma once
// A fresh temporary folder for one test, removed with everything in it when the object dies.
#include <filesystem>
#include <string>

namespace testsupport {

// A path from UTF-8 text and back: the program's paths are UTF-8 on every host, while a narrow
// std::filesystem::path on Windows is in the local code page.
inline std::filesystem::path utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

class TempDir {
public:
    // Creates <system temp>/<prefix><16 random hex digits>; throws std::runtime_error when that fails.
    explicit TempDir(const std::string& prefix = "numbrook-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    // path() / name, as UTF-8 text.
    std::string file(const std::string& name) const { return utf8Text(_path / utf8Path(name)); }

private:
    std::filesystem::path _path;
};

// Whole-file helpers for tests that look at what was stored: the bytes of a file ("" when it
// cannot be read), and a file replaced by the given bytes.
std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& bytes);

} // namespace testsupport
