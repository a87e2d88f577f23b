#pragma once
// Text serialisation of values. Reading is safe on hostile input: sizes and nesting are bounded and
// every failure is an fw::Error with a readable reason; nothing crashes or loops.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Value.hpp"

namespace fw {

struct JsonLimits {
    size_t maxDepth = 64;                   // arrays and records nested deeper are refused
    size_t maxBytes = 64u * 1024u * 1024u;  // longer texts are refused
};

// Parses one JSON document (surrounding white space allowed, nothing else after it). Throws
// fw::Error "Invalid JSON: <reason>" for malformed text, text over the limits, invalid UTF-8 and
// numbers out of the float range. A reason quotes no more of the text than a short excerpt at the
// byte offset where it goes wrong (see excerptAt).
Value parseJson(std::string_view text, const JsonLimits& limits = {});

// Writes compact JSON (indent < 0) or indented JSON. Floats are written with enough digits to read
// back to the same double, and always with a fraction or exponent so they read back as floats.
// NaN and infinities cannot be written: they throw fw::Error naming the path of the value
// (e.g. "Cannot write a non-finite number at /scores/2"), so a caller never stores a value that
// reads back as something else. Strings must be valid UTF-8, or fw::Error is thrown.
std::string stringifyJson(const Value& value, int indent = -1);

} // namespace fw
