/*
 * Tests text layout and drawing against a real TrueType font read from disk and registered under a
 * test name before each test. Most tests build fields through the fixture's helper, which sets a
 * 200x100 box and a default format, and then check line counts, widths, per-character formats,
 * wrapping, alignment, clipping and drawn pixels. The font and asset registries are reset in both
 * SetUp and TearDown, so no registration leaks between tests. Pixel checks read alpha from
 * transparent bitmaps, and the last test compares against a stored golden image with a tolerance
 * of 4.
 */
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "platform/Assets.hpp"
#include "platform/ByteArray.hpp"
#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/text/Font.hpp"
#include "platform/text/TextField.hpp"
#include "platform/text/TextFormat.hpp"
#include "support/GoldenImage.hpp"

namespace {

const char* FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* FONT = "Test Sans";

// Reads the whole file into memory; a file that cannot be opened gives an empty vector rather than
// an exception, and SetUp turns that into a failed assertion.
std::vector<uint8_t> fontBytes() {
    std::ifstream in(FONT_PATH, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting before registering clears whatever an earlier test left, so find() and the
        // fallback see only this test's fonts.
        fw::Font::reset();
        fw::Assets::reset();
        auto bytes = fontBytes();
        ASSERT_FALSE(bytes.empty()) << "missing test font " << FONT_PATH;
        font = fw::Font::registerFont(FONT, bytes);
    }
    void TearDown() override {
        fw::Font::reset();
        fw::Assets::reset();
    }

    // Every field gets a 200x100 box; tests that need another box set it afterwards.
    std::shared_ptr<fw::TextField> field(const std::string& text, int size = 20,
                                         uint32_t color = 0xFFFFFF) {
        auto f = std::make_shared<fw::TextField>();
        f->set_defaultTextFormat(fw::TextFormat(FONT, size, color));
        f->set_width(200);
        f->set_height(100);
        f->set_text(text);
        return f;
    }

    // One line with no leading: ascent plus descent at the size, the unit the metrics cases
    // multiply by their line count.
    int lineHeight(int size) {
        fw::FontMetrics m = font->metrics(size);
        return m.ascent + m.descent;
    }

    // Leftmost and rightmost column holding any ink, or -1.
    static std::pair<int, int> inkColumns(const fw::BitmapData& b) {
        // Columns are scanned left to right and each stops at its first pixel with nonzero alpha;
        // lo keeps the first inked column and hi the last, so a bitmap with no ink gives {-1, -1}.
        int lo = -1, hi = -1;
        for (int x = 0; x < b.get_width(); ++x)
            for (int y = 0; y < b.get_height(); ++y)
                if (b.getPixel32(x, y) >> 24) {
                    if (lo < 0) lo = x;
                    hi = x;
                    break;
                }
        return {lo, hi};
    }

    std::shared_ptr<fw::Font> font;
};

TEST_F(TextFieldTest, FontsLoadFromBytesFilesAndFacadeAssetsWithClearErrors) {
    EXPECT_GT(font->metrics(20).ascent, 10);
    EXPECT_GT(font->glyph('A', 20).advance, 5);
    // The same address from two calls shows that a glyph is cached per character and size.
    EXPECT_EQ(&font->glyph('A', 20), &font->glyph('A', 20)); // cached

    try {
        // Four bytes are not a font: registration must throw and name the font in quotes.
        fw::Font::registerFont("Broken", std::vector<uint8_t>{1, 2, 3, 4});
        FAIL() << "bad bytes accepted";
    } catch (const fw::Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"Broken\""), std::string::npos) << e.what();
        // Damaged content, not a fault of the program: reported without a stack trace.
        EXPECT_EQ(e.kind(), fw::Error::Kind::Resource);
    }
    try {
        fw::Font::registerFontFile("Gone", "/nonexistent/gone.ttf");
        FAIL() << "missing file accepted";
    } catch (const fw::Error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/gone.ttf"), std::string::npos) << e.what();
    }

    // A font the asset facade registered is found by its name: from a path and from bytes.
    auto fromPath = std::make_shared<fw::FontAsset>();
    fromPath->fontName = "By Path";
    fromPath->path = FONT_PATH;
    fw::Assets::registerFont(fromPath);
    auto fromBytes = std::make_shared<fw::FontAsset>();
    fromBytes->fontName = "By Bytes";
    auto bytes = fontBytes();
    // Built from the same bytes as the file, so both registrations come from identical contents.
    fromBytes->bytes = std::make_shared<fw::ByteArray>(bytes.data(), bytes.size());
    fw::Assets::registerFont(fromBytes);
    ASSERT_NE(fw::Font::find("By Path"), nullptr);
    ASSERT_NE(fw::Font::find("By Bytes"), nullptr);
    // The font reports the name it was registered under.
    EXPECT_EQ(fw::Font::find("By Bytes")->get_fontName(), "By Bytes");
    EXPECT_EQ(fw::Font::find("Nobody"), nullptr);

    // The file is read whole, in however many blocks: its glyphs are those of its bytes, from
    // the first table to the last.
    for (uint32_t c : {uint32_t('A'), uint32_t('g'), uint32_t(0x20AC), uint32_t(0x4E2D)}) {
        // Two ASCII letters and two code points beyond ASCII; equal advances and coverage show
        // that both loading paths decoded the same tables.
        const fw::Glyph& a = fw::Font::find("By Path")->glyph(c, 20);
        const fw::Glyph& b = fw::Font::find("By Bytes")->glyph(c, 20);
        EXPECT_EQ(a.advance, b.advance) << c;
        EXPECT_EQ(a.coverage, b.coverage) << c;
    }
}

