#include "engine/graphics/Text.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "GraphicsTestSupport.hpp"
#include "engine/Scene.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"

using namespace cg;
using gfxtest::SANS_ID;

namespace {

class TextTest : public ::testing::TestWithParam<RenderMode> {
protected:
    void SetUp() override {
        gfxtest::resetEngine(GetParam());
        gfxtest::useTestFonts();
    }
    void TearDown() override { gfxtest::forgetFonts(); }
    bool hardware() const { return GetParam() == RenderMode::HARDWARE; }
    // What the text shows: its raster (drawn by the tile in hardware mode) or its tinted buffer.
    static const fw::BitmapData& shown(const Text& t) { return t.blit ? *t.get_buffer() : *t.get_source(); }
    static bool hasInk(const fw::BitmapData& b) {
        for (int y = 0; y < b.get_height(); ++y)
            for (int x = 0; x < b.get_width(); ++x)
                if (b.getPixel32(x, y) >> 24) return true;
        return false;
    }
    static bool samePixels(const fw::BitmapData& a, const fw::BitmapData& b) {
        if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return false;
        for (int y = 0; y < a.get_height(); ++y)
            for (int x = 0; x < a.get_width(); ++x)
                if (a.getPixel32(x, y) != b.getPixel32(x, y)) return false;
        return true;
    }
    // Line height of the default font at a size (a text registers the font first).
    static int lineHeight(int size) {
        Text probe("");
        auto font = fw::Font::find(EmbeddedAssets::DEFAULT_FONT_NAME);
        if (!font) throw std::runtime_error("default font not registered");
        fw::FontMetrics m = font->metrics(size);
        return m.ascent + m.descent;
    }
};

TEST_P(TextTest, DefaultsFillTheCallersOptionsAndTheBoxFitsTheText) {
    fw::Value options = fw::Value::object();
    options["size"] = 8;
    Text t("Score 120", 3, 4, 0, 0, &options);
    EXPECT_EQ(options["font"], CGR::defaultFont);
    EXPECT_EQ(options["size"], 8);
    EXPECT_EQ(options["align"], "left");
    EXPECT_EQ(options["color"], 0xFFFFFF);
    EXPECT_EQ(options["resizable"], true);
    EXPECT_EQ(options["wordWrap"], false);
    EXPECT_EQ(options["leading"], 0);
    EXPECT_EQ(t.blit, !hardware());
    EXPECT_EQ(t.get_class(), "Text");
    EXPECT_EQ(t.x, 3);
    EXPECT_EQ(t.y, 4);
    EXPECT_EQ(t.get_size(), 8);
    EXPECT_EQ(*t.get_format()->font, EmbeddedAssets::DEFAULT_FONT_NAME);
    EXPECT_FALSE(t.get_font().has_value()); // only set_font stores it
    EXPECT_FALSE(t.get_align().has_value());
    EXPECT_FALSE(t.get_field()->get_selectable());

    EXPECT_EQ(t.get_width(), t.textWidth);
    EXPECT_EQ(t.get_height(), t.textHeight);
    EXPECT_GE(t.get_source()->get_width(), t.get_width());
    EXPECT_TRUE(hasInk(shown(t)));
    if (hardware()) {
        ASSERT_NE(t.get_region(), nullptr);
        EXPECT_EQ(t.get_region()->get_parent()->get_bitmap(), t.get_source()); // the atlas shows the raster itself
    } else {
        EXPECT_EQ(t.get_region(), nullptr);
    }

    // A wider given box stays and the raster is that wide; a null options object works too.
    Text wide("a", 0, 0, 300, 40);
    EXPECT_EQ(wide.get_width(), 300);
    EXPECT_EQ(wide.get_height(), 40);
    EXPECT_EQ(wide.get_source()->get_width(), 300);
    EXPECT_EQ(wide.get_size(), 16);
    fw::Value bad = fw::Value::array();
    EXPECT_THROW(Text("x", 0, 0, 0, 0, &bad), fw::Error);

    // An id that names no font asset is taken as a font name; the text still shows.
    EXPECT_EQ(wide.set_font("font/none.ttf"), "font/none.ttf");
    EXPECT_TRUE(hasInk(shown(wide)));
}

// textWidth/textHeight are the field's text size plus the 2-pixel gutter on each side; leading
// lies between lines only; an empty text measures 0 x 0 and makes a 4 x 4 box.
TEST_P(TextTest, MetricsIncludeTheGutterAndLeadingBetweenLines) {
    const int lh = lineHeight(16);
    struct Case {
        const char* text;
        int leading;
        int lines;
    };
    const Case cases[] = {
        {"", 0, 0}, {"Hi", 0, 1}, {"Hi", 5, 1}, {"a\nbb", 0, 2}, {"a\nbb", 5, 2}, {"a\nb\nc", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " leading " + std::to_string(c.leading));
        fw::Value o = {{"leading", c.leading}};
        Text t(c.text, 0, 0, 0, 0, &o);
        const auto& field = *t.get_field();
        const int height = c.lines * lh + std::max(c.lines - 1, 0) * c.leading;
        EXPECT_DOUBLE_EQ(field.get_textHeight(), height);
        EXPECT_EQ(t.textHeight, height + 4);
        EXPECT_EQ(t.textWidth, fw::ceilInt(field.get_textWidth() + 4));
        EXPECT_EQ(t.get_width(), t.textWidth);
        EXPECT_EQ(t.get_height(), t.textHeight);
        if (c.lines == 0) {
            EXPECT_EQ(t.textWidth, 4);
            EXPECT_EQ(t.get_source()->get_width(), 4);
            EXPECT_EQ(t.get_source()->get_height(), 4);
            EXPECT_FALSE(hasInk(shown(t)));
        }
    }
    // The default font is monospaced: width grows by one advance per character.
    Text one("8"), five("88888");
    EXPECT_NEAR(five.get_field()->get_textWidth(), 5 * one.get_field()->get_textWidth(), 1e-9);
}

TEST_P(TextTest, RasterGrowsWithResizableTextAndIsReused) {
    Text t("12");
    const auto rasters = t.get_rasterCount();
    auto raster = t.get_source();
    auto region = t.get_region();
    t.set_text("12");
    EXPECT_EQ(t.get_rasterCount(), rasters); // same plain text: nothing to do
    t.set_text("123456789");
    EXPECT_EQ(t.get_rasterCount(), rasters + 1);
    const int wide = t.get_width();
    EXPECT_GT(wide, raster->get_width());
    EXPECT_NE(t.get_source(), raster);
    if (hardware()) {
        EXPECT_NE(t.get_region(), region);
        EXPECT_EQ(region->get_parent(), nullptr); // the old atlas was released
        EXPECT_EQ(t.get_region()->get_parent()->get_bitmap(), t.get_source());
    }
    raster = t.get_source();
    t.set_text("1");
    EXPECT_EQ(t.get_width(), wide); // the box only grows
    EXPECT_EQ(t.get_source(), raster);

    fw::Value fixed = {{"resizable", false}};
    Text f("ab", 0, 0, 0, 0, &fixed);
    const int w = f.get_width(), h = f.get_height();
    auto fr = f.get_source();
    f.set_text("a much longer text than before");
    EXPECT_EQ(f.get_width(), w);
    EXPECT_EQ(f.get_height(), h);
    EXPECT_EQ(f.get_source(), fr);
    EXPECT_GT(f.textWidth, w);
}

TEST_P(TextTest, ColourOfPlainTextOnlyRetints) {
    Text t("Hi");
    const auto rasters = t.get_rasterCount();
    t.set_color(0xFF0000);
    t.set_alpha(0.5);
    EXPECT_EQ(t.get_rasterCount(), rasters);
    EXPECT_EQ(*t.get_format()->color, 0xFFFFFFu); // rasterised in white
    if (hardware()) {
        Scene scene;
        AtlasData::startScene(scene);
        fw::Point p, cam;
        t.renderAtlas(0, p, cam);
        auto tiles = gfxtest::pendingTiles(*t.get_region()->get_parent());
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].red, 1);
        EXPECT_EQ(tiles[0].green, 0);
        EXPECT_EQ(tiles[0].blue, 0);
        EXPECT_NEAR(tiles[0].alpha, 0.5, 0.5 / 255);  // a colour byte
        AtlasData::flushActive();
        return;
    }
    bool red = false;
    const auto& b = *t.get_buffer();
    for (int y = 0; y < b.get_height(); ++y)
        for (int x = 0; x < b.get_width(); ++x) {
            uint32_t p = b.getPixel32(x, y);
            if (p >> 24) {
                EXPECT_EQ(p & 0x00FFFF, 0u);
                EXPECT_LE(p >> 24, 0x80u);
                red = true;
            }
        }
    EXPECT_TRUE(red);
}

