// Checks the generated data tree beside the executable: every file the game loads exists at
// every scale, frames cut the images exactly, tinted art is grey on transparent, every sound
// decodes cleanly, the font loads and the manifest lists exactly what was generated.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <nlohmann/json.hpp>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path dataRoot() {
    const char* env = std::getenv("NUMBROOK_DATA_DIR");
    return fs::path(env && *env ? env : NUMBROOK_DATA_DIR);
}

const char* const SCALES[] = {"1", "1.17", "2"};

struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, row-major

    const std::uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// Decodes any PNG to 8-bit RGBA; an empty result (width 0) when the file cannot be read.
Rgba readPng(const fs::path& path) {
    Rgba img;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return img;
    }
    image.format = PNG_FORMAT_RGBA;
    img.width = static_cast<int>(image.width);
    img.height = static_cast<int>(image.height);
    img.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, img.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return Rgba{};
    }
    return img;
}

// Whether a PNG file stores an alpha channel (tinted art must sit on transparency).
bool pngHasAlpha(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png_image_free(&image);
    return alpha;
}

struct Strip {
    const char* file;
    int frames;
    int w[3];  // frame width at scale 1, 1.17, 2
    int h[3];
};

// The frame sizes and counts that the game cuts its images by.
const Strip STRIPS[] = {
    {"piece_vertical.png", 6, {90, 105, 180}, {180, 210, 360}},
    {"piece_horizontal.png", 6, {180, 210, 360}, {90, 105, 180}},
    {"vertical_shine_strip.png", 14, {90, 105, 180}, {180, 210, 360}},
    {"horizontal_shine_strip.png", 14, {180, 210, 360}, {90, 105, 180}},
    {"piece_clear_strip.png", 4, {90, 105, 180}, {180, 210, 360}},
    {"faces.png", 20, {151, 177, 302}, {91, 106, 182}},
    {"hand.png", 2, {654, 766, 1308}, {92, 108, 184}},
    {"bear_record_strip.png", 2, {448, 525, 896}, {795, 932, 1590}},
    {"bear_body_strip.png", 2, {448, 525, 896}, {795, 932, 1590}},
    {"bear_head_strip.png", 2, {448, 525, 896}, {795, 932, 1590}},
    {"tutorial_strip_0.png", 3, {566, 664, 1132}, {470, 551, 940}},
    {"tutorial_strip_1.png", 3, {566, 664, 1132}, {470, 551, 940}},
    {"sparkle.png", 1, {17, 20, 34}, {16, 19, 32}},
    {"piece_particle.png", 2, {30, 30, 30}, {30, 30, 30}},
    // The mascot's single layers share the strips' position, so they have a frame's size.
    {"bear_headphone_outer.png", 1, {448, 525, 896}, {795, 932, 1590}},
    {"bear_headphone_inner.png", 1, {448, 525, 896}, {795, 932, 1590}},
    {"bear_face.png", 1, {448, 525, 896}, {795, 932, 1590}},
};

// Images drawn whole; their size is ours to choose but must scale with the screen.
const char* const SINGLES[] = {
    "splash.png", "new_game_button.png", "resume_button.png", "small_button_bg.png",
    "music_button_on.png", "music_button_off.png", "sound_button_on.png",
    "sound_button_off.png", "palette_button.png", "tutorial_button.png", "reroll_button.png", "pause_button.png",
    "retry_button.png", "menu_button.png", "dot.png", "head_cat.png", "head_bear.png",
    "exclamation.png",
};

std::vector<std::string> soundFiles() {
    std::vector<std::string> files = {
        "audio/clear_piece.ogg", "audio/clear_piece_finish.ogg",
        "audio/clear_piece_finish_small.ogg", "audio/set_piece.ogg", "audio/return_piece.ogg",
        "audio/button_press.ogg", "audio/theme.ogg", "audio/title.ogg",
        "audio/hand_grab.wav", "audio/hand_release.wav", "audio/flip.ogg",
        "audio/game_over.wav"};
    for (int i = 0; i < 14; ++i) {
        files.push_back("audio/sound_" + std::to_string(i) + ".ogg");
    }
    return files;
}

