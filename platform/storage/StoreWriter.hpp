#pragma once
// Writes store files on a thread of its own, with AtomicFile::write, so that a save made during
// play costs the frame only the serialising: a write's sync takes milliseconds, more on a busy
// disk. One thread serves every file and is started on first use. Bytes handed over for a file
// replace bytes still waiting for it, so only the latest are written, and the writes of one file
// keep their order. A page in a browser has no threads: there the file is written on the main
// thread once the frame has ended, and copied into the browser's storage (host::storeChanged).
// Elsewhere, when no thread can be had, nothing is taken and the caller writes at once.
//
// Failures are kept for the caller to collect and report on its own thread; a later write of the
// same file that succeeds clears its failure. Every way out of the program writes what still
// waits first (drain): the end of main and exit (an atexit handler), exitNow (a fatal error
// included), and the end of the session on Windows.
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

    // Records the outcome of a save made on the caller's thread, for unsaved(): `key` names the
    // store (its path), `why` is the reason for the player when !ok.
    static void record(const std::string& key, bool ok, const std::string& why = "");
    // The reason for the player why saves fail: that of the latest failed save of a store whose
    // later saves have all failed too; nullopt when every store's last save succeeded.
    static std::optional<std::string> unsaved();

    // Waits until everything handed over is written, for at most `seconds` (a write never takes
    // that long unless the disk hangs). True when nothing waits. On the writer's own thread it
    // returns at once; without a thread it writes what waits now.
    static bool drain(double seconds = 10);
};

} // namespace fw
