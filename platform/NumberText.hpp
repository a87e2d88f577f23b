#pragma once
// Doubles to text and back, with the same bytes on every build: the desktop's C++ library and the
// web toolchain's differ, so neither's floating-point conversions are used.
#include <charconv>
#include <string>

namespace fw {

// The shortest text that reads back to exactly `value`, laid out as
// std::to_chars(first, last, double) lays it out: fixed or scientific, whichever is shorter (fixed
// on a tie); a whole number in fixed form is written with all of its exact digits
// (2^70 is "1180591620717411303424"); the exponent has at least two digits ("1e-04", "1e+21").
// Zeros are "0" and "-0"; infinities "inf" and "-inf"; NaN "nan", or "-nan" when its sign is set.
std::string numberText(double value);

// Reads a decimal number at `first`, as std::from_chars(first, last, value) does in its general
// format: an optional '-', digits with an optional '.' (at least one digit on either side), and an
// optional exponent, taken only when digits follow the 'e' or 'E' and its optional sign. No leading
// '+' or white space, and no hexadecimal, infinity or NaN words.
// - No number there: ec is std::errc::invalid_argument, ptr is `first`, `value` is left alone.
// - Otherwise ptr is just past the number and `value` is the nearest double (ties to even).
//   When the text is beyond the doubles' range, ec is std::errc::result_out_of_range and `value`
//   is what it rounds to: an infinity for a huge number, a zero for a tiny one, with its sign.
std::from_chars_result parseNumber(const char* first, const char* last, double& value);

} // namespace fw
