/*
 * Checks the fw::Assets facade against a FakeLibrary registered as the default library. Lookups
 * must pass the library's exists check for the asked type before any getter runs. Results are
 * cached by id, except null ones, and a library's "change" event clears the cache and tells
 * listeners. An "extra:" prefix routes to a named library. Each fixture test starts and ends with
 * Assets::reset, and collects trace messages through a hook that TearDown swaps back. Separate
 * tests cover asset type names, data-root path resolution on each host, the default data root, and
 * ByteArray::readFile.
 */
#include "platform/Assets.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ByteArray.hpp"
#include "platform/Lib.hpp"
#include "platform/Trace.hpp"
#include "platform/display/BitmapData.hpp"
#include "support/HostFiles.hpp"
#include "support/TempDir.hpp"

namespace {

namespace fs = std::filesystem;

// A library that records what the facade asks of it.
class FakeLibrary : public fw::AssetLibrary {
public:
    // The ids this library admits, each with its type; exists answers from this map alone, so an
    // id missing here is never handed to a getter.
    std::map<std::string, fw::AssetType> types;
    // Per-id count of getBitmapData, getFont and getText calls, so a test can tell a library load
    // from a cache hit. getSound and getMusic do not count; their caching is checked by pointer
    // equality instead.
    std::map<std::string, int> getCalls;
    // Returned by every isLocal query; tests set it false to see that an existing image is still
    // not fetched.
    bool local = true;

    bool exists(const std::string& id, std::optional<fw::AssetType> type) override {
        auto it = types.find(id);
        if (it == types.end()) return false;
        auto audio = [](fw::AssetType t) {
            return t == fw::AssetType::SOUND || t == fw::AssetType::MUSIC;
        };
        // With no type given, any stored id matches. Otherwise the types must be equal, except
        // that SOUND and MUSIC stand in for each other: "s.ogg", stored as SOUND, answers true
        // when asked as MUSIC, which lets getMusic reach it.
        return !type || it->second == *type || (audio(it->second) && audio(*type));
    }
    bool isLocal(const std::string&, std::optional<fw::AssetType>) override { return local; }
    std::shared_ptr<fw::BitmapData> getBitmapData(const std::string& id) override {
        ++getCalls[id];
        // The one id whose load fails, used to show that a null result is never cached.
        if (id == "broken.png") return nullptr;
        return std::make_shared<fw::BitmapData>(2, 2);
    }
    std::shared_ptr<fw::FontAsset> getFont(const std::string& id) override {
        ++getCalls[id];
        auto f = std::make_shared<fw::FontAsset>();
        f->fontName = id;
        return f;
    }
    std::shared_ptr<fw::SoundAsset> getSound(const std::string& id) override {
        auto s = std::make_shared<fw::SoundAsset>();
        s->path = id;
        return s;
    }
    std::shared_ptr<fw::SoundAsset> getMusic(const std::string& id) override {
        // Built on getSound, then flagged, so a test can tell which getter produced an object for
        // the same id.
        auto s = getSound(id);
        s->forceMusic = true;
        return s;
    }
    std::optional<std::string> getText(const std::string& id) override {
        ++getCalls[id];
        return "text of " + id;
    }
};

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears facade state left by an earlier test before this fixture registers its own
        // library.
        fw::Assets::reset();
        lib = std::make_shared<FakeLibrary>();
        lib->types = {{"a.png", fw::AssetType::IMAGE},
                      {"broken.png", fw::AssetType::IMAGE},
                      {"f.ttf", fw::AssetType::FONT},
                      {"t.txt", fw::AssetType::TEXT},
                      {"s.ogg", fw::AssetType::SOUND}};
        fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, lib);
        // Each trace message is collected in traces. The previous hook is kept so TearDown can put
        // it back.
        previousHook = fw::setTraceHook(
            [this](const std::string&, int, const std::string& m) { traces.push_back(m); });
    }
    void TearDown() override {
        fw::setTraceHook(previousHook);
        fw::Assets::reset();
    }

    std::shared_ptr<FakeLibrary> lib;
    std::vector<std::string> traces;
    fw::TraceHook previousHook;
};

