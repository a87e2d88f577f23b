#include "platform/Excerpt.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace fw {

namespace {

constexpr std::string_view CUT = "...";

// Length of the well-formed UTF-8 character at s[i], or 0 when none starts there.
size_t charLength(std::string_view s, size_t i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte: no overlong forms, no surrogates
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return n;
}

// One character of the input, or one byte that is none, as an error line shows it.
struct Piece {
    size_t begin, end;
    std::string shown;
};

// The pieces from s[from] on that start before s[to]. A `from` inside a character moves past it.
std::vector<Piece> pieces(std::string_view s, size_t from, size_t to) {
    for (int k = 0; k < 3 && from > 0 && from < s.size() && (s[from] & 0xC0) == 0x80; ++k) ++from;
    std::vector<Piece> out;
    for (size_t i = from; i < to;) {
        const size_t n = charLength(s, i);
        const auto c = static_cast<unsigned char>(s[i]);
        if (n == 0 || c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out.push_back({i, i + 1, hex});
            ++i;
        } else {
            out.push_back({i, i + n, std::string(s.substr(i, n))});
            i += n;
        }
    }
    return out;
}

// The pieces [first, last) joined, with a cut mark where the text goes on beyond them.
std::string join(std::string_view s, const std::vector<Piece>& p, size_t first, size_t last) {
    std::string out;
    if (first < last && p[first].begin > 0) out += CUT;
    for (size_t i = first; i < last; ++i) out += p[i].shown;
    if (first < last && p[last - 1].end < s.size()) out += CUT;
    return out;
}

} // namespace

std::string excerpt(std::string_view text) {
    // Each piece shows at least the bytes it stands for, so a half never needs more input.
    const size_t half = (EXCERPT_BYTES - CUT.size()) / 2;
    const bool small = text.size() <= EXCERPT_BYTES;
    const std::vector<Piece> head = pieces(text, 0, small ? text.size() : half);
    size_t shown = 0;
    for (const Piece& p : head) shown += p.shown.size();
    if (small && shown <= EXCERPT_BYTES) return join(text, head, 0, head.size());

    std::string out;
    size_t used = 0, headEnd = 0;
    for (const Piece& p : head) {
        if (used + p.shown.size() > half) break;
        out += p.shown;
        used += p.shown.size();
        headEnd = p.end;
    }
    const std::vector<Piece> tail =
        small ? head : pieces(text, text.size() - half, text.size());
    size_t first = tail.size();
    used = 0;
    while (first > 0 && tail[first - 1].begin >= headEnd &&
           used + tail[first - 1].shown.size() <= half)
        used += tail[--first].shown.size();
    out += CUT;
    for (size_t i = first; i < tail.size(); ++i) out += tail[i].shown;
    return out;
}

std::string excerptAt(std::string_view input, size_t offset) {
    if (offset > input.size()) offset = input.size();
    // Two thirds of the room before the offset (the byte at it included), a third after it.
    const size_t lead = EXCERPT_BYTES * 2 / 3 - CUT.size();
    const size_t trail = EXCERPT_BYTES - EXCERPT_BYTES * 2 / 3 - CUT.size();
    const size_t from = offset > lead ? offset - lead : 0;
    const size_t to = std::min(input.size(), offset + 1 + trail);
    const std::vector<Piece> p = pieces(input, from, to);

    size_t split = 0;  // the first piece after the offset
    while (split < p.size() && p[split].begin <= offset) ++split;
    size_t first = split, used = 0;
    while (first > 0 && used + p[first - 1].shown.size() <= lead) used += p[--first].shown.size();
    size_t last = split;
    used = 0;
    while (last < p.size() && used + p[last].shown.size() <= trail) used += p[last++].shown.size();
    return "at offset " + std::to_string(offset) + " near '" + join(input, p, first, last) + "'";
}

} // namespace fw