std::vector<std::string> imagePaths() {
    std::vector<std::string> paths;
    for (const char* s : SCALES) {
        for (const Strip& strip : STRIPS) {
            paths.push_back(std::string("graphics/") + s + "/" + strip.file);
        }
        for (const char* single : SINGLES) {
            paths.push_back(std::string("graphics/") + s + "/" + single);
        }
    }
    return paths;
}

// Largest alpha inside one frame of a strip laid out row-major.
int maxAlphaInFrame(const Rgba& img, int fw, int fh, int frame) {
    int cols = img.width / fw;
    int x0 = (frame % cols) * fw;
    int y0 = (frame / cols) * fh;
    int best = 0;
    for (int y = y0; y < y0 + fh; ++y) {
        for (int x = x0; x < x0 + fw; ++x) {
            best = std::max(best, static_cast<int>(img.at(x, y)[3]));
        }
    }
    return best;
}

class ContentTree : public ::testing::Test {
protected:
    fs::path root = dataRoot();
};

TEST_F(ContentTree, StripsAreWholeFramesAtEveryScale) {
    for (const Strip& strip : STRIPS) {
        for (int s = 0; s < 3; ++s) {
            fs::path path = root / "graphics" / SCALES[s] / strip.file;
            SCOPED_TRACE(path.string());
            Rgba img = readPng(path);
            ASSERT_GT(img.width, 0) << "missing or unreadable";
            int fw = strip.w[s];
            int fh = strip.h[s];
            EXPECT_EQ(img.width % fw, 0);
            EXPECT_EQ(img.height % fh, 0);
            int cols = img.width / fw;
            int rows = img.height / fh;
            // Room for every frame, and no wholly unused row.
            EXPECT_GE(cols * rows, strip.frames);
            EXPECT_LT(cols * (rows - 1), strip.frames);
            if (strip.frames == 1) {
                EXPECT_EQ(cols * rows, 1);
            }
            EXPECT_LE(img.width, 4096);
            EXPECT_LE(img.height, 4096);
        }
    }
}

TEST_F(ContentTree, SingleImagesScaleWithTheScreen) {
    for (const char* file : SINGLES) {
        SCOPED_TRACE(file);
        Rgba big = readPng(root / "graphics" / "2" / file);
        ASSERT_GT(big.width, 0) << "scale 2 missing";
        const double factor[] = {0.5, 0.585};
        for (int s = 0; s < 2; ++s) {
            Rgba img = readPng(root / "graphics" / SCALES[s] / file);
            ASSERT_GT(img.width, 0) << "scale " << SCALES[s] << " missing";
            EXPECT_NEAR(img.width, big.width * factor[s], 1.0) << SCALES[s];
            EXPECT_NEAR(img.height, big.height * factor[s], 1.0) << SCALES[s];
        }
    }
}

// The game tints every image by multiplying its colour, so the art must be white or grey and
// carry its shape in the alpha channel.
TEST_F(ContentTree, TintedArtIsGreyOnTransparent) {
    for (const std::string& rel : imagePaths()) {
        SCOPED_TRACE(rel);
        ASSERT_TRUE(pngHasAlpha(root / rel));
        Rgba img = readPng(root / rel);
        ASSERT_GT(img.width, 0);
        std::size_t coloured = 0;
        std::size_t transparent = 0;
        std::size_t opaque = 0;
        for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
            const std::uint8_t* p = &img.pixels[i];
            if (p[3] == 0) {
                ++transparent;
                continue;
            }
            ++opaque;
            if (std::abs(p[0] - p[1]) > 2 || std::abs(p[1] - p[2]) > 2) {
                ++coloured;
            }
        }
        EXPECT_EQ(coloured, 0u);
        EXPECT_GT(opaque, 0u) << "blank image";
        EXPECT_GT(transparent, 0u) << "no transparent background";
    }
}