TEST_F(AssetsTest, GettersAskExistsFirstAndWarnOnceForMissingAssets) {
    // An id the library lacks fails in exists and never reaches a getter.
    EXPECT_EQ(fw::Assets::getBitmapData("nope.png"), nullptr);
    // A font id asked as an image is not handed out either.
    EXPECT_EQ(fw::Assets::getBitmapData("f.ttf"), nullptr);
    // An IMAGE id asked for as text fails the same way.
    EXPECT_FALSE(fw::Assets::getText("a.png").has_value());
    EXPECT_TRUE(lib->getCalls.empty());
    // One warning per failed lookup, the first naming the missing id.
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_NE(traces[0].find("nope.png"), std::string::npos);

    // Non-local assets are refused too, before any getter call.
    lib->local = false;
    EXPECT_EQ(fw::Assets::getBitmapData("a.png"), nullptr);
    EXPECT_TRUE(lib->getCalls.empty());

    // With a null default library, getters give empty results and exists gives false, with nothing
    // thrown.
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, nullptr);
    EXPECT_EQ(fw::Assets::getBitmapData("a.png"), nullptr);
    EXPECT_FALSE(fw::Assets::exists("a.png"));
}

TEST_F(AssetsTest, CacheKeepsResultsButNeverNullOnes) {
    auto first = fw::Assets::getBitmapData("a.png");
    ASSERT_NE(first, nullptr);
    // The second lookup returns the same object, and the library was asked only once.
    EXPECT_EQ(fw::Assets::getBitmapData("a.png"), first);
    EXPECT_EQ(lib->getCalls["a.png"], 1);
    EXPECT_TRUE(fw::Assets::isCached("a.png"));

    // Bypassing the cache loads anew and does not replace the cached object.
    auto fresh = fw::Assets::getBitmapData("a.png", false);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(fw::Assets::getBitmapData("a.png"), first);

    // Each lookup of broken.png asks the library again: the count reaches 2, and nothing is
    // cached.
    EXPECT_EQ(fw::Assets::getBitmapData("broken.png"), nullptr);
    EXPECT_EQ(fw::Assets::getBitmapData("broken.png"), nullptr);
    EXPECT_EQ(lib->getCalls["broken.png"], 2);
    EXPECT_FALSE(fw::Assets::isCached("broken.png"));

    // With caching off, every lookup loads anew. Caching is turned back on so the rest of the test
    // sees it.
    fw::Assets::set_cacheEnabled(false);
    EXPECT_NE(fw::Assets::getBitmapData("a.png"), first);
    fw::Assets::set_cacheEnabled(true);

    // One id fetched as a sound and as music gives two differently flagged objects.
    auto sound = fw::Assets::getSound("s.ogg");
    auto music = fw::Assets::getMusic("s.ogg");
    ASSERT_TRUE(sound && music);
    EXPECT_FALSE(sound->forceMusic);
    EXPECT_TRUE(music->forceMusic);
    // Sounds are cached as well; music for the same id is a separate entry, with its own flag.
    EXPECT_EQ(fw::Assets::getSound("s.ogg"), sound);

    auto font = fw::Assets::getFont("f.ttf");
    EXPECT_EQ(fw::Assets::getFont("f.ttf"), font);
    // Fonts come from the cache after the first load.
    EXPECT_EQ(lib->getCalls["f.ttf"], 1);
}

