/*
 * Tests PNG saving and loading through BitmapData and fw::png. It covers exact round trips through
 * files and bytes, reading the size from the header alone, error messages that name the source and
 * the reason, refusal of huge headers and over-long chunks, and stepped decoding checked against
 * whole decoding. writeKind builds inputs of many colour types directly with libpng, and
 * decodeInSteps drives a Decoder until it is done, fails or hits a step cap. The last tests cover
 * downscale and bleedEdges.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <png.h>
#include <string>
#include <vector>

#include "support/HostFiles.hpp"
#include "support/TempDir.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/image/Png.hpp"
#include "platform/image/Resample.hpp"

namespace {

using fw::BitmapData;

TEST(Png, SaveAndLoadKeepEveryPixelExactly) {
    testsupport::TempDir dir;
    BitmapData b(3, 2, true, 0);
    // Alphas run from 0xFF down to 0x00, including 0x01 and 0x7F, and each value must come back
    // unchanged; index i lands at x = i % 3, y = i / 3.
    const uint32_t values[] = {0xFFFFFFFF, 0x80FF0000, 0x0100FF00, 0x00000000, 0x7F123456, 0xFF000000};
    for (int i = 0; i < 6; ++i) b.setPixel32(i % 3, i / 3, values[i]);
    std::string path = dir.file("round.png");
    std::string error;
    ASSERT_TRUE(b.savePng(path, &error)) << error;

    fw::BitmapDataResult loaded = BitmapData::fromPngFile(path);
    ASSERT_TRUE(loaded) << loaded.error;
    ASSERT_EQ(loaded.bitmapData->get_width(), 3);
    ASSERT_EQ(loaded.bitmapData->get_height(), 2);
    EXPECT_TRUE(loaded.bitmapData->get_transparent());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(loaded.bitmapData->getPixel32(i % 3, i / 3), values[i]) << i;

    // Encodes the same bitmap in memory and decodes it, so the byte path must agree with the file
    // path; (1, 0) holds values[1].
    fw::BitmapDataResult fromBytes = BitmapData::fromPngBytes(b.encodePng());
    ASSERT_TRUE(fromBytes) << fromBytes.error;
    EXPECT_EQ(fromBytes.bitmapData->getPixel32(1, 0), 0x80FF0000u);
}

// The header's size, read without decoding; anything that is not a readable PNG says so.
TEST(Png, ReadSizeTakesTheHeaderOnly) {
    testsupport::TempDir dir;
    BitmapData b(7, 3, true, 0x80FF0000);
    const std::string png = dir.file("seven.png");
    ASSERT_TRUE(b.savePng(png));
    const std::string text = dir.file("text.png");
    // A file with a .png name but text content.
    std::ofstream(text) << "not a picture";
    struct Case {
        std::string path;
        bool ok;
        int width, height;
    };
    for (const Case& c : {Case{png, true, 7, 3}, Case{text, false, -1, -1}, Case{dir.file("none.png"), false, -1, -1}}) {
        // Both start at -1, so the failing cases also check that readSize leaves its outputs
        // unchanged.
        int w = -1, h = -1;
        EXPECT_EQ(fw::png::readSize(c.path, w, h), c.ok) << c.path;
        EXPECT_EQ(w, c.width) << c.path;
        EXPECT_EQ(h, c.height) << c.path;
    }
}

TEST(Png, FailuresNameTheSourceAndTheReason) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("missing.png");
    fw::BitmapDataResult r = BitmapData::fromPngFile(missing);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.bitmapData, nullptr);
    EXPECT_NE(r.error.find(missing), std::string::npos) << r.error;
    // The message must carry both the path and the not-found wording that
    // testsupport::notFoundReason gives for that path.
    EXPECT_NE(r.error.find(testsupport::notFoundReason(missing)), std::string::npos) << r.error;

    const std::string junk = dir.file("junk.png");
    std::ofstream(junk) << "not an image at all";
    r = BitmapData::load(junk);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find(junk), std::string::npos) << r.error;
    // The error must be longer than the path by more than two characters, so it holds some reason
    // besides the path.
    EXPECT_GT(r.error.size(), junk.size() + 2) << "reason missing: " << r.error;

    // A valid header followed by truncated data.
    std::vector<uint8_t> bytes = BitmapData(16, 16, true, 0xFF336699).encodePng();
    // Halving a 16 by 16 encoding keeps the signature and header but cuts into the pixel data.
    bytes.resize(bytes.size() / 2);
    r = BitmapData::fromPngBytes(bytes);
    EXPECT_FALSE(r);
    // rfind at position 0 checks that the error starts with the "PNG data: " prefix used for
    // in-memory sources.
    EXPECT_EQ(r.error.rfind("PNG data: ", 0), 0u) << r.error;

    EXPECT_FALSE(BitmapData::fromPngBytes(nullptr, 0));

    std::string error;
    // Saving under folders that don't exist must fail and name the path it tried.
    EXPECT_FALSE(BitmapData(1, 1).savePng(dir.file("no/such/folder/x.png"), &error));
    EXPECT_NE(error.find("no/such/folder/x.png"), std::string::npos) << error;
}

// The standard CRC-32 that PNG chunks carry: it starts from all ones, is inverted at the end, and
// the mask 0u - (c & 1) is all ones only when the low bit is set, so the reflected polynomial is
// XORed in only then.
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A header that promises a huge image is refused before anything that size is allocated.
TEST(Png, OversizedImagesAreRefused) {
    std::vector<uint8_t> bytes = BitmapData(1, 1).encodePng();
    // The IHDR chunk ends at byte 33: 8 signature bytes, 4 length, 4 type, 13 data and 4 CRC.
    ASSERT_GT(bytes.size(), 33u);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    // Offset 16 is the first IHDR data byte; PNG sizes are big-endian, which put32 writes most
    // significant byte first.
    put32(16, 10000);  // IHDR width
    put32(20, 10000);  // IHDR height
    // The CRC covers type and data, 4 + 13 = 17 bytes from offset 12, and sits right after them at
    // 29, so the header passes its checksum and only the size is at fault.
    put32(29, crc32(bytes.data() + 12, 17));
    fw::BitmapDataResult r = BitmapData::fromPngBytes(bytes);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("10000 x 10000"), std::string::npos) << r.error;
}

// A chunk that declares more bytes than follow it (here an sPLT of 1.9 GB in a 93-byte file) is
// refused before the decoder allocates what it declares.
TEST(Png, AChunkLongerThanTheDataIsRefused) {
    const std::vector<uint8_t> bytes = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
        0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03,
        0x01, 0x03, 0x00, 0x00, 0x01, 0x16, 0xff, 0x67, 0x2d, 0x00, 0x00, 0x00,
        0x06, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73,
        0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x73, 0x50, 0x4c, 0x54, 0x45,
        0x00, 0x80, 0x00, 0xff, 0xff, 0xff, 0x14, 0x3f, 0x2f, 0x4f, 0x00, 0x00,
        0x00, 0x49, 0x44, 0x54, 0x0b, 0x41, 0x08, 0xd7, 0x63, 0x60, 0x40, 0x06,
        0x00, 0x00, 0x0e, 0x00, 0x01, 0x31, 0xe9, 0xdd, 0x15,
    };
    fw::png::Image image;
    std::string error;
    EXPECT_FALSE(fw::png::decode(bytes.data(), bytes.size(), image, error));
    // The refusal must come from the chunk-length check, which the message names.
    EXPECT_NE(error.find("longer than the data"), std::string::npos) << error;

    // The same check passes a whole image, and finds a cut one.
    std::vector<uint8_t> good = BitmapData(4, 4, true, 0xFF336699).encodePng();
    // A complete encoding must pass the same check.
    ASSERT_TRUE(fw::png::decode(good.data(), good.size(), image, error)) << error;
    // Dropping the last 20 bytes removes more than the 12-byte end chunk; any error is accepted
    // here, whatever its wording.
    good.resize(good.size() - 20);
    error.clear();
    EXPECT_FALSE(fw::png::decode(good.data(), good.size(), image, error));
    EXPECT_FALSE(error.empty());
}

// A PNG of random rows written the long way, for the kinds fw::png::encode never writes.
struct Kind {
    const char* name;
    // Passed straight to png_set_IHDR as libpng's colour type and bit depth.
    int colorType, depth;
    // transparentKey adds a tRNS chunk: per-entry alphas for palette kinds, a colour key of 3
    // otherwise.
    bool interlaced = false, transparentKey = false;
    std::optional<double> gamma;  // a gAMA chunk, and no sRGB one
    // Writes sRGB along with its matching gAMA and cHRM.
    bool srgb = false;
};

// Writes a w by h image of kind k into memory through libpng's write callback; an empty result
// means libpng reported an error.
std::vector<uint8_t> writeKind(const Kind& k, int w, int h) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to here; the write struct is released and the empty vector
    // marks the failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The callback appends each block libpng emits to out, found through the io pointer; no flush
    // function is given.
    png_set_write_fn(png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, k.depth, k.colorType,
                 k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // One entry per possible index, 2^depth, so every random pixel value has a colour; for
    // non-palette kinds these arrays are built but never written.
    std::vector<png_color> palette(size_t(1) << k.depth);
    std::vector<png_byte> alphas(palette.size());
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = {png_byte(i * 37), png_byte(255 - i), png_byte(i * 11)};
        alphas[i] = png_byte(i * 53);
    }
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (k.transparentKey && k.colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    // Fields are index, red, green, blue and gray; the key is 3 in every channel, the byte the
    // pixel loop plants.
    png_color_16 key{0, 3, 3, 3, 3};
    if (k.transparentKey && k.colorType != PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, nullptr, 0, &key);
    if (k.gamma) png_set_gAMA(png, info, *k.gamma);
    if (k.srgb) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    // Read after png_write_info so it reflects depth, channels and width: 37 pixels of 2-bit grey
    // pack into 10 bytes.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_byte> image(rowBytes * h);
    uint32_t seed = 12345;
    for (png_byte& b : image) {
        seed = seed * 1664525u + 1013904223u;
        b = png_byte(seed >> 24);
        if ((seed >> 8) % 5 == 0) b = 3;  // some pixels hit the transparent key
    }
    std::vector<png_bytep> rows(h);
    for (int y = 0; y < h; ++y) rows[y] = image.data() + rowBytes * y;
    // With Adam7 set, png_write_image runs the interlace passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Decoded in steps of `pixels`: the image, or the error; how many steps it took.
struct Stepped {
    fw::png::Image image;
    std::string error;
    // Counts calls to step, including the one that finished.
    int steps = 0;
};

// Runs a Decoder over a shared copy of bytes, allowing `pixels` pixels per step until step returns
// true or the cap is reached, then keeps either the error or the image.
Stepped decodeInSteps(const std::vector<uint8_t>& bytes, int pixels) {
    Stepped out;
    fw::png::Decoder decoder(std::make_shared<const std::vector<uint8_t>>(bytes));
    // The pre-increment counts each call; the cap of 10000 stops a decoder that never reports done
    // from hanging the test.
    while (++out.steps < 10000 && !decoder.step(pixels)) {}
    if (decoder.failed())
        out.error = decoder.error();
    else
        out.image = decoder.take();
    return out;
}

// Every kind of PNG gives decode's pixels, whether read row by row or left to decode whole, and
// the ones read row by row take a step a band.
TEST(Png, DecodingInStepsGivesDecodesPixels) {
    // 37 * 4 pixels per step is four rows, so decoding 29 rows row by row needs at least 29 / 4 =
    // 7 steps.
    const int w = 37, h = 29;
    const Kind kinds[] = {
        {"RGBA", PNG_COLOR_TYPE_RGBA, 8},
        {"RGB", PNG_COLOR_TYPE_RGB, 8},
        {"RGB, sRGB", PNG_COLOR_TYPE_RGB, 8, false, false, std::nullopt, true},
        {"RGB, colour key", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"grey", PNG_COLOR_TYPE_GRAY, 8},
        {"grey, 2 bits, colour key", PNG_COLOR_TYPE_GRAY, 2, false, true},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"palette, 4 bits", PNG_COLOR_TYPE_PALETTE, 4},
        {"palette with alphas", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"RGBA, 16 bits", PNG_COLOR_TYPE_RGBA, 16},
        {"RGBA, interlaced", PNG_COLOR_TYPE_RGBA, 8, true},
        {"RGB, gamma 1.0", PNG_COLOR_TYPE_RGB, 8, false, false, 1.0},
        {"RGB, gamma 1/2.2", PNG_COLOR_TYPE_RGB, 8, false, false, 1 / 2.2},
    };
    for (const Kind& k : kinds) {
        const std::vector<uint8_t> bytes = writeKind(k, w, h);
        ASSERT_FALSE(bytes.empty()) << k.name;
        fw::png::Image whole;
        std::string error;
        ASSERT_TRUE(fw::png::decode(bytes.data(), bytes.size(), whole, error)) << k.name << ": " << error;
        const Stepped stepped = decodeInSteps(bytes, w * 4);
        ASSERT_EQ(stepped.error, "") << k.name;
        EXPECT_EQ(stepped.image.width, w) << k.name;
        EXPECT_EQ(stepped.image.height, h) << k.name;
        // Stepped pixels must equal decode's byte for byte.
        EXPECT_TRUE(stepped.image.pixels == whole.pixels) << k.name;
        // Only these kinds must decode row by row: depth 8 or less, not interlaced, and gamma
        // other than 1.0; the rest may finish in fewer steps.
        const bool byRows = k.depth <= 8 && !k.interlaced && !(k.gamma && *k.gamma == 1.0);
        if (byRows) {
            EXPECT_GE(stepped.steps, h / 4) << k.name;
        }
    }
}

// Damage found in a step fails the decoder as it fails decode, and whatever the step.
TEST(Png, DecodingInStepsFailsWhereDecodeFails) {
    // 40 * 3 pixels per step below is three rows of this image.
    const std::vector<uint8_t> good = writeKind({"RGBA", PNG_COLOR_TYPE_RGBA, 8}, 40, 40);
    ASSERT_FALSE(good.empty());
    // The end chunk carries no data, so its 12 bytes are length, type and CRC; cutting at iend
    // keeps every chunk before it.
    const size_t iend = good.size() - 12;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"cut in the pixels", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() * 2 / 3))},
        {"no end", std::vector<uint8_t>(good.begin(), good.begin() + long(iend))},
        {"not a PNG", std::vector<uint8_t>(100, 'x')},
        {"empty", {}},
    };
    std::vector<uint8_t> badCrc = good;
    badCrc[iend - 5] ^= 0x55;  // the last pixel chunk's check
    cases.push_back({"damaged pixels", badCrc});
    std::vector<uint8_t> huge = good;
    huge[17] = 0x50;  // width 20,480 + 40
    cases.push_back({"out of range", huge});
    for (const Case& c : cases) {
        fw::png::Image whole;
        std::string error;
        const bool decoded = fw::png::decode(c.bytes.data(), c.bytes.size(), whole, error);
        const Stepped stepped = decodeInSteps(c.bytes, 40 * 3);
        // Success of decode and the lack of a stepped error must agree case by case.
        EXPECT_EQ(stepped.error.empty(), decoded) << c.name << ": " << error << " / " << stepped.error;
        if (!decoded) {
            EXPECT_TRUE(stepped.image.pixels.empty()) << c.name;
        }
    }
}

TEST(Png, DownscaleKeepsWhiteEdgesWhite) {
    // White disc-ish block on transparent, reduced by 4: partially covered texels stay white.
    BitmapData art(16, 16, true, 0);
    // The block spans 5 to 10 on each axis; reducing 16 to 4 makes 4-texel cells, so cells 1 and 2
    // each see 3 of 4 columns and rows, 9 of 16 texels, and come out partly transparent.
    art.fillRect(fw::Rectangle(5, 5, 6, 6), 0xFFFFFFFF);
    auto small = fw::downscale(art, 4, 4);
    ASSERT_NE(small, nullptr);
    bool sawPartial = false;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint32_t p = small->getPixel32(x, y);
            if ((p >> 24) == 0) continue;
            sawPartial = sawPartial || (p >> 24) < 255;
            // The low byte is the last colour channel; a value under 0xF0 would mean transparent
            // neighbours darkened the edge.
            EXPECT_GE(p & 0xFF, 0xF0u) << x << "," << y << " " << std::hex << p;
        }
    }
    EXPECT_TRUE(sawPartial);
    // A zero target width gives no bitmap.
    EXPECT_EQ(fw::downscale(art, 0, 4), nullptr);
}

TEST(Png, BleedEdgesColoursOnlyTransparentTexelsNearArt) {
    // One row of five texels: opaque white, half-alpha red, then three fully transparent.
    std::vector<uint32_t> px(5, 0);
    px[0] = 0xFFFFFFFF;
    px[1] = 0x80FF0000;
    fw::bleedEdges(px.data(), 5, 1, 2);
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    EXPECT_EQ(px[1], 0x80FF0000u);
    EXPECT_EQ(px[2], 0x00FF0000u);  // takes its known neighbour's colour, alpha stays 0
    EXPECT_EQ(px[3], 0x00FF0000u);  // second pass
    EXPECT_EQ(px[4], 0x00000000u);  // beyond the passes
}

// Art of one colour (a plain text) takes the same colour over the same reach, counted with
// diagonals; the far corner and texels out of reach keep what they had.
TEST(Png, BleedEdgesOfOneColourReachesAsFarAsThePasses) {
    const char* before[] = {
        "........",
        ".#......",
        "........",
        "........",
        ".......#",
    };
    const char* after[] = {  // passes = 2; + bled, x untouched
        "++++xxxx",
        "+#++xxxx",
        "++++x+++",
        "++++x+++",
        "xxxxx++#",
    };
    const int w = 8, h = 5;
    std::vector<uint32_t> px(w * h, 0x00123456);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (before[y][x] == '#') px[y * w + x] = 0xC0FFFFFF;
    // Reach counts diagonals, so after 2 passes each texel within 2 steps in both x and y of a '#'
    // is bled: for (1, 1) that is columns 0 to 3 and rows 0 to 3, so row 4 on the left stays
    // untouched.
    fw::bleedEdges(px.data(), w, h, 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Bled texels take the art's colour 0xFFFFFF with alpha kept at 0; untouched ones keep
            // 0x00123456.
            const uint32_t want = after[y][x] == '#' ? 0xC0FFFFFF : after[y][x] == '+' ? 0x00FFFFFF : 0x00123456;
            EXPECT_EQ(px[y * w + x], want) << x << "," << y;
        }
    }
}

} // namespace
