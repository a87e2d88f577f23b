#pragma once
// Writes store files on a thread of its own, with AtomicFile::write, so that a save made during
// play costs the frame only the serialising: a write's sync takes milliseconds, more on a busy
// disk. One thread serves every file and is started on first use. Bytes handed over for a file
// replace bytes still waiting for it, so only the latest are written, and the writes of one file
// keep their order. A page in a browser has no threads: there the file is written on the main
// thread once the frame has ended, and copied into the browser's storage (host::storeChanged).
// Elsewhere, when no thread can be had, nothing is taken and the caller writes at once.
//
// Failures are kept for the caller to collect and report on its own thread. What still waits
// when the program ends is written before it exits.
#include <optional>
#include <string>

namespace fw {

class StoreWriter {
public:
    StoreWriter() = delete;

    // Hands over the bytes of the file at `path` (and the path of its backup). False when they
    // cannot be written later: nothing was taken.
    static bool post(const std::string& path, std::string bytes, const std::string& backupPath);

    // Takes back the bytes still waiting for `path`, if any, once no write of it is under way:
    // the caller may then write the file itself.
    static std::optional<std::string> take(const std::string& path);

    // Why the last write of `path` that failed since the previous call failed; nullopt when none
    // did. After take() the answer covers every write handed over.
    static std::optional<std::string> failure(const std::string& path);
};

} // namespace fw
