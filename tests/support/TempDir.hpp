#pragma once
// A fresh temporary folder for one test, removed with everything in it when the object dies.
#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
public:
    // Creates <system temp>/<prefix><16 random hex digits>; throws std::runtime_error when that fails.
    explicit TempDir(const std::string& prefix = "numbrook-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    // path() / name, as a string.
    std::string file(const std::string& name) const { return (_path / name).string(); }

private:
    std::filesystem::path _path;
};

// Whole-file helpers for tests that look at what was stored: the bytes of a file ("" when it
// cannot be read), and a file replaced by the given bytes.
std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& bytes);

} // namespace testsupport
