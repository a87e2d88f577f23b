// A player's folders may have any name. The loaders open files by their UTF-8 path on every host:
// on Windows through the wide calls, whatever code page the system runs (a test program has no
// manifest asking for UTF-8, nor has Windows before 10 1903).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Assets.hpp"
#include "platform/ByteArray.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/image/Png.hpp"
#include "platform/media/SilentAudio.hpp"
#include "platform/media/TestSounds.hpp"
#include "platform/storage/FileSystem.hpp"
#include "platform/text/Font.hpp"
#include "support/TempDir.hpp"

namespace {

constexpr const char* SYSTEM_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(Utf8Paths, LoadersReadAndWriteInAFolderWithANonAsciiName) {
    testsupport::TempDir tmp("utf8-paths-");
    const std::string folder = tmp.file("Spieler \xC3\x9C \xE5\x90\x8D\xE5\x89\x8D");
    ASSERT_TRUE(fw::FileSystem::makeFolder(folder));
    ASSERT_EQ(fw::FileSystem::kindOf(folder, true), fw::FileSystem::Kind::FOLDER);

    // An image written and read back, and its size from the header alone.
    const std::string image = folder + "/Bild \xC3\xA4.png";
    fw::BitmapData drawn(5, 3, true, 0x80336699);
    std::string error;
    ASSERT_TRUE(drawn.savePng(image, &error)) << error;
    int width = 0, height = 0;
    EXPECT_TRUE(fw::png::readSize(image, width, height));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    fw::BitmapDataResult loaded = fw::BitmapData::load(image);
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_EQ(loaded.bitmapData->getPixel32(4, 2), 0x80336699u);

    // A font.
    const std::string fontBytes = testsupport::slurp(SYSTEM_FONT);
    ASSERT_FALSE(fontBytes.empty()) << "missing test font " << SYSTEM_FONT;
    const std::string font = folder + "/Schrift \xC3\x9F.ttf";
    testsupport::spit(font, fontBytes);
    EXPECT_NO_THROW(fw::Font::registerFontFile("Utf8Paths font", font));
    EXPECT_NE(fw::Font::find("Utf8Paths font"), nullptr);
    fw::Font::reset();

    // Bytes, as text assets and the manifest are read.
    const std::string data = folder + "/Daten \xE5\x90\x8D.json";
    testsupport::spit(data, "{\"\xC3\xBC\": 1}");
    std::shared_ptr<fw::ByteArray> bytes = fw::ByteArray::readFile(data, &error);
    ASSERT_NE(bytes, nullptr) << error;
    EXPECT_EQ(bytes->toString(), "{\"\xC3\xBC\": 1}");

    // A sound file, through the loader the silent device shares with the mixer.
    const std::string sound = folder + "/Ton \xC3\xB6.wav";
    const std::vector<uint8_t> wav = testsounds::wav(120);
    testsupport::spit(sound, std::string(wav.begin(), wav.end()));
    fw::SilentAudio device;
    fw::SoundAsset asset;
    asset.path = sound;
    const std::shared_ptr<fw::AudioClip> clip = device.load(asset, &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_NEAR(clip->lengthMs, 120, 1);
}

} // namespace
