#pragma once
// A box of formatted text: lays the text out (lines broken on "\n" and, with wordWrap, between
// words), and shows it as a bitmap, redrawn when it is next read after the text, a format or the
// box changed.
// Drawing a text field into a BitmapData (BitmapData::draw) draws that bitmap.
//
// Layout: a 2-pixel gutter on every side; line height = the largest ascent + descent of the
// line's characters; `leading` of a line's first character is added below every line but the
// last (so a single line's textHeight has no leading); alignment per line from its first
// character's format. An empty text measures 0 x 0. Indices of setTextFormat and the format
// runs are in characters (code points) of the UTF-8 text.
//
// The box: `width`/`height` (pixels, default 100 x 100) are the box, not a scale. Hit tests and
// getLocalBounds use (0, 0, width, height). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Bitmap.hpp"
#include "platform/text/TextFormat.hpp"

namespace fw {

class Font;
struct Glyph;

class TextField : public Bitmap {
public:
    TextField();
    ~TextField() override;

    const std::string& get_text() const { return _text; }
    // Replaces the text; every character takes the default text format.
    void set_text(const std::string& text);
    // Appends text in the default text format.
    void appendText(const std::string& text);
    int get_length() const { return static_cast<int>(_chars.size()); }

    // The format given to new text (set_text, appendText). Text already there keeps its formats.
    const TextFormat& get_defaultTextFormat() const { return _defaultFormat; }
    void set_defaultTextFormat(const TextFormat& format);
    // Applies the set fields of `format` to characters [begin, end). begin -1: the whole text;
    // end -1: up to begin + 1. Indices are clamped to the text.
    void setTextFormat(const TextFormat& format, int begin = -1, int end = -1);
    // The format of character index (the default format when out of range).
    TextFormat getTextFormat(int index) const;

    bool get_wordWrap() const { return _wordWrap; }
    void set_wordWrap(bool v);
    bool get_selectable() const { return _selectable; }
    void set_selectable(bool v) { _selectable = v; }

    // The box, pixels. Negative values count as 0. These hide DisplayObject's scaling width.
    double get_width() const { return _boxWidth; }
    void set_width(double v);
    double get_height() const { return _boxHeight; }
    void set_height(double v);

    // Size of the laid-out text without the gutter, pixels.
    double get_textWidth() const { return _textWidth; }
    double get_textHeight() const { return _textHeight; }
    int get_numLines() const { return static_cast<int>(_lines.size()); }

    Rectangle getLocalBounds() const override;

    // The laid-out text as glyphs placed in the box: what the field draws, apart from the field,
    // so that it draws the same pixels whatever the field becomes later (it keeps its fonts).
    struct Drawing {
        struct Placed {
            const Glyph* glyph = nullptr;
            int x = 0;  // the glyph image's top-left corner in the box
            int y = 0;
            uint32_t rgb = 0;
        };
        int width = 0;  // the box, whole pixels
        int height = 0;
        std::vector<Placed> glyphs;
        std::vector<std::shared_ptr<Font>> fonts;

        // Draws the glyphs over width x height pixels (straight ARGB, row-major), clipped to the
        // box and to them. Over transparent pixels this gives the field's own bitmap.
        void drawOver(uint32_t* pixels, int width, int height) const;
    };
    std::shared_ptr<const Drawing> get_drawing() const;

    // Number of code points in UTF-8 text (invalid bytes count as one each).
    static int charCount(const std::string& utf8);

    static const PropertyTable& staticTable();
    const PropertyTable& propertyTable() const override { return staticTable(); }

private:
    struct Char {
        uint32_t code;
        TextFormat format; // fully resolved
    };
    struct Line {
        int begin = 0;
        int end = 0; // exclusive, without the break
        double width = 0;
        int ascent = 0;
        int descent = 0;
        int leading = 0;
        bool lastOfParagraph = true;
    };

    TextFormat resolved(const TextFormat& f) const;
    void setChars(const std::string& text, bool append);
    void relayout();
    double advanceOf(int index) const;
    // Draws the laid-out text into the bitmap; called when the bitmap is read after a change.
    void redraw() override;

    std::string _text;
    std::vector<Char> _chars;
    std::vector<Line> _lines;
    TextFormat _defaultFormat;
    bool _wordWrap = false;
    bool _selectable = true;
    double _boxWidth = 100;
    double _boxHeight = 100;
    double _textWidth = 0;
    double _textHeight = 0;
};

} // namespace fw