TEST_F(AssetsTest, ChangeFromALibraryClearsTheCacheAndTellsListeners) {
    auto first = fw::Assets::getBitmapData("a.png");
    int told = 0;
    auto key = fw::Assets::addChangeListener([&] {
        ++told;
        // The cache is already empty when listeners are told, so a listener that reloads gets
        // fresh data.
        EXPECT_FALSE(fw::Assets::isCached("a.png"));
    });
    // registerLibrary must have set the library's eventCallback; the test raises events through it
    // directly.
    ASSERT_TRUE(lib->eventCallback);
    lib->eventCallback(*lib, "change");
    EXPECT_EQ(told, 1);
    // A new object after the change shows the cached image was dropped.
    EXPECT_NE(fw::Assets::getBitmapData("a.png"), first);

    lib->eventCallback(*lib, "other");
    fw::Assets::removeChangeListener(key);
    lib->eventCallback(*lib, "change");
    // Neither the "other" event nor the change after removeChangeListener reached the listener, so
    // told stays 1.
    EXPECT_EQ(told, 1);
}

TEST_F(AssetsTest, LibraryPrefixRoutesToANamedLibrary) {
    auto other = std::make_shared<FakeLibrary>();
    other->types = {{"x.txt", fw::AssetType::TEXT}};
    fw::Assets::registerLibrary("extra", other);
    // The prefix is stripped: the named library is asked for "x.txt", not "extra:x.txt".
    EXPECT_EQ(fw::Assets::getText("extra:x.txt"), "text of x.txt");
    EXPECT_EQ(other->getCalls["x.txt"], 1);
    // An unknown prefix is part of the id in the default library.
    EXPECT_FALSE(fw::Assets::exists("nolib:x.txt"));
    EXPECT_TRUE(fw::Assets::exists("t.txt", fw::AssetType::TEXT));
}

// FakeLibrary does not override the load methods, so these are the base AssetLibrary's. They call
// back before returning.
TEST_F(AssetsTest, BaseLibraryLoadsDeliverAtOnce) {
    std::shared_ptr<fw::BitmapData> got;
    bool called = false;
    fw::Assets::loadBitmapData("a.png", [&](std::shared_ptr<fw::BitmapData> b) {
        called = true;
        got = b;
    });
    EXPECT_TRUE(called);
    EXPECT_NE(got, nullptr);
    std::optional<std::string> text;
    fw::Assets::loadText("t.txt", [&](std::optional<std::string> t) { text = t; });
    EXPECT_EQ(text, "text of t.txt");
}

TEST_F(AssetsTest, PollRunsEveryHandlerAndToleratesRemovalDuringThePoll) {
    int a = 0, b = 0;
    fw::Assets::ListenerKey keyB = 0;
    // This handler removes the second one from inside the poll.
    fw::Assets::addPollHandler([&] {
        ++a;
        fw::Assets::removePollHandler(keyB);
    });
    keyB = fw::Assets::addPollHandler([&] { ++b; });
    fw::Assets::poll();
    fw::Assets::poll();
    EXPECT_EQ(a, 2);
    // The first poll runs both handlers, because removal does not cut the current poll short; the
    // second poll runs only a.
    EXPECT_EQ(b, 1); // ran in the first poll's snapshot only
}

// Loader threads end with the framework: Lib::shutdown runs the handlers still registered.
TEST_F(AssetsTest, LibShutdownRunsTheShutdownHandlers) {
    int kept = 0, removed = 0;
    fw::Assets::addShutdownHandler([&] { ++kept; });
    // A handler removed by the key its add returned must not run.
    fw::Assets::removeShutdownHandler(fw::Assets::addShutdownHandler([&] { ++removed; }));
    fw::Lib::shutdown();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(removed, 0);
    // After reset no shutdown handler is left, so the second shutdown changes nothing.
    fw::Assets::reset();
    fw::Lib::shutdown();
    EXPECT_EQ(kept, 1);
}