// These layers take the background colour under the dark palettes and are drawn over light
// art, so only pure white shows: grey in them turns into a darker background colour that looks
// the same as the rest (flat eyes instead of glints). A light detail must be a hole instead.
TEST_F(ContentTree, ArtTintedWithTheBackgroundIsPureWhite) {
    for (const char* s : SCALES) {
        for (const char* file : {"faces.png", "bear_face.png", "bear_headphone_inner.png"}) {
            fs::path path = root / "graphics" / s / file;
            SCOPED_TRACE(path.string());
            Rgba img = readPng(path);
            ASSERT_GT(img.width, 0);
            int darkest = 255;
            for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
                // Faint edge pixels may round a little darker; they carry no detail.
                if (img.pixels[i + 3] > 8) {
                    darkest = std::min<int>(darkest, img.pixels[i]);
                }
            }
            EXPECT_GE(darkest, 250);
        }
    }
}

// The pause button is tapped anywhere in its image, centred at (w / 2, floor(sh * 0.18)): it
// must end above the board, or a tap on a top-row piece would also pause the game, and at the
// window's scale it must keep clear of the two flip badges, which are tapped too.
TEST_F(ContentTree, PauseButtonKeepsClearOfTheBoardAndTheFlipBadges) {
    const int screenHeight[] = {1136, 1334, 2208};
    const int cell[] = {90, 105, 180};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(SCALES[s]);
        Rgba pause = readPng(root / "graphics" / SCALES[s] / "pause_button.png");
        ASSERT_GT(pause.width, 0);
        const int sh = screenHeight[s];
        const int top = static_cast<int>(std::floor(sh * 0.18)) - pause.height / 2;
        const int boardTop = static_cast<int>(std::floor(sh * 0.48)) - 3 * cell[s];
        EXPECT_LE(top + pause.height, boardTop);
    }
    // Scale 2, world 1242 wide: the badges stand where the faces do, x 86.94 and 854.
    Rgba pause = readPng(root / "graphics" / "2" / "pause_button.png");
    Rgba badge = readPng(root / "graphics" / "2" / "exclamation.png");
    ASSERT_GT(pause.width, 0);
    ASSERT_GT(badge.width, 0);
    const int left = 621 - pause.width / 2;
    EXPECT_GE(left, 86.94 + badge.width);
    EXPECT_LE(left + pause.width, 854);
}

// A frame drawn scaled down is filtered across its edge: where the art of two neighbouring frames
// meets there, one frame shows a sliver of the other (a dash under the paw).
TEST_F(ContentTree, NeighbouringFramesLeaveAClearEdge) {
    for (const char* file : {"hand.png"}) {
        const Strip& strip = *std::find_if(std::begin(STRIPS), std::end(STRIPS),
                                           [&](const Strip& s) { return std::string(s.file) == file; });
        for (int s = 0; s < 3; ++s) {
            const fs::path path = root / "graphics" / SCALES[s] / file;
            SCOPED_TRACE(path.string());
            const Rgba img = readPng(path);
            ASSERT_GT(img.width, 0);
            const int fh = strip.h[s];
            // Two rows on either side of every edge between frames stacked in the image.
            for (int edge = fh; edge < img.height; edge += fh)
                for (int y = edge - 2; y < edge + 2; ++y)
                    for (int x = 0; x < img.width; ++x)
                        ASSERT_EQ(img.at(x, y)[3], 0) << "at " << x << ", " << y;
        }
    }
}

TEST_F(ContentTree, ShineSweepRestsOnAnEmptyLastFrame) {
    for (const char* file : {"vertical_shine_strip.png", "horizontal_shine_strip.png"}) {
        for (int s = 0; s < 3; ++s) {
            const Strip* strip = nullptr;
            for (const Strip& candidate : STRIPS) {
                if (std::string(candidate.file) == file) {
                    strip = &candidate;
                }
            }
            ASSERT_NE(strip, nullptr);
            fs::path path = root / "graphics" / SCALES[s] / file;
            SCOPED_TRACE(path.string());
            Rgba img = readPng(path);
            ASSERT_GT(img.width, 0);
            EXPECT_EQ(maxAlphaInFrame(img, strip->w[s], strip->h[s], 13), 0);
            // The played frames in between all show some of the sweep.
            for (int frame = 1; frame <= 12; ++frame) {
                EXPECT_GT(maxAlphaInFrame(img, strip->w[s], strip->h[s], frame), 0)
                    << "frame " << frame;
            }
        }
    }
}

