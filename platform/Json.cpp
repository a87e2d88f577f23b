#include "platform/Json.hpp"

#include <cmath>

#include "platform/Error.hpp"
#include "platform/Excerpt.hpp"

namespace fw {

namespace {

// Deepest nesting of arrays and records in the text, ignoring brackets inside strings. Stops
// early once over `limit`.
size_t nestingDepth(std::string_view text, size_t limit) {
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char ch : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (ch == '\\') escaped = true;
            else if (ch == '"') inString = false;
            continue;
        }
        switch (ch) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) return deepest;
            }
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

// Reads a text through events only, to learn where and why the parser refuses it: the position it
// stopped at and the token it had read, which the parser's own message quotes whole.
class FailurePoint : public nlohmann::json_sax<Value> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(size_t position, const std::string& token,
                     const Value::exception& e) override {
        failed = true;
        this->position = position;
        this->token = token;
        message = e.what();
        return false;
    }

    bool failed = false;
    size_t position = 0;  // bytes read, the one that failed included
    std::string token, message;
};

// The reason a text cannot be parsed, with a short excerpt at the offset where it goes wrong in
// place of the token the parser read (a 3 MB number or string would make a 3 MB line).
std::string failure(std::string_view text, const std::exception& e) {
    FailurePoint point;
    Value::sax_parse(text.begin(), text.end(), &point);
    if (!point.failed) return excerpt(e.what());
    std::string reason = point.message;
    for (const char* clause : {"; last read: '", " parsing '"}) {
        const std::string quoted = clause + point.token + "'";
        if (size_t at = reason.find(quoted); at != std::string::npos) {
            reason.erase(at, quoted.size());
            break;
        }
    }
    return reason + " " + excerptAt(text, point.position > 0 ? point.position - 1 : 0);
}

void checkFinite(const Value& v, std::string& path) {
    if (v.is_number_float()) {
        if (!std::isfinite(v.get<double>()))
            throwError("Cannot write a non-finite number at " + (path.empty() ? "/" : path));
    } else if (v.is_array()) {
        size_t i = 0;
        for (const auto& item : v) {
            size_t mark = path.size();
            path += "/" + std::to_string(i++);
            checkFinite(item, path);
            path.resize(mark);
        }
    } else if (v.is_object()) {
        for (const auto& [key, item] : v.items()) {
            size_t mark = path.size();
            path += "/" + key;
            checkFinite(item, path);
            path.resize(mark);
        }
    }
}

} // namespace

Value parseJson(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes)
        throwError("Invalid JSON: text of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                   std::to_string(limits.maxBytes));
    // The lexer takes a NUL for the end of the text and would accept what came before it.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos)
        throwError("Invalid JSON: NUL byte at offset " + std::to_string(nul));
    if (nestingDepth(text, limits.maxDepth) > limits.maxDepth)
        throwError("Invalid JSON: nesting deeper than " + std::to_string(limits.maxDepth) + " levels");
    try {
        return Value::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throwError("Invalid JSON: " + failure(text, e));
    }
}

std::string stringifyJson(const Value& value, int indent) {
    std::string path;
    checkFinite(value, path);
    try {
        return value.dump(indent);
    } catch (const nlohmann::json::exception& e) {
        throwError(std::string("Cannot write JSON: ") + e.what());
    }
}

} // namespace fw