TEST_F(TextFieldTest, MetricsOfLinesLeadingAndEmptyText) {
    const int lh = lineHeight(20);
    struct Case {
        const char* text;
        int leading;
        int lines;
        int height;
    };
    // Worked case: "a\r\nb\nc" with leading 3 has three lines, so 3 * lh plus leading between
    // lines only, 2 * 3 = 6.
    const Case cases[] = {
        {"", 0, 0, 0},                     // empty text measures 0 x 0
        {"Hello", 0, 1, lh},
        {"Hello", 7, 1, lh},               // no leading after the last line
        {"a\nb", 0, 2, 2 * lh},
        {"a\nb", 7, 2, 2 * lh + 7},
        {"a\r\nb\nc", 3, 3, 3 * lh + 6},   // "\r\n" is one break
        {"a\n", 0, 2, 2 * lh},             // a trailing break opens an empty line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto f = std::make_shared<fw::TextField>();
        fw::TextFormat fmt(FONT, 20);
        fmt.leading = c.leading;
        f->set_defaultTextFormat(fmt);
        f->set_text(c.text);
        EXPECT_EQ(f->get_numLines(), c.lines);
        EXPECT_DOUBLE_EQ(f->get_textHeight(), c.height);
        // Only empty text has a width the test can state exactly, 0.
        if (c.lines == 0) {
            EXPECT_DOUBLE_EQ(f->get_textWidth(), 0);
        }
    }

    auto one = field("Hi");
    auto two = field("HiHi");
    // Widths add up: twice the string measures twice as wide, to within 1e-9.
    EXPECT_NEAR(two->get_textWidth(), 2 * one->get_textWidth(), 1e-9);
    auto lines = field("Hi\nHiHi");
    // The text width is that of the widest line, here "HiHi".
    EXPECT_DOUBLE_EQ(lines->get_textWidth(), two->get_textWidth());
}

TEST_F(TextFieldTest, WordWrapBreaksBetweenWordsWithinTheBox) {
    auto f = field("one two three four five six");
    const double oneLine = f->get_textWidth();
    f->set_width(80);
    EXPECT_EQ(f->get_numLines(), 1); // no wrap until asked
    f->set_wordWrap(true);
    EXPECT_GT(f->get_numLines(), 2);
    // Wrapped lines stay within the box width less 4 pixels and are narrower than the unwrapped
    // line.
    EXPECT_LE(f->get_textWidth(), 80 - 4);
    EXPECT_LT(f->get_textWidth(), oneLine);
    // A word longer than the box is broken inside.
    auto g = field("abcdefghijklmnopqrstuvwxyz");
    g->set_width(60);
    g->set_wordWrap(true);
    EXPECT_GT(g->get_numLines(), 1);
    EXPECT_LE(g->get_textWidth(), 60 - 4);
}