struct Decoded {
    std::vector<float> samples;  // first channel, -1..1
    int rate = 0;
};

class ContentSounds : public ContentTree {
protected:
    static void SetUpTestSuite() {
        // Decoding needs an open mixer, not a sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_OGG);
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_F32SYS, 1, 1024), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_Quit();
    }

    static Decoded decode(const fs::path& path) {
        Decoded out;
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            return out;
        }
        int freq = 0;
        int channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&freq, &format, &channels);
        out.rate = freq;
        const float* data = reinterpret_cast<const float*>(chunk->abuf);
        std::size_t frames = chunk->alen / sizeof(float) / static_cast<std::size_t>(channels);
        out.samples.reserve(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            out.samples.push_back(data[i * static_cast<std::size_t>(channels)]);
        }
        Mix_FreeChunk(chunk);
        return out;
    }

    static float peak(const Decoded& d) {
        float p = 0;
        for (float v : d.samples) {
            p = std::max(p, std::fabs(v));
        }
        return p;
    }

    // Short-term levels: the RMS of 100 ms windows every 25 ms, in dBFS.
    static std::vector<double> shortTermLevels(const Decoded& d) {
        const std::size_t window = static_cast<std::size_t>(d.rate) / 10;
        const std::size_t hop = window / 4;
        std::vector<double> levels;
        for (std::size_t at = 0; at + window <= d.samples.size(); at += hop) {
            double sum = 0;
            for (std::size_t i = at; i < at + window; ++i) {
                sum += static_cast<double>(d.samples[i]) * d.samples[i];
            }
            levels.push_back(10.0 * std::log10(std::max(sum / static_cast<double>(window), 1e-12)));
        }
        return levels;
    }
};

TEST_F(ContentSounds, EverySoundDecodesWithoutClipping) {
    for (const std::string& rel : soundFiles()) {
        SCOPED_TRACE(rel);
        Decoded d = decode(root / rel);
        ASSERT_FALSE(d.samples.empty()) << Mix_GetError();
        float p = peak(d);
        EXPECT_GT(p, 0.05f) << "nearly silent";
        EXPECT_LT(p, 0.95f) << "too hot";
        double seconds = static_cast<double>(d.samples.size()) / d.rate;
        bool isMusic = rel == "audio/theme.ogg" || rel == "audio/title.ogg";
        if (isMusic) {
            EXPECT_GE(seconds, 20.0);
            EXPECT_LE(seconds, 40.0);
        } else {
            EXPECT_LE(seconds, 3.0) << "effects are short";
        }
    }
}

// The game plays placement notes at volume 1.5, so they keep headroom.
TEST_F(ContentSounds, PlacementNotesLeaveHeadroom) {
    for (int i = 0; i < 14; ++i) {
        std::string rel = "audio/sound_" + std::to_string(i) + ".ogg";
        SCOPED_TRACE(rel);
        Decoded d = decode(root / rel);
        ASSERT_FALSE(d.samples.empty());
        EXPECT_LE(20.0 * std::log10(peak(d)), -4.0);
        // Starts and ends quietly: no click on either edge.
        EXPECT_LT(std::fabs(d.samples.front()), 0.02f);
        EXPECT_LT(std::fabs(d.samples.back()), 0.02f);
    }
}