// The hardware tile draws the raster bitmap itself: what a redraw puts there is what shows.
TEST_P(TextTest, TheSceneShowsTheRedrawnRaster) {
    auto draw = [&](Text& t) {
        auto target = std::make_shared<fw::BitmapData>(64, 32, true, 0xFF000000);
        fw::Point p, cam;
        if (hardware()) {
            Scene scene;
            AtlasData::startScene(scene);
            t.renderAtlas(0, p, cam);
            AtlasData::flushActive();
            target->draw(*scene.sprite);
        } else {
            t.render(*target, p, cam);
        }
        return target;
    };
    Text t("11");
    auto before = draw(t);
    const auto raster = t.get_source();
    const auto version = raster->get_version();
    t.set_text("88");
    ASSERT_EQ(t.get_source(), raster); // redrawn in place
    EXPECT_GT(raster->get_version(), version); // so a window's texture is uploaded again
    auto after = draw(t);
    EXPECT_FALSE(samePixels(*before, *after));
    Text fresh("88");
    EXPECT_TRUE(samePixels(*after, *draw(fresh)));
}

// The text draws its field's glyphs straight into its raster: the pixels are those of the
// field's own bitmap in the box, and clear outside it.
TEST_P(TextTest, TheRasterHoldsWhatTheFieldDraws) {
    auto check = [](const Text& t) {
        const auto& raster = *t.get_source();
        const auto& field = *t.get_field()->get_bitmapData();
        ASSERT_LE(field.get_width(), raster.get_width());
        ASSERT_LE(field.get_height(), raster.get_height());
        EXPECT_TRUE(hasInk(raster));
        for (int y = 0; y < raster.get_height(); ++y)
            for (int x = 0; x < raster.get_width(); ++x)
                ASSERT_EQ(raster.getPixel32(x, y), field.getPixel32(x, y)) << x << "," << y;
    };
    fw::Value centred = {{"align", "center"}, {"size", 20}};
    Text lines("one\ntwo lines\n3", 0, 0, 0, 0, &centred);
    check(lines);
    lines.set_text("8"); // smaller than the raster, which keeps its size
    check(lines);
    // Glyphs that overlap blend over each other.
    Text rich("");
    rich.set_font(SANS_ID);
    rich.addStyle("t", fw::Value{{"size", 30}, {"color", 0xFF8000}, {"letterSpacing", -9}});
    rich.set_richText(std::string("W<t>AVA</t>W"));
    check(rich);
    // A fixed box clips what does not fit.
    fw::Value fixed = {{"resizable", false}, {"wordWrap", true}, {"align", "justify"}};
    Text clipped("ab", 0, 0, 0, 0, &fixed);
    clipped.set_text("a much longer text than the box");
    check(clipped);
}

