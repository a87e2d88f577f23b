/*
 * Turns a store file's bytes into a record and a record back into bytes, and on each side refuses
 * what the other side would reject. parse leaves the depth and size bounds to parseJson and then
 * checks the top level. serialise first walks the data with checkStorable, so the error names the
 * path of the first bad value, then stringifies the data and checks its length.
 */
#include "platform/storage/StoreFormat.hpp"

#include <cmath>

#include "platform/Error.hpp"
#include "platform/Json.hpp"

namespace fw {

namespace {

// Checks what the writer must refuse, walking no deeper than MAX_DEPTH + 1.
void checkStorable(const Value& v, size_t depth, std::string& path) {
    auto refuse = [&](const std::string& what) {
        // path is built from the keys and indexes passed on the way down; the top level shows as
        // "/".
        throwError("Cannot store " + what + " at " + (path.empty() ? "/" : path));
    };
    switch (v.type()) {
    case Value::value_t::binary: refuse("a binary value"); break;
    case Value::value_t::discarded: refuse("a discarded value"); break;
    case Value::value_t::number_float:
        if (!std::isfinite(v.get<double>())) refuse("a non-finite number");
        break;
    case Value::value_t::array:
    case Value::value_t::object: {
        // The top record is checked at depth 0 and needs 1 ≤ MAX_DEPTH; an array inside it needs
        // 2. So 32 levels pass, and a 33rd is refused before its children are walked.
        if (depth + 1 > StoreFormat::MAX_DEPTH)
            refuse("data nested deeper than " + std::to_string(StoreFormat::MAX_DEPTH) + " levels");
        if (v.is_array()) {
            size_t i = 0;
            for (const auto& item : v) {
                size_t mark = path.size();
                path += "/" + std::to_string(i++);
                checkStorable(item, depth + 1, path);
                // The path is cut back after each child so that siblings do not inherit each
                // other's segments, giving for example "/list/3".
                path.resize(mark);
            }
        } else {
            for (const auto& [key, item] : v.items()) {
                size_t mark = path.size();
                path += "/" + key;
                checkStorable(item, depth + 1, path);
                path.resize(mark);
            }
        }
        break;
    }
    default: break;
    }
}

} // namespace

Value StoreFormat::parse(std::string_view bytes) {
    Value v;
    try {
        v = parseJson(bytes, JsonLimits{MAX_DEPTH, MAX_BYTES});
    } catch (const Error& e) {
        // Every parser refusal is re-thrown with the "Invalid store:" prefix that callers expect.
        throwError("Invalid store: " + e.text());
    }
    if (!v.is_object()) throwError("Invalid store: the top level is not a record");
    return v;
}

std::string StoreFormat::serialise(const Value& data) {
    if (!data.is_object()) throwError("Cannot store a value that is not a record at /");
    std::string path;
    checkStorable(data, 0, path);
    std::string text;
    try {
        text = stringifyJson(data);
    } catch (const Error& e) {
        throwError("Cannot store the data: " + e.text());
    }
    // The length is checked after stringifying, because it depends on the text form and not on the
    // value.
    if (text.size() > MAX_BYTES)
        throwError("Cannot store " + std::to_string(text.size()) + " bytes at /: the limit is " +
                   std::to_string(MAX_BYTES));
    return text;
}

} // namespace fw