// A looping track's last sample must run on into its first one.
TEST_F(ContentSounds, MusicLoopsWithoutASeam) {
    for (const char* rel : {"audio/title.ogg", "audio/theme.ogg"}) {
        SCOPED_TRACE(rel);
        Decoded d = decode(root / rel);
        ASSERT_GT(d.samples.size(), 2u);
        std::vector<float> steps;
        steps.reserve(d.samples.size());
        for (std::size_t i = 1; i < d.samples.size(); ++i) {
            steps.push_back(std::fabs(d.samples[i] - d.samples[i - 1]));
        }
        std::sort(steps.begin(), steps.end());
        float typical = steps[steps.size() * 99 / 100];
        float seam = std::fabs(d.samples.front() - d.samples.back());
        EXPECT_LE(seam, typical * 2 + 1e-3f);
    }
}

// The sounds of a tap or a drag are heard over the music: the loudest moment of each stands at
// least 6 dB above the music's usual (median) level.
TEST_F(ContentSounds, FeedbackSoundsStandAboveTheMusic) {
    double music = -200;
    for (const char* rel : {"audio/title.ogg", "audio/theme.ogg"}) {
        std::vector<double> levels = shortTermLevels(decode(root / rel));
        ASSERT_FALSE(levels.empty()) << rel;
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        music = std::max(music, levels[levels.size() / 2]);
    }
    for (const char* rel : {"audio/button_press.ogg", "audio/hand_grab.wav", "audio/hand_release.wav",
                            "audio/set_piece.ogg", "audio/return_piece.ogg"}) {
        std::vector<double> levels = shortTermLevels(decode(root / rel));
        ASSERT_FALSE(levels.empty()) << rel;
        EXPECT_GE(*std::max_element(levels.begin(), levels.end()), music + 6.0) << rel;
    }
}

TEST_F(ContentTree, FontLoadsAndCarriesItsLicence) {
    FT_Library ft = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    FT_Face face = nullptr;
    fs::path font = root / "font" / "cozy.ttf";
    ASSERT_EQ(FT_New_Face(ft, font.c_str(), 0, &face), 0) << font;
    for (char c : std::string("0123456789abcdefghijklmnopqrstuvwxyz!:+")) {
        EXPECT_NE(FT_Get_Char_Index(face, static_cast<FT_ULong>(c)), 0u) << "no glyph " << c;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    EXPECT_GT(fs::file_size(root / "font" / "cozy.ttf.LICENSE"), 100u);
}

TEST_F(ContentTree, ManifestListsExactlyTheGeneratedFiles) {
    std::ifstream in(root / "manifest");
    ASSERT_TRUE(in) << "no manifest";
    nlohmann::json manifest = nlohmann::json::parse(in);
    ASSERT_TRUE(manifest.is_array());

    std::map<std::string, std::string> listed;
    for (const auto& record : manifest) {
        ASSERT_TRUE(record.is_object());
        std::string id = record.at("id").get<std::string>();
        std::string path = record.at("path").get<std::string>();
        EXPECT_EQ(id, path);
        EXPECT_TRUE(listed.emplace(path, record.at("type").get<std::string>()).second)
            << "listed twice: " << path;
    }

    // Everything generated lies below these folders.
    std::set<std::string> onDisk;
    for (const char* dir : {"graphics", "audio", "font"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            if (entry.is_regular_file()) {
                onDisk.insert(fs::relative(entry.path(), root).generic_string());
            }
        }
    }
    std::set<std::string> listedPaths;
    for (const auto& [path, type] : listed) {
        listedPaths.insert(path);
    }
    EXPECT_EQ(listedPaths, onDisk);

    // Every file the game asks for is listed, with the type it is loaded as.
    std::map<std::string, std::string> expected;
    for (const std::string& rel : imagePaths()) {
        expected[rel] = "IMAGE";
    }
    for (const std::string& rel : soundFiles()) {
        expected[rel] = (rel == "audio/theme.ogg" || rel == "audio/title.ogg") ? "MUSIC" : "SOUND";
    }
    expected["font/cozy.ttf"] = "FONT";
    for (const auto& [path, type] : expected) {
        auto it = listed.find(path);
        ASSERT_NE(it, listed.end()) << "not listed: " << path;
        EXPECT_EQ(it->second, type) << path;
    }
}

}  // namespace
