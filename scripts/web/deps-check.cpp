// Links every library of the web build's prefix and uses each a little, under node:
//   bash scripts/web/deps.sh --check
// Exits non-zero on the first library that misbehaves.
#include <SDL.h>
#include <SDL_mixer.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <double-conversion/double-conversion.h>
#include <emscripten.h>
#include <png.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// Emscripten's own include/SDL is an SDL 1.3 look-alike; the prefix's headers must win.
static_assert(SDL_MAJOR_VERSION == 2, "SDL.h is not SDL2's own header");

namespace {

// Counts failed expectations across all checks; main turns any non-zero count into a failing exit
// status.
int failures = 0;

// A failed check is printed and counted but does not stop the run, so later checks still report.
void expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

// Appends the low `bytes` bytes of value, least significant first, as RIFF fields are
// little-endian: 0x1234 with 2 bytes gives 0x34 then 0x12.
void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A mono 16-bit WAVE file of `frames` frames of a square wave.
std::vector<std::uint8_t> makeWave(int rate, int frames) {
    std::vector<std::uint8_t> wav;
    const auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    tag("RIFF");
    // Counts everything after this field: 4 for WAVE, 24 for the fmt chunk and 8 plus the samples
    // for the data chunk, so 36 + frames * 2.
    putLe(wav, 36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);  // PCM
    putLe(wav, 1, 2);  // channels
    putLe(wav, rate, 4);
    // Byte rate and block align: one 16-bit channel takes 2 bytes per frame.
    putLe(wav, rate * 2, 4);
    putLe(wav, 2, 2);
    putLe(wav, 16, 2);
    tag("data");
    putLe(wav, frames * 2, 4);
    // Each half-period is 20 frames, so at 22050 Hz the tone is about 551 Hz. 0xe000 read as
    // signed 16 bits is -0x2000, so both levels are a quarter of full scale.
    for (int i = 0; i < frames; ++i) putLe(wav, (i / 20) % 2 ? 0x2000 : 0xe000, 2);
    return wav;
}

void checkSdl() {
    SDL_version compiled;
    SDL_version linked;
    SDL_VERSION(&compiled);
    SDL_GetVersion(&linked);
    std::printf("SDL2 %d.%d.%d\n", linked.major, linked.minor, linked.patch);
    // All three parts must match, so headers from another SDL 2 copy fail here although the
    // static_assert passed.
    expect(compiled.major == linked.major && compiled.minor == linked.minor &&
               compiled.patch == linked.patch,
           "SDL's headers and library are the same version");
}

void checkMixer() {
    const SDL_version* v = Mix_Linked_Version();
    std::printf("SDL2_mixer %d.%d.%d\n", v->major, v->minor, v->patch);
    // Mix_Init returns the flags it managed to load, so only the Ogg bit is tested.
    expect((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) != 0, "SDL2_mixer decodes Ogg Vorbis");
    // deps-check.js stands in for Web Audio at 22050 Hz.
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) {
        std::printf("audio: %s\n", SDL_GetError());
        expect(false, "SDL2_mixer opens audio on SDL's Emscripten driver");
        return;
    }
    // 2205 frames at 22050 Hz are 0.1 s.
    const std::vector<std::uint8_t> wav = makeWave(22050, 2205);
    // The 1 makes the load close the RWops itself.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
    if (chunk == nullptr) std::printf("wave: %s\n", Mix_GetError());
    expect(chunk != nullptr, "Mix_LoadWAV_RW loads a wave from memory");
    if (chunk != nullptr) {
        // 0.1 s in the device's format: 16-bit stereo.
        expect(chunk->alen == 2205 * 4, "the loaded wave is 0.1 s of stereo");
        // Read before playing, so a later non-zero value comes from the wave.
        expect(EM_ASM_DOUBLE({ return checkAudio.pull(); }) == 0.0, "a device at rest is silent");
        Mix_PlayChannel(-1, chunk, 0);
        const double loudest = EM_ASM_DOUBLE({ return checkAudio.pull(); });
        std::printf("mixed: the loudest sample is %.3f\n", loudest);
        // 0x2000 is 8192 of 32768, a quarter of full scale, hence the window from 0.2 to 0.3.
        expect(loudest > 0.2 && loudest < 0.3, "the device plays the wave at its quarter scale");
        // Channel -1 halts every channel.
        Mix_HaltChannel(-1);
    }
    Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Writes a 3x2 RGBA picture with libpng and reads it back with libpng.
void checkPng() {
    std::printf("libpng %s\n", png_get_libpng_ver(nullptr));
    const std::uint8_t pixels[3 * 2 * 4] = {
        255, 0,  0,  255, 0,  255, 0,   255, 0,   0,  255, 255,
        10,  20, 30, 40,  50, 60,  70,  80,  255, 255, 255, 0,
    };
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // The first call, with a null buffer, only reports the needed size; the second writes into a
    // buffer of that size.
    png_alloc_size_t size = 0;
    expect(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr) != 0,
           "libpng sizes a PNG");
    std::vector<std::uint8_t> png(size);
    expect(png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, nullptr) != 0,
           "libpng writes a PNG to memory");
    png_image_free(&image);

    png_image back{};
    back.version = PNG_IMAGE_VERSION;
    expect(png_image_begin_read_from_memory(&back, png.data(), size) != 0, "libpng reads the PNG");
    // Set after begin_read, which fills in the file's own format, so finish_read converts whatever
    // was stored to RGBA.
    back.format = PNG_FORMAT_RGBA;
    std::uint8_t read[3 * 2 * 4] = {};
    expect(back.width == 3 && back.height == 2 &&
               png_image_finish_read(&back, nullptr, read, 0, nullptr) != 0,
           "the PNG is 3x2");
    expect(std::memcmp(read, pixels, sizeof pixels) == 0, "libpng reads the pixels it wrote");
    png_image_free(&back);
}

