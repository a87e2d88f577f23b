/*
 * Implements the store over one shared object at a time: loadData opens the object for a name and
 * keeps it in _shared, load copies its record into _data, and each save first copies _data back
 * through putInto, then flushes _shared. Typed readers all go through read().
 */
#include "engine/storage/Data.hpp"

#include "platform/Num.hpp"
#include "platform/NumberText.hpp"
#include "platform/storage/SharedObject.hpp"

namespace cg {

// Starts as the empty string, so stores open without a sub-folder until id is set.
std::optional<std::string> Data::id = std::string();
std::shared_ptr<fw::SharedObject> Data::_shared;
fw::Value Data::_data = fw::Value::object();

void Data::staticInit() {
    id = std::string();
    _shared.reset();
    _data = fw::Value::object();
}

fw::Value& Data::loadData(const std::optional<std::string>& file) {
    const std::string name = file ? *file : std::string(DEFAULT_FILE);
    // With id "p1" and file "save" the name is "Cindergrid/p1/save" with local path "/"; with the
    // empty id it is "Cindergrid/save".
    if (id && id->empty()) {
        _shared = fw::SharedObject::getLocal(std::string(PREFIX) + "/" + name);
    } else {
        _shared = fw::SharedObject::getLocal(std::string(PREFIX) + "/" + (id ? *id : std::string("null")) + "/" + name,
                                             std::string("/"));
    }
    return _shared->get_data();
}

void Data::load(const std::optional<std::string>& file) {
    // A null file becomes the empty name here, so this opens "Cindergrid/" rather than
    // DEFAULT_FILE.
    const fw::Value& stored = loadData(file ? *file : std::string());
    fw::Value fresh = fw::Value::object();
    // _data is replaced only after every stored field has been copied into a new record, so it
    // stays a record.
    for (const auto& [key, value] : stored.items()) fresh[key] = value;
    _data = std::move(fresh);
}

void Data::putInto(const std::optional<std::string>& file, bool overwrite) {
    // The previously opened object is left alone: clearing it would wipe its file before the new
    // one is written, and would wipe another store's file when the names differ.
    fw::Value& stored = loadData(file ? *file : std::string());
    // Stored {a, b} with memory {a} ends as {a} with overwrite, or as {a, b} with a taken from
    // memory without it.
    if (overwrite) stored = fw::Value::object();
    for (const auto& [key, value] : _data.items()) stored[key] = value;
}

bool Data::save(const std::optional<std::string>& file, bool overwrite) {
    putInto(file, overwrite);
    return _shared->flush(SIZE) == fw::SharedObjectFlushStatus::FLUSHED;
}

bool Data::saveChanged(const std::optional<std::string>& file, bool overwrite) {
    putInto(file, overwrite);
    // Unchanged data only pushes out a write left by saveSoon; if that does not report FLUSHED, a
    // full flush follows.
    if (!_shared->changed() && _shared->finishWrites() == fw::SharedObjectFlushStatus::FLUSHED) return true;
    return _shared->flush(SIZE) == fw::SharedObjectFlushStatus::FLUSHED;
}

bool Data::saveSoon(const std::optional<std::string>& file, bool overwrite, std::function<void()> written) {
    putInto(file, overwrite);
    if (!_shared->changed()) return true;
    // Any status other than FAILED counts as success, as the write is still to come.
    return _shared->flushLater(SIZE, std::move(written)) != fw::SharedObjectFlushStatus::FAILED;
}

fw::Value Data::read(const std::string& key, const fw::Value& defaultValue) {
    auto it = _data.find(key);
    // A stored null counts as absent, so the default is returned.
    if (it != _data.end() && !it->is_null()) return *it;
    return defaultValue;
}

int32_t Data::readInt(const std::string& key, int32_t defaultValue) {
    return fw::toInt(fw::toNumber(read(key, defaultValue)));
}

bool Data::readBool(const std::string& key, bool defaultValue) {
    // A stored 0.5 truncates to 0 and reads as false.
    return fw::toInt(fw::toNumber(read(key, defaultValue))) != 0;
}

std::string Data::readString(const std::string& key, const std::string& defaultValue) {
    fw::Value v = read(key, defaultValue);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    // Floats go through numberText; integers, bools, arrays and records through dump.
    if (v.is_number_float()) return fw::numberText(v.get<double>());
    return v.dump();
}

void Data::write(const std::string& key, const fw::Value& value) { _data[key] = value; }

std::string Data::get_path() { return _shared ? _shared->get_path() : std::string(); }

} // namespace cg
