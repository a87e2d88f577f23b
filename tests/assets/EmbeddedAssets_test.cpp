/*
 * Checks the resource table compiled into the program and the asset classes built on top of it.
 * The table holds eleven named records in a fixed order, followed by an all-null end record.
 * Lookups match names exactly. Image records decode as PNGs of the listed sizes, and the font
 * record starts with a fixed four-byte signature. The class list maps each id to a class name by a
 * naming rule and to a resource name found in the table. newBitmap and newFont build objects from
 * a class name and throw fw::Error for unknown names or the wrong kind.
 */
#include "assets/embedded/EmbeddedAssets.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "assets/embedded/ResourceTable.hpp"
#include "platform/ByteArray.hpp"
#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"

namespace {

using cg::EmbeddedAssets;
using cg::ResourceTable;

// One expected table record, shared by the first two tests. For images, width and height are the
// size the decoded PNG must have; the single width-0 entry is checked by signature instead of
// being decoded.
struct Entry {
    const char* name;
    int width; // 0 for the font
    int height;
};

// The table's records, in table order.
const Entry TABLE[] = {
    {"__ASSET__:bitmap___ASSET__graphics_debug_console_output_png", 20, 20},
    {"__ASSET__:bitmap___ASSET__graphics_debug_console_play_png", 20, 20},
    {"EMBED_font___ASSET__font_cinder_pixel_ttf", 0, 0},
    {"__ASSET__:bitmap___ASSET__font_cinder_pixel_ttf_png", 314, 25},
    {"__ASSET__:bitmap___ASSET__graphics_debug_console_logo_png", 256, 256},
    {"__ASSET__:bitmap___ASSET__graphics_debug_console_step_png", 20, 20},
    {"__ASSET__:bitmap___ASSET__graphics_preloader_cindergrid_png", 274, 362},
    {"__ASSET__:bitmap___ASSET__graphics_debug_console_visible_png", 20, 20},
    {"__ASSET__:bitmap___ASSET__graphics_debug_console_hidden_png", 20, 20},
    {"__ASSET__:bitmap___ASSET__graphics_debug_console_pause_png", 20, 20},
    {"__ASSET__:bitmap___ASSET__graphics_debug_console_debug_png", 20, 20},
};

// Each name is rebuilt from its pointer and nameLength, so the check does not rely on a terminator
// in the stored bytes.
TEST(ResourceTableTest, HoldsElevenNamedRecordsInOrderThenTheEndRecord) {
    ASSERT_EQ(ResourceTable::count(), std::size(TABLE));
    const cg::ResourceRecord* r = ResourceTable::records();
    for (std::size_t i = 0; i < std::size(TABLE); ++i) {
        EXPECT_EQ(std::string(r[i].name, static_cast<std::size_t>(r[i].nameLength)), TABLE[i].name);
        EXPECT_EQ(r[i].padding0, 0);
        EXPECT_EQ(r[i].padding1, 0);
        EXPECT_GT(r[i].dataLength, 0);
    }
    // Reading r[count()] relies on the table storing one end record just past the counted ones.
    const cg::ResourceRecord& end = r[std::size(TABLE)];
    EXPECT_EQ(end.name, nullptr);
    EXPECT_EQ(end.data, nullptr);
    EXPECT_EQ(end.nameLength, 0);
    EXPECT_EQ(end.dataLength, 0);

    // Lookup is exact and case-sensitive, so each of these finds nothing: the empty name, a prefix
    // of the font name, a name missing its _png suffix and a lowercased variant.
    for (const char* other : {"", "EMBED_font_", "__ASSET__:bitmap___ASSET__graphics_debug_console_play",
                              "__asset__:bitmap___asset__graphics_debug_console_play_png"})
        EXPECT_FALSE(ResourceTable::lookup(other).has_value()) << other;
}

// Every listed name must resolve. Width-0 entries branch to the four-byte signature check; all
// others decode through fromPngBytes and must match their listed size, such as 256 by 256 for the
// logo.
TEST(ResourceTableTest, ImagesArePngsOfTheirSizesAndTheFontIsTrueType) {
    for (const Entry& e : TABLE) {
        auto bytes = ResourceTable::lookup(e.name);
        ASSERT_TRUE(bytes.has_value()) << e.name;
        if (e.width == 0) {
            ASSERT_GE(bytes->size(), 4u);
            const uint8_t sfnt[] = {0x00, 0x01, 0x00, 0x00};
            EXPECT_EQ(std::memcmp(bytes->data(), sfnt, 4), 0);
            continue;
        }
        auto decoded = fw::BitmapData::fromPngBytes(bytes->data(), bytes->size());
        // The result converts to true on success; otherwise it carries error text, which is
        // streamed into the failure message.
        ASSERT_TRUE(decoded) << e.name << ": " << decoded.error;
        EXPECT_EQ(decoded.bitmapData->get_width(), e.width) << e.name;
        EXPECT_EQ(decoded.bitmapData->get_height(), e.height) << e.name;
    }
}

// The eleven classes follow an order unlike the table's. byId must return the address of that very
// element, so classes() has to hand out storage that stays put.
TEST(EmbeddedAssetsTest, ClassesFollowTheNamingRuleAndTheLibraryOrder) {
    const auto& classes = EmbeddedAssets::classes();
    ASSERT_EQ(classes.size(), 11u);
    EXPECT_EQ(classes.front().id, "graphics/debug/console_debug.png");
    EXPECT_EQ(classes[9].id, "font/cinder_pixel.ttf");
    EXPECT_EQ(classes.back().id, "font/cinder_pixel.ttf.png");
    for (const auto& c : classes) {
        EXPECT_EQ(c.className, EmbeddedAssets::classNameForId(c.id));
        EXPECT_TRUE(ResourceTable::lookup(c.resourceName).has_value()) << c.resourceName;
        EXPECT_EQ(EmbeddedAssets::byId(c.id), &c);
    }
    // Going by these two cases, classNameForId prefixes __ASSET__, lowercases, and turns '/' and
    // '.' into '_': "Graphics/A.PNG" gives "__ASSET__graphics_a_png".
    EXPECT_EQ(EmbeddedAssets::classNameForId("font/cinder_pixel.ttf"), "__ASSET__font_cinder_pixel_ttf");
    EXPECT_EQ(EmbeddedAssets::classNameForId("Graphics/A.PNG"), "__ASSET__graphics_a_png");
}

// newBitmap ignores the requested size and uses the decoded image's size: asking 100 by 7 for a 20
// by 20 icon still gives 20 by 20. Each call returns a new object, so two calls for the same class
// compare unequal.
TEST(EmbeddedAssetsTest, BitmapsTakeTheImageSizeWhateverIsAsked) {
    auto strip = EmbeddedAssets::newBitmap("__ASSET__font_cinder_pixel_ttf_png");
    EXPECT_EQ(strip->get_width(), 314);
    EXPECT_EQ(strip->get_height(), 25);
    auto icon = EmbeddedAssets::newBitmap("__ASSET__graphics_debug_console_play_png", 100, 7);
    EXPECT_EQ(icon->get_width(), 20);
    EXPECT_EQ(icon->get_height(), 20);
    EXPECT_NE(EmbeddedAssets::newBitmap("__ASSET__graphics_debug_console_play_png"), icon);

    // Three misuses each throw fw::Error: a font class given to newBitmap, an unknown class, and
    // an image class given to newFont.
    EXPECT_THROW(EmbeddedAssets::newBitmap("__ASSET__font_cinder_pixel_ttf"), fw::Error);
    EXPECT_THROW(EmbeddedAssets::newBitmap("__ASSET__nothing_png"), fw::Error);
    EXPECT_THROW(EmbeddedAssets::newFont("__ASSET__graphics_debug_console_play_png"), fw::Error);
}

// The built-in font class carries DEFAULT_FONT_NAME and a byte array exactly as long as the
// table's font record. The game font class carries only a name and a path and leaves bytes null.
TEST(EmbeddedAssetsTest, FontClassesCarryTheDefaultFontOrNameTheGameFont) {
    auto builtin = EmbeddedAssets::newFont("__ASSET__font_cinder_pixel_ttf");
    EXPECT_EQ(builtin->fontName, EmbeddedAssets::DEFAULT_FONT_NAME);
    ASSERT_NE(builtin->bytes, nullptr);
    EXPECT_EQ(builtin->bytes->get_length(),
              ResourceTable::lookup("EMBED_font___ASSET__font_cinder_pixel_ttf")->size());

    auto cozy = EmbeddedAssets::newFont(EmbeddedAssets::GAME_FONT_CLASS);
    EXPECT_EQ(cozy->fontName, "cozy Regular");
    EXPECT_EQ(cozy->path, "font/cozy.ttf");
    EXPECT_EQ(cozy->bytes, nullptr);
}

} // namespace