TEST_F(TextFieldTest, FormatsApplyPerRangeAndNewTextTakesTheDefault) {
    auto f = field("abc");
    const double small = f->get_textHeight();
    // Only size is set; the other fields stay unset, so applying this format keeps them as they
    // were.
    fw::TextFormat big;
    big.size = 40;
    // The range [1, 2) covers only the second character, so indices 0 and 2 keep size 20.
    f->setTextFormat(big, 1, 2);
    EXPECT_EQ(*f->getTextFormat(0).size, 20);
    EXPECT_EQ(*f->getTextFormat(1).size, 40);
    EXPECT_EQ(*f->getTextFormat(1).font, FONT); // unset fields keep what was there
    EXPECT_EQ(*f->getTextFormat(2).size, 20);
    EXPECT_GT(f->get_textHeight(), small);
    f->setTextFormat(big, 5, 9); // out of range: nothing
    // New text drops the range formats: every character takes the default again, so index 1 is
    // back to size 20.
    f->set_text("xyz");
    EXPECT_EQ(*f->getTextFormat(1).size, 20);
    // With no range, the format applies to all of the current text.
    f->setTextFormat(big);
    EXPECT_EQ(*f->getTextFormat(2).size, 40);
    // Indices count characters, not bytes.
    auto u = field("\xC3\xA9t\xC3\xA9");
    // Each two-byte "\xC3\xA9" sequence is one character, so 5 bytes give a length of 3.
    EXPECT_EQ(u->get_length(), 3);
    u->setTextFormat(big, 2, 3);
    EXPECT_EQ(*u->getTextFormat(2).size, 40);
    // 'a', a two-byte sequence, a three-byte sequence and a lone 0xFF byte, which UTF-8 cannot
    // start a character with, count as 4.
    EXPECT_EQ(fw::TextField::charCount("a\xC3\xA9\xE2\x82\xAC\xFF"), 4);
}

TEST_F(TextFieldTest, DrawsColouredInkInsideTheBoxAlignedAsAsked) {
    auto f = field("Hi", 20, 0xFF0000);
    fw::BitmapData target(200, 100, true, 0);
    target.draw(*f);
    bool full = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            uint32_t p = target.getPixel32(x, y);
            // Only fully opaque pixels are checked for colour, because antialiased edges have
            // partial alpha.
            if ((p >> 24) == 0xFF) {
                full = true;
                EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u);
            }
        }
    EXPECT_TRUE(full);
    auto [left, leftEnd] = inkColumns(target);
    // Ink starts at or past column 2 and ends before 2 + textWidth plus 3 pixels of slack.
    EXPECT_GE(left, 2);
    EXPECT_LT(leftEnd, 2 + 3 + static_cast<int>(f->get_textWidth()));

    const char* aligns[] = {fw::TextFormatAlign::CENTER, fw::TextFormatAlign::RIGHT};
    int previous = left;
    for (const char* align : aligns) {
        SCOPED_TRACE(align);
        fw::TextFormat a;
        a.align = align;
        // Without a range, only align changes for all text; colour and size stay.
        f->setTextFormat(a);
        fw::BitmapData t(200, 100, true, 0);
        t.draw(*f);
        auto [lo, hi] = inkColumns(t);
        // Each alignment moves the first inked column more than 40 pixels right of the previous
        // one (left, then centre, then right), and the ink never reaches the last two columns.
        EXPECT_GT(lo, previous + 40);
        EXPECT_LE(hi, 198);
        previous = lo;
    }

    // The box clips: a narrow box shows nothing past its width.
    f->set_width(10);
    fw::BitmapData clipped(200, 100, true, 0);
    clipped.draw(*f);
    // Even though the bitmap is 200 wide, ink stays within the 10-pixel box.
    EXPECT_LT(inkColumns(clipped).second, 10);
}

