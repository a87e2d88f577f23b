#include "platform/NumberText.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <double-conversion/double-to-string.h>
#include <double-conversion/string-to-double.h>

namespace fw {

namespace {

using double_conversion::DoubleToStringConverter;
using double_conversion::StringToDoubleConverter;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Appends the digits, then zeros up to `count` digits in all.
void appendPadded(std::string& out, const char* digits, int length, int count) {
    out.append(digits, static_cast<size_t>(length));
    if (count > length) out.append(static_cast<size_t>(count - length), '0');
}

} // namespace

std::string numberText(double value) {
    const bool negative = std::signbit(value);
    std::string out = negative ? "-" : "";
    if (std::isnan(value)) return out + "nan";
    if (std::isinf(value)) return out + "inf";

    // The value is 0.<digits> * 10^point.
    char digits[DoubleToStringConverter::kBase10MaximalLength + 1];
    bool sign = false;
    int length = 0, point = 0;
    DoubleToStringConverter::DoubleToAscii(value, DoubleToStringConverter::SHORTEST, 0, digits, sizeof digits,
                                           &sign, &length, &point);

    const int exponent = point - 1;
    const int exponentDigits = std::abs(exponent) >= 100 ? 3 : 2;
    const int scientificLength = length + (length > 1 ? 1 : 0) + 2 + exponentDigits;
    const int fixedLength = point <= 0 ? 2 - point + length : (point >= length ? point : length + 1);

    if (fixedLength <= scientificLength) {
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-point), '0');
            out.append(digits, static_cast<size_t>(length));
        } else if (point < length) {
            out.append(digits, static_cast<size_t>(point));
            out += '.';
            out.append(digits + point, static_cast<size_t>(length - point));
        } else {
            // A whole number in fixed form shows its exact digits, not the shortest ones padded
            // with zeros: 2^70 ends in ...303424, not ...300000. Fixed form is only chosen while
            // it is as short as scientific, so this stays within 23 digits.
            char exact[32];
            int exactLength = 0, exactPoint = 0;
            DoubleToStringConverter::DoubleToAscii(value, DoubleToStringConverter::FIXED, 0, exact, sizeof exact,
                                                   &sign, &exactLength, &exactPoint);
            appendPadded(out, exact, exactLength, exactPoint);
        }
        return out;
    }

    out += digits[0];
    if (length > 1) {
        out += '.';
        out.append(digits + 1, static_cast<size_t>(length - 1));
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude >= 100) out += static_cast<char>('0' + magnitude / 100);
    out += static_cast<char>('0' + magnitude / 10 % 10);
    out += static_cast<char>('0' + magnitude % 10);
    return out;
}

std::from_chars_result parseNumber(const char* first, const char* last, double& value) {
    // The library's reader accepts more than this (a leading '+', for one), so the number's
    // extent is found here and only that is handed over.
    const char* p = first;
    if (p != last && *p == '-') ++p;
    bool anyDigit = false, nonZero = false;
    for (; p != last && isDigit(*p); ++p) {
        anyDigit = true;
        nonZero |= *p != '0';
    }
    if (p != last && *p == '.') {
        ++p;
        for (; p != last && isDigit(*p); ++p) {
            anyDigit = true;
            nonZero |= *p != '0';
        }
    }
    if (!anyDigit) return {first, std::errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && isDigit(*q)) {
            while (q != last && isDigit(*q)) ++q;
            p = q;
        }
    }
    // The library takes an int length; a longer text is not a number anyone wrote.
    if (p - first > INT_MAX) return {first, std::errc::invalid_argument};

    static const StringToDoubleConverter reader(StringToDoubleConverter::NO_FLAGS, 0.0,
                                                std::numeric_limits<double>::quiet_NaN(), nullptr, nullptr);
    int used = 0;
    const double parsed = reader.StringToDouble(first, static_cast<int>(p - first), &used);
    if (used != p - first || std::isnan(parsed)) return {first, std::errc::invalid_argument};
    value = parsed;
    if (std::isinf(parsed) || (parsed == 0 && nonZero)) return {p, std::errc::result_out_of_range};
    return {p, std::errc{}};
}

} // namespace fw