TEST(AssetTypeTest, NamesRoundTripAndUnknownNamesAreRejected) {
    // Every one of the eight types survives name and back.
    for (auto t : {fw::AssetType::BINARY, fw::AssetType::FONT, fw::AssetType::IMAGE,
                   fw::AssetType::MOVIE_CLIP, fw::AssetType::MUSIC, fw::AssetType::SOUND,
                   fw::AssetType::TEMPLATE, fw::AssetType::TEXT})
        EXPECT_EQ(fw::assetTypeFromName(fw::assetTypeName(t)), t);
    // Matching is exact: an empty string, a lower-case name, a longer name and a leading space are
    // all rejected.
    for (const char* bad : {"", "image", "IMAGES", " IMAGE"})
        EXPECT_FALSE(fw::assetTypeFromName(bad).has_value()) << bad;
}

TEST(AssetPathsTest, RelativePathsResolveAgainstTheDataRoot) {
    fw::Assets::setDataRoot("/data/root/");
    // Trailing separators are dropped from the stored root.
    EXPECT_EQ(fw::Assets::dataRoot(), "/data/root");
    EXPECT_EQ(fw::Assets::resolvePath("graphics/1/a.png"), "/data/root/graphics/1/a.png");
    EXPECT_EQ(fw::Assets::resolvePath("/abs/file"), "/abs/file");
    fw::Assets::setDataRoot("");
    // An empty root falls back to a default, which is never empty.
    EXPECT_FALSE(fw::Assets::dataRoot().empty());
}

// Windows' drive and server paths, with either separator, name their place without the data root
// (a font path resolved once must not be resolved again below the root); elsewhere only a leading
// '/' does. The root loses its trailing separators, never its root's.
TEST(AssetPathsTest, AbsolutePathsAreTheHostsOwn) {
    // Chooses which column of each case applies on this host.
    const bool windows = fs::path::preferred_separator == '\\';
    struct Case {
        const char* path;
        bool absolute;         // on every host
        bool absoluteWindows;  // on Windows
    };
    const Case cases[] = {
        {"/abs/file", true, true},
        {"font/cozy.ttf", false, false},
        {"", false, false},
        {"Z:\\games\\bin\\font\\cozy.ttf", false, true},
        {"z:/games/bin/font/cozy.ttf", false, true},
        {"\\\\server\\share\\cozy.ttf", false, true},
        {"//server/share/cozy.ttf", true, true},
        {"\\games\\cozy.ttf", false, true},
        {"C:cozy.ttf", false, true},
        {"graphics:1/a.png", false, false},
    };
    fw::Assets::setDataRoot("/data/root");
    for (const Case& c : cases) {
        const bool absolute = windows ? c.absoluteWindows : c.absolute;
        EXPECT_EQ(fw::Assets::isAbsolutePath(c.path), absolute) << c.path;
        const std::string resolved = fw::Assets::resolvePath(c.path);
        // A relative path is joined with "/": "graphics:1/a.png" becomes
        // "/data/root/graphics:1/a.png". The empty path gives the root alone, with no trailing
        // separator.
        EXPECT_EQ(resolved, absolute ? std::string(c.path) : std::string(*c.path ? "/data/root/" : "/data/root") + c.path)
            << c.path;
        // A resolved path is absolute: resolving it again changes nothing.
        EXPECT_EQ(fw::Assets::resolvePath(resolved), resolved) << c.path;
    }

    struct Root {
        const char* given;
        const char* kept;         // on every host
        const char* keptWindows;  // on Windows
    };
    // Separators are trimmed down to the root of the volume: "/" and "Z:\" keep theirs. Off
    // Windows a backslash is an ordinary character, so "Z:\games\bin\" stays whole.
    const Root roots[] = {
        {"/data/root//", "/data/root", "/data/root"},
        {"/", "/", "/"},
        {"Z:\\games\\bin\\", "Z:\\games\\bin\\", "Z:\\games\\bin"},
        {"Z:\\", "Z:\\", "Z:\\"},
        {"Z:/games/", "Z:/games", "Z:/games"},
    };
    for (const Root& r : roots) {
        fw::Assets::setDataRoot(r.given);
        EXPECT_EQ(fw::Assets::dataRoot(), windows ? r.keptWindows : r.kept) << r.given;
    }
    fw::Assets::setDataRoot("");
}