TEST_F(TextFieldTest, JustifiedWrappedLinesReachTheRightEdge) {
    auto f = field("aa bb cc dd ee ff gg hh ii jj kk");
    fw::TextFormat j;
    j.align = fw::TextFormatAlign::JUSTIFY;
    f->setTextFormat(j);
    f->set_width(120);
    f->set_wordWrap(true);
    ASSERT_GT(f->get_numLines(), 1);
    fw::BitmapData t(120, 100, true, 0);
    t.draw(*f);
    // Justified text stretches the wrapped lines so that ink reaches past column 112, within 6
    // pixels of the 2-pixel right margin.
    EXPECT_GT(inkColumns(t).second, 120 - 2 - 6);
}

TEST_F(TextFieldTest, BoundsAreTheBoxAndPropertiesWorkByName) {
    auto f = field("Hello");
    f->set_width(150);
    // The height is shorter than a line, yet the bounds are the box and not the text.
    f->set_height(14);
    fw::Rectangle r = f->getLocalBounds();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 150);
    EXPECT_EQ(r.height, 14);
    // The box corner at (149, 13) hits; x = 151 lies outside the 150-wide box.
    EXPECT_TRUE(f->hitTestLocal({149, 13}));
    EXPECT_FALSE(f->hitTestLocal({151, 5}));
    EXPECT_TRUE(f->get_mouseEnabled());
    EXPECT_EQ(f->get_bitmapData()->get_width(), 150);

    // Properties set by name reach the same state as the typed setters.
    f->setProperty("text", "Bye");
    EXPECT_EQ(f->get_text(), "Bye");
    f->setProperty("wordWrap", true);
    EXPECT_TRUE(f->get_wordWrap());
    // textWidth is read-only by name: setting it throws, and reading it matches the getter.
    EXPECT_THROW(f->setProperty("textWidth", 3), fw::Error);
    EXPECT_DOUBLE_EQ(f->getNumber("textWidth"), f->get_textWidth());

    fw::TextFormat fmt;
    fmt.setProperty("size", 12);
    fmt.setProperty("color", 0x123456);
    fmt.setProperty("align", "center");
    EXPECT_EQ(fmt.size, 12);
    EXPECT_EQ(fmt.color, 0x123456u);
    // An unset field reads as an empty Value.
    EXPECT_EQ(fmt.getProperty("font"), fw::Value());
    // align accepts only a string.
    EXPECT_THROW(fmt.setProperty("align", 3), fw::Error);
    EXPECT_TRUE(fw::TextFormat::hasField("leading"));
    EXPECT_FALSE(fw::TextFormat::hasField("colour"));
}

TEST_F(TextFieldTest, UnknownFontFallsBackToARegisteredOne) {
    auto f = std::make_shared<fw::TextField>();
    // No font has this name, so the field falls back to a registered one and still measures wider
    // than 0.
    f->set_defaultTextFormat(fw::TextFormat("No Such Font", 20));
    f->set_text("Hi");
    EXPECT_GT(f->get_textWidth(), 0);
}

TEST_F(TextFieldTest, GoldenFormats) {
    auto f = field("Numbrook 123\nscore", 16, 0xFFFFFF);
    f->set_width(120);
    f->set_height(48);
    fw::TextFormat red;
    red.color = 0xFF4040;
    red.size = 20;
    // Characters 9 to 11 are "123", drawn red at size 20; the range 13 to 17 is "score", centred.
    f->setTextFormat(red, 9, 12);
    fw::TextFormat c;
    c.align = fw::TextFormatAlign::CENTER;
    f->setTextFormat(c, 13, 18);
    // An opaque background fill, so the golden comparison covers the blended edges.
    fw::BitmapData target(120, 48, true, 0xFF202040);
    target.draw(*f);
    EXPECT_TRUE(testsupport::matchesGolden(target, "text/field_formats.png", 4));
}

} // namespace