// A hardware text's raster draws its pixels only when something needs them and may let them
// go again: they are drawn as they were, even when the field has moved on since.
TEST_P(TextTest, ARasterDrawnWhenNeededShowsTheSameText) {
    Text t("Score 12");
    const auto raster = t.get_source();
    if (!hardware()) {
        EXPECT_FALSE(raster->isDropped()); // the software buffer is made from it
        return;
    }
    EXPECT_TRUE(raster->isDropped());
    const auto before = raster->clone();
    raster->dropPixels();
    ASSERT_TRUE(raster->isDropped());
    EXPECT_TRUE(samePixels(*raster, *before));

    // Held pixels are redrawn in place; let go, drawn anew.
    for (const char* text : {"Score 34", "Score 56"}) {
        SCOPED_TRACE(text);
        t.set_text(text);
        EXPECT_TRUE(samePixels(*raster, *Text(text).get_source()));
        raster->dropPixels();
    }

    // Plain text set on rich text changes the field, not what is shown.
    t.set_richText(std::string("x <b>y</b>"));
    const auto rich = raster->clone();
    raster->dropPixels();
    ASSERT_TRUE(raster->isDropped());
    t.set_text("ignored");
    EXPECT_TRUE(samePixels(*raster, *rich));
}

TEST_P(TextTest, RichTextStylesCoverTheTaggedCharacters) {
    Text t("", 0, 0, 0, 0);
    t.set_font(SANS_ID);
    EXPECT_EQ(*t.get_font(), "Test Sans");
    EXPECT_EQ(*t.get_format()->font, "Test Sans");
    t.addStyle("b", fw::Value{{"size", 30}, {"color", 0xFF0000}});
    t.set_richText(std::string("one <b>two</b> three"));
    EXPECT_EQ(t.get_text(), "one two three");
    EXPECT_EQ(t.get_richText(), "one <b>two</b> three");
    const auto& field = *t.get_field();
    EXPECT_EQ(field.get_text(), "one two three");
    for (int i = 0; i < field.get_length(); ++i) {
        const bool styled = i >= 4 && i < 7;
        EXPECT_EQ(*field.getTextFormat(i).size, styled ? 30 : 16) << i;
        EXPECT_EQ(*field.getTextFormat(i).color, styled ? 0xFF0000u : 0xFFFFFFu) << i;
    }
    EXPECT_TRUE(hasInk(shown(t)));

    struct Case {
        const char* rich;
        const char* shown;
    };
    const Case cases[] = {
        {"a <i>b</i> c", "a b c"},            // a tag without a style is just removed
        {"a <b>x/y</b> c", "a <b>x/y</b> c"}, // "/" and ":" never match
        {"a <b>x:y</b> c", "a <b>x:y</b> c"},
        {"<b>\xC3\xA9t\xC3\xA9</b>!", "\xC3\xA9t\xC3\xA9!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rich);
        t.set_richText(std::string(c.rich));
        EXPECT_EQ(t.get_text(), c.shown);
        EXPECT_EQ(field.get_text(), c.shown);
    }
    // Styles count characters, not bytes.
    EXPECT_EQ(*field.getTextFormat(2).size, 30);
    EXPECT_EQ(*field.getTextFormat(3).size, 16);

    // set_text on rich text lays nothing out: the rich text stays on show and comes back at the
    // next rasterisation.
    t.set_richText(std::string("x <b>y</b>"));
    const auto rasters = t.get_rasterCount();
    t.set_text("ignored");
    EXPECT_EQ(t.get_rasterCount(), rasters);
    EXPECT_EQ(t.get_richText(), "x <b>y</b>");
    t.set_size(17);
    EXPECT_EQ(field.get_text(), "x y");
    EXPECT_EQ(t.get_text(), "x y");

    // A colour change of rich text re-rasterises in the new base colour (software path).
    if (!hardware()) {
        const auto before = t.get_rasterCount();
        t.set_color(0x00FF00);
        EXPECT_GT(t.get_rasterCount(), before);
        EXPECT_EQ(*field.getTextFormat(0).color, 0x00FF00u);
        EXPECT_EQ(*field.getTextFormat(2).color, 0xFF0000u); // the style keeps its own
        EXPECT_EQ(t.get_tint(), nullptr);
        t.set_alpha(0.5);
        ASSERT_NE(t.get_tint(), nullptr); // alpha only
        EXPECT_EQ(t.get_tint()->redMultiplier, 1);
        EXPECT_EQ(t.get_tint()->greenMultiplier, 1);
        EXPECT_EQ(t.get_tint()->alphaMultiplier, 0.5);
    }

    t.set_richText(std::string(""));
    EXPECT_EQ(field.get_text(), "");
    t.set_richText(std::string("p <b>q</b>"));
    t.set_richText(std::nullopt);
    EXPECT_FALSE(t.isRich());
    EXPECT_EQ(field.get_text(), "p q");
    EXPECT_EQ(*field.getTextFormat(2).size, 17);
    EXPECT_EQ(t.get_richText(), "p q");
}

// Rich text carries its colour in its formats and plain text in the tint, in both paths; the
// colour survives switching between the two.
TEST_P(TextTest, ColourFollowsTheTextBetweenPlainAndRich) {
    Text t("ab");
    t.addStyle("r", fw::Value{{"color", 0xFF0000}});
    t.set_color(0x00FF00);
    t.set_richText(std::string("a<r>b</r>"));
    const auto& field = *t.get_field();
    EXPECT_EQ(*field.getTextFormat(0).color, 0x00FF00u);
    t.set_color(0x0000FF);
    EXPECT_EQ(*field.getTextFormat(0).color, 0x0000FFu);
    EXPECT_EQ(*field.getTextFormat(1).color, 0xFF0000u); // the style keeps its own
    auto tint = [&]() -> std::array<double, 3> {
        if (!hardware()) {
            const fw::ColorTransform* c = t.get_tint();
            return c ? std::array<double, 3>{c->redMultiplier, c->greenMultiplier, c->blueMultiplier}
                     : std::array<double, 3>{1, 1, 1};
        }
        Scene scene;
        AtlasData::startScene(scene);
        fw::Point p, cam;
        t.renderAtlas(0, p, cam);
        auto tiles = gfxtest::pendingTiles(*t.get_region()->get_parent());
        AtlasData::flushActive();
        if (tiles.size() != 1u) return {-1, -1, -1};
        return {tiles[0].red, tiles[0].green, tiles[0].blue};
    };
    EXPECT_EQ(tint(), (std::array<double, 3>{1, 1, 1})); // styles are not tinted by the base colour

    t.set_richText(std::nullopt);
    EXPECT_EQ(*field.getTextFormat(0).color, 0xFFFFFFu);
    EXPECT_EQ(tint(), (std::array<double, 3>{0, 0, 1}));
    if (!hardware()) {
        const auto& b = *t.get_buffer();
        for (int y = 0; y < b.get_height(); ++y)
            for (int x = 0; x < b.get_width(); ++x)
                if (b.getPixel32(x, y) >> 24) {
                    ASSERT_EQ(b.getPixel32(x, y) & 0xFFFF00, 0u) << x << "," << y;
                }
    }
}

TEST_P(TextTest, SwitchingWhitePlainTextToRichLaysItOutAtOnce) {
    Text t("plain");
    t.addStyle("b", fw::TextFormat(std::nullopt, 30));
    t.set_richText(std::string("a <b>b</b>"));
    EXPECT_EQ(t.get_field()->get_text(), "a b");
    EXPECT_EQ(*t.get_field()->getTextFormat(2).size, 30);
}

// An inner pair matches first; the one replacement pass leaves the outer pair in the field, and
// the inner style covers the inner content where the field shows it.
TEST_P(TextTest, NestedTagsLeaveTheOuterPairInTheField) {
    Text t("");
    t.addStyle("b", fw::TextFormat(std::nullopt, 30));
    t.set_richText(std::string("<o>a <b>b</b> c</o>"));
    EXPECT_EQ(t.get_text(), "a b c");
    const auto& field = *t.get_field();
    EXPECT_EQ(field.get_text(), "<o>a b c</o>");
    for (int i = 0; i < field.get_length(); ++i) EXPECT_EQ(*field.getTextFormat(i).size, i == 5 ? 30 : 16) << i;
}

TEST_P(TextTest, StylesFromRecordsAndPropertiesByName) {
    try {
        StyleType::fromDynamic(fw::Value{{"size", 3}, {"colour", 1}});
        FAIL() << "misspelt field accepted";
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "\"colour\" is not a TextFormat property");
    }
    EXPECT_EQ(*StyleType::fromDynamic(fw::Value::object()), fw::TextFormat());
    auto shared = std::make_shared<fw::TextFormat>();
    EXPECT_EQ(StyleType(shared).get_format(), shared); // formats are used as they are

    Text t("abc");
    EXPECT_TRUE(t.setTextProperty("size", 24));
    EXPECT_EQ(t.get_size(), 24);
    EXPECT_EQ(*t.get_format()->size, 24);
    auto before = t.get_rasterCount();
    EXPECT_TRUE(t.setTextProperty("selectable", true)); // only the field has it
    EXPECT_TRUE(t.get_field()->get_selectable());
    EXPECT_GT(t.get_rasterCount(), before);
    before = t.get_rasterCount();
    EXPECT_TRUE(t.setTextProperty("letterSpacing", 2)); // only the format has it
    EXPECT_EQ(t.get_format()->letterSpacing, 2.0);
    EXPECT_GT(t.get_rasterCount(), before);
    before = t.get_rasterCount();
    EXPECT_FALSE(t.setTextProperty("nothing", 1));
    EXPECT_FALSE(t.setTextProperty("richText", 5)); // a value of the wrong kind fails everywhere
    EXPECT_FALSE(t.setTextProperty("align", fw::Value::array()));
    EXPECT_FALSE(t.setTextProperty("font", 3));
    EXPECT_EQ(t.get_rasterCount(), before);
    EXPECT_FALSE(t.isRich());
    EXPECT_EQ(t.getTextProperty("size"), 24);
    EXPECT_EQ(t.getTextProperty("selectable"), true);
    EXPECT_EQ(t.getTextProperty("letterSpacing"), 2.0);
    EXPECT_TRUE(t.getTextProperty("nothing").is_null());

    t.setProperty("text", "xyz");
    EXPECT_EQ(t.get_text(), "xyz");
    t.setProperty("leading", 3);
    EXPECT_EQ(*t.get_format()->leading, 3);
    t.setProperty("align", "center");
    EXPECT_EQ(*t.get_align(), "center");
    t.setProperty("richText", "q");
    EXPECT_TRUE(t.isRich());
}