void checkFreetype() {
    FT_Library library = nullptr;
    expect(FT_Init_FreeType(&library) == 0, "FreeType starts");
    // The library stays null when FreeType fails to start, leaving nothing to check or free.
    if (library == nullptr) return;
    FT_Int major = 0;
    FT_Int minor = 0;
    FT_Int patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    std::printf("FreeType %d.%d.%d\n", major, minor, patch);
    const unsigned char notAFont[16] = {};
    FT_Face face = nullptr;
    // Sixteen zero bytes are no font, so the check passes only when FreeType returns an error.
    expect(FT_New_Memory_Face(library, notAFont, sizeof notAFont, 0, &face) != 0,
           "FreeType refuses bytes that are no font");
    FT_Done_FreeType(library);
}

void checkZlib() {
    std::printf("zlib %s\n", zlibVersion());
    // 1000 copies of one letter pack into far fewer than 100 bytes, so a larger result means
    // compress is not really packing.
    const std::string text(1000, 'n');
    uLongf packedSize = compressBound(uLong(text.size()));
    std::vector<Bytef> packed(packedSize);
    expect(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
                    uLong(text.size())) == Z_OK && packedSize < 100,
           "zlib compresses");
    std::string back(text.size(), '\0');
    // backSize starts as the buffer's room and uncompress sets it to the bytes written.
    uLongf backSize = uLongf(back.size());
    expect(uncompress(reinterpret_cast<Bytef*>(back.data()), &backSize, packed.data(),
                      packedSize) == Z_OK && back == text,
           "zlib gives the text back");
}

void checkPugixml() {
    // PUGIXML_VERSION is major * 1000 + minor * 10, so 1140 prints 1.14.
    std::printf("pugixml %d.%d\n", PUGIXML_VERSION / 1000, PUGIXML_VERSION % 1000 / 10);
    pugi::xml_document doc;
    expect(doc.load_string("<a b='7'><c>text</c></a>"), "pugixml parses");
    expect(doc.child("a").attribute("b").as_int() == 7 &&
               std::strcmp(doc.child("a").child_value("c"), "text") == 0,
           "pugixml finds what it parsed");
    try {
        // The unbalanced parenthesis makes the query fail to compile; reaching the next line means
        // no exception arrived.
        doc.select_nodes("this is ( no xpath");
        expect(false, "a bad XPath throws");
    } catch (const pugi::xpath_exception&) {
        // C++ exceptions work across the library's boundary (-fexceptions).
    }
}

void checkDoubleConversion() {
    using double_conversion::DoubleToStringConverter;
    using double_conversion::StringBuilder;
    using double_conversion::StringToDoubleConverter;
    const DoubleToStringConverter& out = DoubleToStringConverter::EcmaScriptConverter();
    char buffer[64];
    StringBuilder builder(buffer, sizeof buffer);
    // 0.1 + 0.2 is not exactly 0.3 as a double, and the shortest text that reads back to the same
    // value needs 17 digits.
    out.ToShortest(0.1 + 0.2, &builder);
    const std::string shortest = builder.Finalize();
    std::printf("double-conversion: 0.1 + 0.2 is %s\n", shortest.c_str());
    expect(shortest == "0.30000000000000004", "double-conversion writes the shortest round trip");
    // With no flags the whole text must be a number; the two 0.0 are returned for empty and junk
    // input, and null symbols turn off infinity and NaN.
    const StringToDoubleConverter in(StringToDoubleConverter::NO_FLAGS, 0.0, 0.0, nullptr, nullptr);
    int used = 0;
    // Exact equality: the shortest text must read back to the very same double.
    expect(in.StringToDouble(shortest.c_str(), int(shortest.size()), &used) == 0.1 + 0.2,
           "double-conversion reads it back");
}

}  // namespace

int main() {
    checkSdl();
    checkMixer();
    checkPng();
    checkFreetype();
    checkZlib();
    checkPugixml();
    checkDoubleConversion();
    // Shuts down whatever SDL still has open, such as audio left by checkMixer's early return.
    SDL_Quit();
    if (failures != 0) {
        std::printf("%d checks failed\n", failures);
        return EXIT_FAILURE;
    }
    std::printf("all libraries work\n");
    return EXIT_SUCCESS;
}
