#include "platform/Value.hpp"

#include <cctype>

#include "platform/NumberText.hpp"

namespace fw {

namespace {

// The decimal number at the start of the text (after white space), or 0.
double leadingNumber(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_t start = i;
    size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) { ++i; ++digits; }
    }
    if (digits == 0) return 0;
    size_t end = i;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        size_t expStart = j;
        while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        if (j > expStart) end = j;
    }
    // Out of the double range the value is an infinity or a zero by the number's size: the sign
    // of its exponent alone would make a long fraction infinite and a long integer zero.
    double v = 0;
    parseNumber(s.data() + start, s.data() + end, v);
    return negative ? -v : v;
}

} // namespace

double toNumber(const Value& value) {
    switch (value.type()) {
    case Value::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case Value::value_t::number_integer: return static_cast<double>(value.get<int64_t>());
    case Value::value_t::number_unsigned: return static_cast<double>(value.get<uint64_t>());
    case Value::value_t::number_float: return value.get<double>();
    case Value::value_t::string: return leadingNumber(value.get_ref<const std::string&>());
    default: return 0;
    }
}

} // namespace fw