TEST_P(TextTest, FlippingATextKeepsItsMirrorPrivateAndCurrent) {
    if (hardware()) {
        // The tile mirrors; the atlas keeps showing the raster the text draws into.
        Text t("AB");
        const auto raster = t.get_source();
        t.set_flipped(true);
        t.set_text("AC");
        EXPECT_EQ(t.get_source(), raster);
        EXPECT_EQ(t.get_region()->get_parent()->get_bitmap(), raster);
        return;
    }
    Text a("AB");
    Text b("AB");
    a.set_flipped(true);
    b.set_flipped(true);
    EXPECT_NE(a.get_source(), b.get_source());
    a.set_text("ABCDEFG"); // grows while flipped
    const auto& buf = *a.get_buffer();
    const auto& raw = *a.get_field()->get_bitmapData();
    const int w = buf.get_width();
    EXPECT_EQ(w, a.get_source()->get_width());
    EXPECT_EQ(w, raw.get_width());
    // The buffer is the mirror of what the field drew.
    for (int y = 0; y < std::min(buf.get_height(), raw.get_height()); ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(buf.getPixel32(w - 1 - x, y), raw.getPixel32(x, y)) << x << "," << y;
    // The other text's mirror is untouched.
    Text c("AB");
    c.set_flipped(true);
    EXPECT_TRUE(samePixels(*b.get_buffer(), *c.get_buffer()));
    // Unflipping shows the text the right way round again.
    a.set_flipped(false);
    for (int y = 0; y < std::min(buf.get_height(), raw.get_height()); ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(a.get_buffer()->getPixel32(x, y), raw.getPixel32(x, y)) << x << "," << y;
}

TEST_P(TextTest, DestroyReleasesTheRegion) {
    Text t("x");
    t.destroy();
    if (hardware()) {
        EXPECT_EQ(t.get_region()->get_parent(), nullptr);
        // Drawing it afterwards queues nothing.
        Scene scene;
        AtlasData::startScene(scene);
        fw::Point p, cam;
        t.renderAtlas(0, p, cam);
        EXPECT_EQ(AtlasData::get_active(), nullptr);
    }
}

// A program that never registered the asset library has no font at all: its text would draw
// nothing, so making one says which call is missing.
TEST(TextWithoutLibrary, NamesTheMissingCall) {
    gfxtest::resetEngine(RenderMode::BUFFER);
    gfxtest::forgetFonts();
    std::string error;
    try {
        Text t("Score");
    } catch (const fw::Error& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("cg::DefaultAssetLibrary::initialize()"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Modes, TextTest, ::testing::Values(RenderMode::BUFFER, RenderMode::HARDWARE),
                         [](const auto& info) { return std::string(renderModeName(info.param)); });

} // namespace
