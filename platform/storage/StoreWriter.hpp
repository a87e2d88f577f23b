#pragma once
// Writes store files on a thread of its own, with AtomicFile::write, so that a save made during
// play costs the frame only the serialising: a write's sync takes milliseconds, more on a busy
// disk. One thread serves every file and is started on first use. Bytes handed over for a file
// replace bytes still waiting for it, so only the latest are written, and the writes of one file
// keep their order. A page in a browser has no threads: there the file is written on the main
// thread once the frame has ended, and copied into the browser's storage (host::storeChanged).
// Elsewhere, when no thread can be had, nothing is taken and the caller writes at once.
//
// Journals (see Journal) have a thread of their own, so that an entry never waits behind a
// store's whole file: what waits for one journal is written at once and made durable with one
// data sync. Where there is no thread they are not kept at all: append says so.
//
// Failures are kept for the caller to collect and report on its own thread; a later write of the
// same file that succeeds clears its failure. Every way out of the program writes what still
// waits first (drain): the end of main and exit (an atexit handler), exitNow (a fatal error
// included), and the end of the session on Windows.
#include <functional>
#include <optional>
#include <string>

namespace fw {

class StoreWriter {
public:
    StoreWriter() = delete;

    // Hands over the bytes of the file at `path` (and the path of its backup). False when they
    // cannot be written later: nothing was taken. `written` runs on the writer's thread once
    // these bytes are on the disk; never when they fail, a later hand-over replaces them, or
    // there is no thread.
    static bool post(const std::string& path, std::string bytes, const std::string& backupPath,
                     std::function<void()> written = {});

    // Appends an entry to the journal at `path` (created when missing) on the journals' thread,
    // durably. False when there is no such thread: nothing was taken. A failure is collected
    // with failure(path).
    static bool append(const std::string& path, const std::string& entry);
    // Empties the journal when every entry it holds is `covered` (by a store on the disk);
    // otherwise leaves it. In order with appends; nothing where there is no thread.
    static void fold(const std::string& path, std::function<bool(const std::string& entry)> covered);
    // Waits until every entry appended is on the disk (or failed), for at most `seconds`.
    static bool drainJournals(double seconds = 10);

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

    // Waits until everything handed over is written, journals included, for at most `seconds` (a write never takes
    // that long unless the disk hangs). True when nothing waits. On the writer's own thread it
    // returns at once; without a thread it writes what waits now.
    static bool drain(double seconds = 10);
};

} // namespace fw
