#pragma once
// Short quotes of outside input for error lines. A file may hold a 3 MB string or number; the
// line that reports it stays short and printable, and says where in the file it went wrong.
#include <cstddef>
#include <string>
#include <string_view>

namespace fw {

// The most bytes an excerpt shows, its "..." marks included.
inline constexpr size_t EXCERPT_BYTES = 60;

// `text` fit for an error line, without quotes around it: whole when short, otherwise its start and
// its end with "..." between them. Control characters and bytes that are not UTF-8 show as \xNN;
// a cut never splits a character.
std::string excerpt(std::string_view text);

// Where `input` goes wrong at byte `offset` (clamped to its end): "at offset N near '<piece>'",
// the piece being mostly the bytes before the offset and the byte at it, with "..." where the
// input goes on. Shown as excerpt() shows text.
std::string excerptAt(std::string_view input, size_t offset);

} // namespace fw
