/*
 * Tests how texture-sheet XML becomes named regions over a pooled image, and how bad sheets fail.
 * The fixture registers a 128 x 64 bitmap under the sheet's image path, so parsing finds it in the
 * cache. errorOf runs the parser on a string and returns the error text, or an empty string if
 * parsing succeeded, which makes any expected fragment fail to match.
 */
#include "engine/atlas/TextureAtlas.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"

using namespace cg;

namespace {

class TextureAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        AtlasData::resetStatics();
        CGR::renderMode = RenderMode::HARDWARE;
        CGR::_bitmap["gfx/sheet.png"] = std::make_shared<fw::BitmapData>(128, 64, true, 0xFFFFFFFF);
    }
    void TearDown() override {
        AtlasData::resetStatics();
        CGR::_bitmap.clear();
    }
    static std::string errorOf(const std::string& xml) {
        try {
            TextureAtlas::parseTexturePacker(xml, "sheets/test.xml");
        } catch (const fw::Error& e) {
            return e.what();
        }
        return "";
    }
};

// Any element name works, and text between elements is skipped. "n" is read before "name", and "w"
// and "h" before "width" and "height". A later element with the same name replaces the earlier
// one. Positions default to 0, but width and height carry over from the element before when
// missing, as for "c", "d" and "only-name". Only r="y" exactly marks a rotation; "Y" and "true" do
// not.
const char* SHEET = R"(<?xml version="1.0"?>
<!-- made by hand -->
<TextureAtlas imagePath="gfx/sheet.png" width="128">
  <sprite n="a" x="1" y="2" w="10" h="20" width="99"/>
  text between elements is ignored
  <sprite name="b" x="0x10" y="12.7" width="5" height="6" r="y"/>
  <SubTexture n="c" x="abc" y=" -3"/>
  <sprite n="d" x="4" y="4" w="8" r="Y"/>
  <sprite n="a2" name="ignored" x="9" y="9" w="1" h="1" r="true"/>
  <sprite n="b" x="7" y="7" w="2" h="2"/>
  <sprite n="only-name"/>
</TextureAtlas>)";

TEST_F(TextureAtlasTest, ReadsRegionsFromASheet) {
    CGR::rect.setTo(0, 0, 0, 0);
    auto atlas = TextureAtlas::parseTexturePacker(SHEET, "sheets/test.xml");
    struct Case {
        std::string name;
        fw::Rectangle rect;
        bool rotated;
    };
    const std::vector<Case> cases = {
        {"a", {1, 2, 10, 20}, false},       // "w" wins over "width"
        {"b", {7, 7, 2, 2}, false},         // a later element replaces an earlier one
        {"c", {0, -3, 5, 6}, false},        // "abc" reads 0; size carries over
        {"d", {4, 4, 8, 6}, false},         // only "y" exactly marks a rotation
        {"a2", {9, 9, 1, 1}, false},
        {"only-name", {0, 0, 2, 2}, false},
    };
    EXPECT_EQ(atlas->get_regions().size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = atlas->getRegion(c.name);
        EXPECT_TRUE(r->get_rect().equals(c.rect)) << r->toString();
        EXPECT_EQ(r->rotated, c.rotated);
        EXPECT_EQ(r->get_parent(), atlas->get_data());
    }
    EXPECT_EQ(atlas->get_width(), 128);
    // The image is pooled under its path and shared with other users of that asset.
    EXPECT_EQ(AtlasDataType::fromString("gfx/sheet.png"), atlas->get_data());
    // Parsing the same sheet under another file name reuses the pooled image data, so the returned
    // data is the same.
    EXPECT_EQ(TextureAtlas::parseTexturePacker(SHEET, "x")->get_data(), atlas->get_data());

    try {
        atlas->getRegion("nope");
        FAIL();
    } catch (const fw::Error& e) {
        EXPECT_STREQ(e.what(), "Region has not been defined yet \"nope\".");
    }
}

TEST_F(TextureAtlasTest, HexDecimalAndRotationAttributes) {
    auto atlas = TextureAtlas::parseTexturePacker(
        R"(<s imagePath="gfx/sheet.png"><i n="h" x="0x10" y="12.7" w="0X1f" h="+4" r="y"/></s>)",
        "f.xml");
    auto r = atlas->getRegion("h");
    // "0x10" reads 16 and "0X1f" reads 31, so either case of prefix works. "12.7" is cut to 12 and
    // "+4" reads 4.
    EXPECT_TRUE(r->get_rect().equals(fw::Rectangle(16, 12, 31, 4))) << r->toString();
    EXPECT_TRUE(r->rotated);
    // Defining a region under an existing name replaces it, and later lookups return the new one.
    auto replaced = atlas->defineRegion("h", fw::Rectangle(1, 1, 1, 1));
    EXPECT_EQ(atlas->getRegion("h"), replaced);
}

TEST_F(TextureAtlasTest, BadSheetsAreClearErrorsNamingTheFile) {
    // Apart from the missing-name case, every message must name the sheet file: for an unclosed
    // element, empty input, input holding only a comment and a missing imagePath. The
    // 3,000,000-character value is cut short at offset 18, where the value begins. The excerpt
    // quotes 36 characters from the start, then "...".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<sheet imagePath=\"gfx/sheet.png\"><a x=\"1\"/></sheet>", "Unable to find the region's name."},
        {"<sheet imagePath=\"gfx/sheet.png\"><a n=\"x\"></sheet>", "sheets/test.xml"},
        {"", "sheets/test.xml"},
        {"<!-- only a comment -->", "sheets/test.xml"},
        {"<sheet><a n=\"x\"/></sheet>", "imagePath"},
        // A huge value cut short is quoted by a short excerpt where the parser stopped.
        {"<sheet imagePath=\"" + std::string(3'000'000, 'p'),
         "at offset 18 near '<sheet imagePath=\"" + std::string(18, 'p') + "...'"},
    };
    for (const auto& [xml, fragment] : cases) {
        const std::string message = errorOf(xml);
        EXPECT_NE(message.find(fragment), std::string::npos) << xml.substr(0, 80) << " -> " << message.substr(0, 200);
        // Every message stays under 200 characters, however large the input.
        EXPECT_LT(message.size(), 200u) << message.substr(0, 200);
        if (fragment != "Unable to find the region's name.") {
            EXPECT_NE(message.find("sheets/test.xml"), std::string::npos) << message;
        }
    }
    try {
        // A sheet file that does not exist throws, and the message names its path.
        TextureAtlas::loadTexturePacker("sheets/missing.xml");
        FAIL();
    } catch (const fw::Error& e) {
        EXPECT_NE(std::string(e.what()).find("sheets/missing.xml"), std::string::npos) << e.what();
    }
}

TEST_F(TextureAtlasTest, MissingImageGivesRegionsThatDrawNothing) {
    // The image path has no bitmap, so the atlas has null data and width 0. Regions are still
    // defined, but with no parent, and drawing one leaves no atlas active.
    auto atlas = TextureAtlas::parseTexturePacker(
        R"(<s imagePath="gfx/none.png"><i n="a" x="1" y="1" w="2" h="2"/></s>)", "f.xml");
    EXPECT_EQ(atlas->get_data(), nullptr);
    EXPECT_EQ(atlas->get_width(), 0);
    auto r = atlas->getRegion("a");
    EXPECT_EQ(r->get_parent(), nullptr);
    r->draw(0, 0, 0);
    EXPECT_EQ(AtlasData::get_active(), nullptr);
}

} // namespace