// A program finds its data beside itself (a build tree) before the installed layout, where
// <prefix>/bin/<name> keeps it in <prefix>/share/<name>; with neither, in its own folder.
TEST(AssetPathsTest, TheDefaultDataRootIsBesideTheProgramOrInItsPrefixShare) {
    struct Case {
        const char* what;
        // Each entry is created below a fresh prefix: a regular file, or a folder when the entry
        // ends in '/'.
        std::vector<std::string> made;  // below a fresh prefix; a trailing slash makes a folder
        std::string expected;           // below the prefix
    };
    // Only a regular file named manifest, in bin or in share/<program name>, picks a root. bin
    // wins when both exist; "other" and a manifest folder fall back to bin.
    const Case cases[] = {
        {"a build tree", {"bin/manifest"}, "bin"},
        {"installed", {"share/game/manifest"}, "share/game"},
        {"both", {"bin/manifest", "share/game/manifest"}, "bin"},
        {"another program's data", {"share/other/manifest"}, "bin"},
        {"neither", {}, "bin"},
        {"a folder named manifest", {"share/game/manifest/"}, "bin"},
    };
    for (const Case& c : cases) {
        // A new temporary prefix for each case, so files made for one case cannot affect the next.
        testsupport::TempDir prefix("data-root-");
        fs::create_directories(prefix.path() / "bin");
        for (const std::string& made : c.made) {
            if (made.back() == '/') {
                fs::create_directories(prefix.path() / made);
            } else {
                fs::create_directories((prefix.path() / made).parent_path());
                std::ofstream(prefix.path() / made) << "[]";
            }
        }
        // Compared as paths: Windows writes the separators its own way.
        EXPECT_EQ(fs::path(fw::Assets::defaultDataRoot(prefix.file("bin"), "game")).lexically_normal(),
                  fs::path(prefix.file(c.expected)).lexically_normal())
            << c.what;
    }
    // With no program folder given, the root is the current directory, ".".
    EXPECT_EQ(fw::Assets::defaultDataRoot("", "game"), ".");
}

TEST(ByteArrayTest, ReadFileGivesBytesOrNullWithAReason) {
    testsupport::TempDir tmp("bytearray-test-");
    const fs::path& dir = tmp.path();
    // Writes six bytes: 'h', the two bytes of a UTF-8 é, then "llo".
    std::ofstream(dir / "data.bin", std::ios::binary) << "h\xC3\xA9llo";

    auto bytes = fw::ByteArray::readFile((dir / "data.bin").string());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->get_length(), 6u);
    // The count is in bytes, not characters: 3 bytes are "h" plus the whole é.
    EXPECT_EQ(bytes->readUTFBytes(3), "h\xC3\xA9");
    EXPECT_EQ(bytes->get_position(), 3u);
    // Asking for 100 bytes with 3 left returns the 3, and leaves the position at the end.
    EXPECT_EQ(bytes->readUTFBytes(100), "llo"); // never reads past the end
    EXPECT_EQ(bytes->get_bytesAvailable(), 0u);
    // A position past the end is clamped to the length, 6.
    bytes->set_position(100);
    EXPECT_EQ(bytes->get_position(), 6u);

    struct Case { std::string path; std::string reason; };
    const std::string missing = testsupport::utf8Text(dir / "missing");
    // Each failing path returns null, and the error contains its reason: a missing file, a
    // directory, and an empty path.
    for (const Case& c : {Case{missing, testsupport::notFoundReason(missing)},
                          Case{dir.string(), "not a regular file"},
                          Case{"", "no path"}}) {
        std::string error;
        EXPECT_EQ(fw::ByteArray::readFile(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

} // namespace
