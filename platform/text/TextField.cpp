/*
 * Turns UTF-8 text into code points that each carry a fully resolved format, breaks them into
 * lines, and paints the lines as glyph coverage into the field's bitmap. The setters for text,
 * formats, wrapping and width call relayout. relayout measures advances, breaks paragraphs and
 * wrapped lines, computes textWidth and textHeight, and marks the bitmap stale. Height changes
 * only mark the bitmap stale, because layout does not use the height. When the bitmap is read,
 * redraw clears or reallocates it and blends in the Drawing that get_drawing builds from the
 * lines. Formats are resolved when characters are added, so later default-format changes only
 * reach new text.
 */
#include "platform/text/TextField.hpp"

#include <algorithm>
#include <cmath>

#include "platform/Assets.hpp"
#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/text/Font.hpp"

namespace fw {

namespace {

// The gutter is in pixels on each side, so the width available for text is the box width minus 4.
// A width of 100 gives 96.
constexpr int GUTTER = 2;

// Decodes UTF-8; a byte that starts no valid sequence becomes U+FFFD on its own.
std::vector<uint32_t> decode(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Reads the count of continuation bytes from the lead byte: 110xxxxx gives 1, 1110xxxx
        // gives 2, 11110xxx gives 3. Any other byte of 0x80 or above, including a stray
        // continuation byte, gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // 0x3F >> extra keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. For 0xC3 0xA9 this
        // gives 0x03, and then (0x03 << 6) | 0x29 = 0xE9.
        uint32_t cp = extra == 0 ? c : extra > 0 ? (c & (0x3Fu >> extra)) : 0;
        // Every continuation byte must lie inside the string before any is read.
        bool ok = extra >= 0 && i + extra < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the bad lead byte is consumed, so the bytes after it are decoded afresh. For
        // example, 0xE2 followed by 'A' gives U+FFFD and then 'A'.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Text stays visible with an unknown font name: the fallback is the first registered name in
// sorted order, then the first facade font asset that loads. Null results only when none exists.
std::shared_ptr<Font> fontFor(const std::string& name) {
    if (auto f = Font::find(name)) return f;
    // Unknown names fall back to any registered font so text still shows.
    for (const auto& n : Font::names())
        if (auto f = Font::find(n)) return f;
    for (const auto& asset : Assets::registeredFonts())
        if (asset)
            if (auto f = Font::find(asset->fontName)) return f;
    return nullptr;
}

bool isBreak(uint32_t c) { return c == '\n' || c == '\r'; }

} // namespace

TextField::TextField() {
    set_mouseEnabled(true);
    // Marking the field stale makes the first read create a bitmap of the default box size.
    markStale();
}

TextField::~TextField() = default;

int TextField::charCount(const std::string& utf8) { return static_cast<int>(decode(utf8).size()); }

// Starts from size 12, black, left alignment and zero leading and spacing, then lets the set
// fields of f override these. Every character therefore has font and size set, which layout and
// drawing dereference without checks.
TextFormat TextField::resolved(const TextFormat& f) const {
    TextFormat r(std::string(), 12, 0x000000);
    r.align = TextFormatAlign::LEFT;
    r.leading = 0;
    r.letterSpacing = 0.0;
    r.merge(f);
    return r;
}

void TextField::setChars(const std::string& text, bool append) {
    if (!append) _chars.clear();
    TextFormat f = resolved(_defaultFormat);
    for (uint32_t c : decode(text)) _chars.push_back({c, f});
}

void TextField::set_text(const std::string& text) {
    // _text keeps the given bytes, so get_text returns them even where decoding replaced bytes
    // with U+FFFD.
    _text = text;
    setChars(text, false);
    relayout();
}

void TextField::appendText(const std::string& text) {
    if (text.empty()) return;
    _text += text;
    setChars(text, true);
    relayout();
}

// Setting the default format does not trigger a relayout, because existing characters keep their
// resolved formats.
void TextField::set_defaultTextFormat(const TextFormat& format) { _defaultFormat = format; }

void TextField::setTextFormat(const TextFormat& format, int begin, int end) {
    const int n = static_cast<int>(_chars.size());
    // With 10 characters: (-1, x) covers 0..10, (3, -1) covers 3..4, (8, 20) is clamped to 8..10,
    // and (12, -1) becomes 10..10 and changes nothing.
    if (begin < 0) {
        begin = 0;
        end = n;
    } else if (end < 0) {
        end = begin + 1;
    }
    begin = std::clamp(begin, 0, n);
    end = std::clamp(end, begin, n);
    if (begin == end) return;
    // merge applies only the set fields of format, so each character keeps the rest of its own
    // resolved format.
    for (int i = begin; i < end; ++i) _chars[i].format.merge(format);
    relayout();
}

TextFormat TextField::getTextFormat(int index) const {
    // Out of range, the default format is returned as stored, not resolved.
    if (index < 0 || index >= static_cast<int>(_chars.size())) return _defaultFormat;
    return _chars[index].format;
}

void TextField::set_wordWrap(bool v) {
    if (v == _wordWrap) return;
    _wordWrap = v;
    relayout();
}

void TextField::set_width(double v) {
    // !(v > 0) also maps NaN to 0.
    if (!(v > 0)) v = 0;
    if (v == _boxWidth) return;
    _boxWidth = v;
    relayout();
}

void TextField::set_height(double v) {
    if (!(v > 0)) v = 0;
    if (v == _boxHeight) return;
    _boxHeight = v;
    markStale();
}

Rectangle TextField::getLocalBounds() const { return Rectangle(0, 0, _boxWidth, _boxHeight); }

// Adds letterSpacing to the glyph's advance. Without any font the advance is 0 and the spacing is
// dropped too.
double TextField::advanceOf(int index) const {
    const Char& ch = _chars[index];
    auto font = fontFor(*ch.format.font);
    double spacing = ch.format.letterSpacing.value_or(0);
    if (!font) return 0;
    return font->glyph(ch.code, *ch.format.size).advance + spacing;
}

void TextField::relayout() {
    _lines.clear();
    const int n = static_cast<int>(_chars.size());
    const double avail = _boxWidth - 2 * GUTTER;
    // Line breaks keep an advance of 0, so they never add to a line's width.
    std::vector<double> adv(n, 0);
    for (int i = 0; i < n; ++i)
        if (!isBreak(_chars[i].code)) adv[i] = advanceOf(i);

    auto addLine = [&](int b, int e, bool last) {
        Line line;
        line.begin = b;
        line.end = e;
        line.lastOfParagraph = last;
        for (int i = b; i < e; ++i) line.width += adv[i];
        // An empty line is as tall as the character that ends it (or the last one before it).
        int lo = b, hi = e;
        if (b == e) {
            if (b < n) hi = b + 1;
            else if (b > 0) lo = b - 1, hi = b;
        }
        // The line's leading comes from its first character's format.
        TextFormat first = lo < hi ? _chars[lo].format : resolved(_defaultFormat);
        line.leading = first.leading.value_or(0);
        if (lo == hi) {
            if (auto font = fontFor(*first.font)) {
                FontMetrics m = font->metrics(*first.size);
                line.ascent = m.ascent;
                line.descent = m.descent;
            }
        }
        for (int i = lo; i < hi; ++i) {
            const TextFormat& f = _chars[i].format;
            if (auto font = fontFor(*f.font)) {
                FontMetrics m = font->metrics(*f.size);
                line.ascent = std::max(line.ascent, m.ascent);
                line.descent = std::max(line.descent, m.descent);
            }
        }
        _lines.push_back(line);
    };

    int p = 0;
    // Empty text adds no lines, which is why it measures 0 x 0. Each pass handles one paragraph
    // from p up to the next break pe, or up to the end of the text.
    while (n > 0 && p <= n) {
        int pe = p;
        while (pe < n && !isBreak(_chars[pe].code)) ++pe;
        int b = p;
        // With the box 4 pixels wide or less, avail is 0 or less and the text does not wrap.
        if (_wordWrap && avail > 0) {
            double w = 0;
            int lastSpace = -1;
            for (int i = b; i < pe; ++i) {
                if (_chars[i].code == ' ') lastSpace = i;
                // The check i > b keeps at least one character on each line, so a glyph wider than
                // avail still gets a line of its own.
                if (w + adv[i] > avail && i > b) {
                    // The line is broken at the last space after b, and that space goes on neither
                    // line. If there is none, the break falls before character i. Example: avail
                    // 50, every advance 10, text "aaaa bbbb". At i = 5, w is 50, the line [0, 4)
                    // is added, b becomes 5, and w restarts at 10.
                    if (lastSpace > b) {
                        addLine(b, lastSpace, false);
                        b = lastSpace + 1;
                    } else {
                        addLine(b, i, false);
                        b = i;
                    }
                    lastSpace = -1;
                    w = 0;
                    // The width of the new line is recomputed through i, because its advance was
                    // not yet counted. The continue skips the w += adv[i] below.
                    for (int k = b; k <= i; ++k) {
                        if (_chars[k].code == ' ' && k < i) lastSpace = k;
                        w += adv[k];
                    }
                    continue;
                }
                w += adv[i];
            }
        }
        // The final piece of a paragraph is marked last, so JUSTIFY does not stretch it.
        addLine(b, pe, true);
        if (pe >= n) break;
        // "\r\n" is one break.
        p = pe + 1;
        // "\r\n" counts as one break. A break at the very end adds an empty last line: "a\n" has 2
        // lines.
        if (_chars[pe].code == '\r' && p < n && _chars[p].code == '\n') ++p;
        if (p == n) {
            addLine(n, n, true);
            break;
        }
    }

    _textWidth = 0;
    _textHeight = 0;
    for (size_t i = 0; i < _lines.size(); ++i) {
        _textWidth = std::max(_textWidth, _lines[i].width);
        _textHeight += _lines[i].ascent + _lines[i].descent;
        if (i + 1 < _lines.size()) _textHeight += _lines[i].leading;
    }
    // A text is often laid out several times as its box and formats are set one by one; it is
    // drawn once, when shown.
    markStale();
}

// A new Drawing is built on each call. Its fonts vector holds the fonts whose Glyphs it points to,
// so those pointers stay valid even if the registry drops the fonts.
std::shared_ptr<const TextField::Drawing> TextField::get_drawing() const {
    auto d = std::make_shared<Drawing>();
    d->width = ceilInt(_boxWidth);
    d->height = ceilInt(_boxHeight);
    if (_lines.empty() || d->width == 0 || d->height == 0) return d;
    const double avail = _boxWidth - 2 * GUTTER;
    double top = GUTTER;
    for (const Line& line : _lines) {
        const TextFormat& first = line.begin < line.end ? _chars[line.begin].format : resolved(_defaultFormat);
        const std::string align = first.align.value_or(TextFormatAlign::LEFT);
        double pen = GUTTER;
        double spaceExtra = 0;
        if (align == TextFormatAlign::RIGHT) {
            // A line wider than avail gets a pen left of the gutter or below 0, and drawOver clips
            // what falls outside.
            pen = GUTTER + avail - line.width;
        } else if (align == TextFormatAlign::CENTER) {
            pen = GUTTER + (avail - line.width) / 2;
        } else if (align == TextFormatAlign::JUSTIFY && !line.lastOfParagraph) {
            int spaces = 0;
            for (int i = line.begin; i < line.end; ++i) spaces += _chars[i].code == ' ';
            // JUSTIFY spreads the free width over the line's spaces. With avail 96, a line width
            // of 80 and 4 spaces, each space gains 4 pixels.
            if (spaces > 0 && avail > line.width) spaceExtra = (avail - line.width) / spaces;
        }
        // The baseline lies one line ascent below the line's top, which is converted with toInt.
        const int baseline = toInt(top) + line.ascent;
        for (int i = line.begin; i < line.end; ++i) {
            const Char& ch = _chars[i];
            auto font = fontFor(*ch.format.font);
            if (!font) continue;
            if (std::find(d->fonts.begin(), d->fonts.end(), font) == d->fonts.end()) d->fonts.push_back(font);
            const Glyph& g = font->glyph(ch.code, *ch.format.size);
            // Glyphs without an image, such as spaces, are not placed but still move the pen. The
            // colour keeps 24 bits, because coverage supplies the alpha.
            if (g.width > 0 && g.height > 0)
                d->glyphs.push_back({&g, nearestInt(pen) + g.left, baseline - g.top, *ch.format.color & 0xFFFFFFu});
            pen += g.advance + ch.format.letterSpacing.value_or(0);
            if (ch.code == ' ') pen += spaceExtra;
        }
        top += line.ascent + line.descent + line.leading;
    }
    return d;
}

void TextField::Drawing::drawOver(uint32_t* px, int stride, int rows) const {
    // Clips to the smaller of the box and the target buffer.
    const int w = std::min(width, stride), h = std::min(height, rows);
    for (const Placed& p : glyphs) {
        const Glyph& g = *p.glyph;
        const uint32_t rgb = p.rgb;
        for (int y = 0; y < g.height; ++y) {
            const int ty = p.y + y;
            if (ty < 0 || ty >= h) continue;
            for (int x = 0; x < g.width; ++x) {
                const int tx = p.x + x;
                if (tx < 0 || tx >= w) continue;
                const uint32_t cov = g.coverage[static_cast<size_t>(y) * g.width + x];
                if (cov == 0) continue;
                uint32_t& d = px[static_cast<size_t>(ty) * stride + tx];
                // Over a clear pixel the blend below gives the glyph's own colour and coverage.
                if (d == 0) {
                    d = (cov << 24) | rgb;
                    continue;
                }
                // A straight-alpha "over" blend. Coverage 128 in black over opaque white gives sa
                // ≈ 0.502 and oa = 1, so each channel is about 255 × 0.498 ≈ 127. oa is never 0
                // here, because cov > 0.
                const double sa = cov / 255.0, da = (d >> 24) / 255.0;
                const double oa = sa + da * (1 - sa);
                auto ch8 = [&](int shift) {
                    double s = (rgb >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                    return static_cast<uint32_t>(std::lround((s * sa + dc * da * (1 - sa)) / oa));
                };
                d = (static_cast<uint32_t>(std::lround(oa * 255)) << 24) | (ch8(16) << 16) | (ch8(8) << 8) | ch8(0);
            }
        }
    }
}

void TextField::redraw() {
    const int w = ceilInt(_boxWidth), h = ceilInt(_boxHeight);
    auto raster = get_bitmapData();
    // A new transparent bitmap is made only when the box size changed; otherwise the old one is
    // cleared to 0 and reused.
    if (!raster || raster->get_width() != w || raster->get_height() != h) {
        raster = std::make_shared<BitmapData>(w, h, true, 0);
        set_bitmapData(raster);
    } else {
        raster->fillRect(raster->get_rect(), 0);
    }
    if (_lines.empty() || w == 0 || h == 0) return;
    // The raster is w pixels wide, so w is passed as the stride.
    get_drawing()->drawOver(raster->beginWrite(), w, h);
}

const PropertyTable& TextField::staticTable() {
    static const PropertyTable table = [] {
        // Extends Bitmap's table. textWidth, textHeight, length and numLines are declared without
        // setters.
        PropertyTable t("TextField", &Bitmap::staticTable());
        t.declare<TextField>("text", &TextField::get_text, &TextField::set_text);
        t.declare<TextField>("wordWrap", &TextField::get_wordWrap, &TextField::set_wordWrap);
        t.declare<TextField>("selectable", &TextField::get_selectable, &TextField::set_selectable);
        t.declare<TextField>("width", &TextField::get_width, &TextField::set_width);
        t.declare<TextField>("height", &TextField::get_height, &TextField::set_height);
        t.declare<TextField>("textWidth", &TextField::get_textWidth);
        t.declare<TextField>("textHeight", &TextField::get_textHeight);
        t.declare<TextField>("length", &TextField::get_length);
        t.declare<TextField>("numLines", &TextField::get_numLines);
        return t;
    }();
    return table;
}

} // namespace fw
