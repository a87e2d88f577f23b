#pragma once
// The engine's persistent key/value store: one in-memory record of named values, filled from and
// written to a named local shared object. A static facade; main thread only.
//
// Store names: loadData(name) opens the shared object "Cindergrid/" + name (no local path) while
// `id` is empty, else "Cindergrid/" + id + "/" + name with the local path "/". A null name means
// DEFAULT_FILE; load and save treat a null name as the empty name.
//
// Values are plain: null, bool, number, string, arrays and records. read() hands out a copy, so
// changing what it returns never changes the store. save() writes the new file safely before
// the old one goes and never touches any other store; it reports whether the file now holds the
// data (a failure is also traced).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.hpp"

namespace fw {
class SharedObject;
}

namespace cg {

class Data {
public:
    Data() = delete;

    static constexpr const char* PREFIX = "Cindergrid";   // the first part of every store's name
    static constexpr const char* DEFAULT_FILE = "_file";  // the store of loadData with a null name
    static constexpr int32_t SIZE = 10000;  // bytes save asks the shared object for (no quota applies)

    // Optional sub-folder of the store names. nullopt takes the sub-folder branch with the text
    // "null", as text concatenation of a null id gives.
    static std::optional<std::string> id;
    // The shared object opened last by loadData (held so it stays open).
    static std::shared_ptr<fw::SharedObject> _shared;
    // The in-memory store: always a record.
    static fw::Value _data;

    // Puts the statics back to their values at process start.
    static void staticInit();

    // Replaces the in-memory store with the fields of the named store (unsaved writes are lost).
    static void load(const std::optional<std::string>& file = std::string());
    // Writes the in-memory store into the named store and flushes it. With overwrite, the stored
    // record ends up holding exactly the keys in memory; without, stored keys not in memory stay.
    // Returns true when the file now holds the data.
    static bool save(const std::optional<std::string>& file = std::string(), bool overwrite = true);
    // save(), only when the stored record would differ from what this program last loaded or
    // saved (the file may hold another program's later save, which an unchanged copy must not
    // replace); otherwise it writes now what saveSoon left waiting. Returns true when the file
    // holds the data.
    static bool saveChanged(const std::optional<std::string>& file = std::string(), bool overwrite = true);
    // saveChanged() with the file written moments later on another thread: the call costs no wait
    // for the disk. A later save of either kind takes its place; saveChanged (or save) writes
    // what still waits. Returns false when it cannot be saved (see SharedObject::flushLater).
    // `written` runs on the writer's thread once this save is on the disk, if it is written there.
    static bool saveSoon(const std::optional<std::string>& file = std::string(), bool overwrite = true,
                         std::function<void()> written = {});

    // A copy of the value under the key when it is present and not null, else the default.
    static fw::Value read(const std::string& key, const fw::Value& defaultValue = nullptr);
    // read() as a number truncated toward zero (out of range saturates, NaN gives 0).
    static int32_t readInt(const std::string& key, int32_t defaultValue = 0);
    // read() as an Int; true when it is not 0.
    static bool readBool(const std::string& key, bool defaultValue = true);
    // The text form of read(): a string itself, a number in decimal ("7", "2.5"), "true" or
    // "false", arrays and records as compact JSON.
    static std::string readString(const std::string& key, const std::string& defaultValue = "");
    // Stores a copy of the value in memory only; nothing reaches the file before save().
    static void write(const std::string& key, const fw::Value& value);

    // The file of the store that load or save opened last, where save writes it (the previous
    // version lies beside it as <file>.bak). Empty before the first load or save, and when no
    // data folder can be had (the store then lives in memory only).
    static std::string get_path();

    // Opens the shared object of the store name (see above), keeps it in _shared and returns its
    // data record (valid while _shared holds it).
    static fw::Value& loadData(const std::optional<std::string>& file);

private:
    // Opens the store as loadData does and puts the in-memory store into its record.
    static void putInto(const std::optional<std::string>& file, bool overwrite);
};

} // namespace cg
