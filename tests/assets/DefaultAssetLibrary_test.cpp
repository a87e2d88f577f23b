#include "assets/DefaultAssetLibrary.hpp"
#include "assets/embedded/EmbeddedAssets.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <numeric>
#include <thread>

#include <gtest/gtest.h>

#include "AssetTestSupport.hpp"
#include "platform/ByteArray.hpp"
#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/backend/HeadlessBackend.hpp"
#include "platform/Timer.hpp"
#include "platform/display/BitmapData.hpp"
#include "support/HostThreads.hpp"

namespace {

using assets_test::DataRoot;
using assets_test::TraceRecorder;
using cg::DefaultAssetLibrary;
using T = fw::AssetType;

const std::size_t EMBEDDED = 11;

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::Assets::reset();
        DefaultAssetLibrary::setArguments({"numbrook"});
    }
    void TearDown() override { fw::Assets::reset(); }

    std::shared_ptr<DefaultAssetLibrary> make() { return std::make_shared<DefaultAssetLibrary>(); }

    DataRoot root;
    TraceRecorder trace;
};

std::string pngBytes(int w, int h) {
    auto bmp = std::make_shared<fw::BitmapData>(w, h, true, 0xFF00FF00);
    auto bytes = bmp->encodePng();
    return std::string(bytes.begin(), bytes.end());
}

// The manifest reader on good and bad files.
struct ManifestCase {
    const char* name;
    std::optional<std::string> manifest; // nullopt: no file at all
    std::vector<std::pair<std::string, T>> typed; // ids that end with a type
    std::vector<std::string> pathOnly;            // ids with a path but no type
    std::vector<std::string> absent;
    std::size_t warnings;
    const char* warning; // part of the expected warning, when any
};

class ManifestTest : public LibraryTest, public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(ManifestTest, ReadsRecordsUpToTheFirstProblem) {
    const ManifestCase& c = GetParam();
    if (c.manifest) root.manifest(*c.manifest);
    auto lib = make();

    std::size_t listed = 0;
    for (const auto& [id, type] : c.typed) {
        EXPECT_TRUE(lib->exists(id, type)) << id;
        if (!cg::EmbeddedAssets::byId(id)) ++listed;
    }
    for (const auto& id : c.pathOnly) {
        EXPECT_FALSE(lib->exists(id, std::nullopt)) << id;
        EXPECT_TRUE(lib->getPath(id).has_value()) << id;
    }
    for (const auto& id : c.absent) {
        EXPECT_FALSE(lib->exists(id, std::nullopt)) << id;
        EXPECT_FALSE(lib->getPath(id).has_value()) << id;
    }
    EXPECT_EQ(lib->list(std::nullopt).size(), EMBEDDED + listed);
    EXPECT_EQ(trace.lines.size(), c.warnings);
    if (c.warning) {
        EXPECT_EQ(trace.count(c.warning), 1u) << (trace.lines.empty() ? "" : trace.lines[0]);
    }
}

const char* const GOOD = R"([
  {"id": "graphics/1/a.png", "path": "graphics/1/a.png", "type": "IMAGE"},
  {"id": "audio/tap", "path": "audio/tap.ogg", "type": "SOUND", "extra": 1},
  {"id": "font/cozy.ttf", "path": "font/cozy.ttf", "type": "FONT"}
])";

INSTANTIATE_TEST_SUITE_P(
    Files, ManifestTest,
    ::testing::Values(
        ManifestCase{"Good", GOOD,
                     {{"graphics/1/a.png", T::IMAGE}, {"audio/tap", T::SOUND},
                      {"font/cozy.ttf", T::FONT}},
                     {}, {}, 0, nullptr},
        // A program with no assets has no manifest: nothing to warn about.
        ManifestCase{"Missing", std::nullopt, {{"font/cinder_pixel.ttf", T::FONT}}, {}, {}, 0, nullptr},
        ManifestCase{"Empty", "", {}, {}, {}, 0, nullptr},
        ManifestCase{"EmptyList", "[]", {}, {}, {}, 0, nullptr},
        ManifestCase{"Malformed", "[{\"id\": ", {}, {}, {}, 1,
                     "Warning: Could not load asset manifest (Invalid JSON"},
        ManifestCase{"NotAList", R"({"id": "a", "path": "a", "type": "TEXT"})", {}, {}, {"a"}, 1,
                     "Warning: Could not load asset manifest (the manifest is not a list of records)"},
        ManifestCase{"ElementNotARecord",
                     R"([{"id": "a", "path": "a", "type": "TEXT"}, 5, {"id": "b", "path": "b", "type": "TEXT"}])",
                     {{"a", T::TEXT}}, {}, {"b"}, 1, "(record 1 is not a record)"},
        ManifestCase{"NoId", R"([{"path": "a", "type": "TEXT"}])", {}, {}, {}, 1, "has no text id"},
        ManifestCase{"UnknownTypeOnThirdRecord",
                     R"([{"id": "a", "path": "a", "type": "TEXT"},
                         {"id": "b", "path": "b", "type": "BINARY"},
                         {"id": "c", "path": "c", "type": "PICTURE"},
                         {"id": "d", "path": "d", "type": "TEXT"}])",
                     {{"a", T::TEXT}, {"b", T::BINARY}}, {"c"}, {"d"}, 1,
                     "unknown asset type \"PICTURE\""},
        ManifestCase{"EmbeddedIdIsIgnored",
                     R"([{"id": "font/cinder_pixel.ttf", "path": "x.txt", "type": "TEXT"}])",
                     {{"font/cinder_pixel.ttf", T::FONT}}, {}, {}, 0, nullptr},
        ManifestCase{"NulThenGarbage",
                     std::string(R"([{"id": "a", "path": "a", "type": "TEXT"}])") + '\0' + "garbage",
                     {}, {}, {"a"}, 1, "Warning: Could not load asset manifest (Invalid JSON"},
        ManifestCase{"DeepNesting", std::string(5000, '[') + std::string(5000, ']'), {}, {}, {}, 1,
                     "Warning: Could not load asset manifest ("},
        ManifestCase{"UnsafePathsAreSkipped",
                     R"([{"id": "up", "path": "../secret", "type": "TEXT"},
                         {"id": "abs", "path": "/etc/passwd", "type": "TEXT"},
                         {"id": "ok", "path": "text/ok.txt", "type": "TEXT"}])",
                     {{"ok", T::TEXT}}, {}, {"up", "abs"}, 2, "\"../secret\" is not a local"}),
    [](const auto& info) { return std::string(info.param.name); });

// A manifest that is there but cannot be read names the file and why; a missing one is silent.
TEST_F(LibraryTest, AnUnreadableManifestIsNamedWithItsReason) {
    const std::string path = fw::Assets::resolvePath(DefaultAssetLibrary::MANIFEST);
    make();
    EXPECT_TRUE(trace.lines.empty());
    root.write("manifest/inner", ""); // a folder where the file should be
    make();
    EXPECT_EQ(trace.lines, (std::vector<std::string>{
                               "Warning: Could not load asset manifest (bytes was null): Cannot read \"" + path +
                                   "\": not a regular file"}));
}

// Huge values in a manifest are quoted by short excerpts: each warning stays a short line.
TEST_F(LibraryTest, HugeManifestValuesMakeShortWarnings) {
    const std::string huge(3'000'000, 'q');
    const std::string cut = std::string(28, 'q') + "..." + std::string(28, 'q');
    const std::pair<std::string, std::string> cases[] = {
        {R"([{"id": ")" + huge + R"(", "path": "a", "type": ")" + huge + R"("}])",
         "unknown asset type \"" + cut + "\" for \"" + cut + "\""},
        {R"([{"id": ")" + huge + R"(", "type": "TEXT"}])", "record \"" + cut + "\" has no text path"},
        {R"([{"id": ")" + huge + R"(", "path": "/)" + huge + R"(", "type": "TEXT"}])",
         "Ignoring asset \"" + cut + "\": \"/" + cut.substr(1) + "\" is not a local"},
        {R"([{"id": ")" + huge, "missing closing quote at offset 3000009 near '..."},
    };
    for (const auto& [manifest, part] : cases) {
        trace.lines.clear();
        root.manifest(manifest);
        make();
        ASSERT_EQ(trace.lines.size(), 1u) << part;
        EXPECT_LT(trace.lines[0].size(), 300u) << trace.lines[0].substr(0, 300);
        EXPECT_NE(trace.lines[0].find(part), std::string::npos) << trace.lines[0].substr(0, 300);
    }
}

TEST(ManifestPathTest, OnlyLocalRelativePathsAreAccepted) {
    for (const char* ok : {"a.png", "graphics/1.17/a.png", "audio/tap.ogg", "font/cozy.ttf",
                           "a/./b", "dots..in..name", ".hidden"})
        EXPECT_TRUE(DefaultAssetLibrary::isLocalRelativePath(ok)) << ok;
    for (const char* bad : {"", "/etc/passwd", "\\share\\x", "..", "../a", "a/../../b", "a/..",
                            "a\\..\\b", "http://host/a.png", "file:a.png", "C:\\a.png",
                            "c:a", "a\nb"})
        EXPECT_FALSE(DefaultAssetLibrary::isLocalRelativePath(bad)) << bad;
}

TEST_F(LibraryTest, ExistsFollowsTheKindRules) {
    root.manifest(R"([
      {"id": "m", "path": "m.ogg", "type": "MUSIC"},
      {"id": "s", "path": "s.wav", "type": "SOUND"},
      {"id": "b", "path": "b.bin", "type": "BINARY"},
      {"id": "t", "path": "t.txt", "type": "TEXT"}])");
    auto lib = make();
    struct Case { const char* id; std::optional<T> asked; bool expected; };
    const Case cases[] = {
        {"m", T::SOUND, true},  {"m", T::MUSIC, true},   {"s", T::MUSIC, true},
        {"b", T::TEXT, true},   {"b", T::BINARY, true},  {"b", T::IMAGE, false},
        {"t", T::TEXT, true},   {"t", T::BINARY, true},  {"t", T::IMAGE, false},
        {"t", T::FONT, false},  {"t", std::nullopt, true},
        {"graphics/debug/console_play.png", T::IMAGE, true},
        {"graphics/debug/console_play.png", T::BINARY, true},
        {"graphics/debug/console_play.png", T::TEXT, false},
        {"unknown", std::nullopt, false}, {"unknown", T::BINARY, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lib->exists(c.id, c.asked), c.expected)
            << c.id << " as " << (c.asked ? fw::assetTypeName(*c.asked) : "null");

    auto fonts = lib->list(T::FONT);
    EXPECT_EQ(fonts, std::vector<std::string>{"font/cinder_pixel.ttf"});
}

TEST_F(LibraryTest, IdsResolveToEmbeddedClassesFirstThenToListedFiles) {
    root.write("graphics/1/a.png", pngBytes(4, 3));
    root.write("text/hello.txt", "h\xC3\xA9llo");
    root.manifest(R"([
      {"id": "graphics/1/a.png", "path": "graphics/1/a.png", "type": "IMAGE"},
      {"id": "hello", "path": "text/hello.txt", "type": "TEXT"},
      {"id": "gone", "path": "text/gone.txt", "type": "TEXT"},
      {"id": "m", "path": "audio/m.ogg", "type": "MUSIC"},
      {"id": "s", "path": "audio/s.wav", "type": "SOUND"},
      {"id": "font/cozy.ttf", "path": "font/cozy.ttf", "type": "FONT"}])");
    auto lib = make();

    auto icon = lib->getBitmapData("graphics/debug/console_step.png");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->get_width(), 20);
    EXPECT_NE(lib->getBitmapData("graphics/debug/console_step.png"), icon); // never cached here
    EXPECT_FALSE(lib->getPath("font/cinder_pixel.ttf").has_value());
    EXPECT_THROW(lib->getBytes("graphics/debug/console_step.png"), fw::Error);
    EXPECT_THROW(lib->getBitmapData("font/cinder_pixel.ttf"), fw::Error);

    auto listed = lib->getBitmapData("graphics/1/a.png");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->get_width(), 4);
    EXPECT_EQ(listed->getPixel32(0, 0), 0xFF00FF00u);
    EXPECT_EQ(lib->getText("hello"), "h\xC3\xA9llo");
    EXPECT_FALSE(lib->getText("gone").has_value());
    EXPECT_EQ(lib->getBytes("unknown"), nullptr);

    EXPECT_TRUE(lib->getSound("m")->forceMusic);
    EXPECT_FALSE(lib->getSound("s")->forceMusic);
    EXPECT_TRUE(lib->getMusic("s")->forceMusic);
    EXPECT_EQ(lib->getSound("s")->path, fw::Assets::resolvePath("audio/s.wav"));

    auto cozy = lib->getFont("font/cozy.ttf");
    EXPECT_EQ(cozy->fontName, "font/cozy.ttf");
    EXPECT_EQ(cozy->path, fw::Assets::resolvePath("font/cozy.ttf"));
    auto before = fw::Assets::registeredFonts().size();
    auto builtin = lib->getFont("font/cinder_pixel.ttf");
    ASSERT_NE(builtin->bytes, nullptr);
    EXPECT_GT(builtin->bytes->get_length(), 1000u);
    EXPECT_EQ(fw::Assets::registeredFonts().size(), before + 1); // registered again on each get
}

TEST_F(LibraryTest, UnreadableBitmapGivesNullOneWarningAndIsNotCached) {
    root.write("graphics/bad.png", "not a png");
    root.manifest(R"([
      {"id": "bad", "path": "graphics/bad.png", "type": "IMAGE"},
      {"id": "missing", "path": "graphics/missing.png", "type": "IMAGE"}])");
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, make());
    for (const char* id : {"bad", "missing"}) {
        trace.lines.clear();
        EXPECT_EQ(fw::Assets::getBitmapData(id), nullptr) << id;
        EXPECT_EQ(trace.lines.size(), 1u) << id;
        EXPECT_EQ(trace.count(std::string("Could not load image \"") + id), 1u);
        EXPECT_FALSE(fw::Assets::isCached(id));
    }
}

TEST_F(LibraryTest, InitializeRegistersOneDefaultLibrary) {
    auto a = DefaultAssetLibrary::initialize();
    EXPECT_EQ(fw::Assets::getLibrary("default"), a);
    EXPECT_EQ(DefaultAssetLibrary::initialize(), a);
    EXPECT_FALSE(a->hasLiveReload());
    auto logo = fw::Assets::getBitmapData("graphics/debug/console_logo.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->get_width(), 256);
    EXPECT_EQ(fw::Assets::getBitmapData("graphics/debug/console_logo.png"), logo);
}

// Background loading ---------------------------------------------------------------------------

void pollUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) {
        DefaultAssetLibrary::poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(LibraryTest, WorkerDeliversInRequestOrderThenExits) {
    root.write("a.txt", "alpha");
    root.manifest(R"([{"id": "a", "path": "a.txt", "type": "TEXT"},
                      {"id": "gone", "path": "gone.txt", "type": "TEXT"}])");
    auto lib = make();
    const int loadedBefore = DefaultAssetLibrary::get_loaded();
    std::vector<std::string> order;
    std::thread::id mainThread = std::this_thread::get_id();

    lib->loadText("a", [&](std::optional<std::string> t) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        order.push_back("a:" + t.value_or("null"));
    });
    lib->loadBitmapData("graphics/debug/console_pause.png", [&](std::shared_ptr<fw::BitmapData> b) {
        order.push_back("icon:" + std::to_string(b ? b->get_width() : -1));
    });
    lib->loadText("gone", [&](std::optional<std::string> t) { order.push_back("gone:" + t.value_or("null")); });
    // A getter that fails on the worker delivers null and a warning.
    lib->loadBytes("graphics/debug/console_pause.png", [&](std::shared_ptr<fw::ByteArray> b) {
        order.push_back(b ? "bytes" : "bytes:null");
    });
    lib->loadText("a", nullptr);
    EXPECT_TRUE(order.empty()); // nothing is delivered before a poll
    EXPECT_FALSE(DefaultAssetLibrary::get_workerRunning());

    pollUntil([&] { return DefaultAssetLibrary::get_loaded() == loadedBefore + 5; });
    EXPECT_EQ(order, (std::vector<std::string>{"a:alpha", "icon:20", "gone:null", "bytes:null"}));
    EXPECT_EQ(trace.count("Could not load asset \"graphics/debug/console_pause.png\" (Invalid Cast)"), 1u);
    EXPECT_EQ(trace.count("Could not load asset \"gone\""), 1u);
    EXPECT_TRUE(DefaultAssetLibrary::get_workerRunning());

    // Everything delivered: the next poll stops the worker; a later load starts a fresh one.
    DefaultAssetLibrary::poll();
    EXPECT_FALSE(DefaultAssetLibrary::get_workerRunning());
    DefaultAssetLibrary::joinWorkers();

    bool again = false;
    lib->loadText("a", [&](std::optional<std::string> t) { again = t == "alpha"; });
    pollUntil([&] { return again; });
    EXPECT_TRUE(again);
    DefaultAssetLibrary::poll();
    EXPECT_FALSE(DefaultAssetLibrary::get_workerRunning());
    DefaultAssetLibrary::joinWorkers();
    EXPECT_EQ(DefaultAssetLibrary::get_loaded(), DefaultAssetLibrary::get_loading());
}

// A library whose last owner is a pending load: it must still be released on the main thread (its
// destructor stops the live-reload timer, which only the main thread may touch).
TEST_F(LibraryTest, ALibraryHeldOnlyByItsLoadsDiesOnTheMainThread) {
    struct Probe : DefaultAssetLibrary {
        std::thread::id* diedOn;
        explicit Probe(std::thread::id* where) : diedOn(where) {}
        ~Probe() override { *diedOn = std::this_thread::get_id(); }
    };
    DefaultAssetLibrary::setArguments({"numbrook", DefaultAssetLibrary::LIVE_RELOAD_FLAG});
    root.write("a.txt", "alpha");
    root.manifest(R"([{"id": "a", "path": "a.txt", "type": "TEXT"}])");
    std::thread::id diedOn;
    std::optional<std::string> text;
    {
        auto lib = std::make_shared<Probe>(&diedOn);
        ASSERT_TRUE(lib->hasLiveReload());
        lib->loadText("a", [&](std::optional<std::string> t) { text = t; });
    }
    const int target = DefaultAssetLibrary::get_loading();
    pollUntil([&] { return DefaultAssetLibrary::get_loaded() == target; });
    EXPECT_EQ(text, "alpha");
    EXPECT_EQ(diedOn, std::this_thread::get_id());
    DefaultAssetLibrary::poll();
    DefaultAssetLibrary::joinWorkers();
}

// Threads of this process, as the system lists them.
using testsupport::threadCount;

// Whether the process is back to `count` threads within 5 s: a joined thread may stay listed
// for a moment.
bool threadsSettleAt(std::size_t count) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threadCount() != count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return threadCount() == count;
}

// Runs fn on a thread of its own; false when it has not returned within 30 s (it is left
// running, so that a hang fails the test instead of stopping the run).
bool returnsInTime(std::function<void()> fn) {
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> future = finished->get_future();
    std::thread([fn = std::move(fn), finished] {
        fn();
        finished->set_value();
    }).detach();
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// The end of the program while large images load: the framework's shutdown stops the worker after
// the decode under way, runs nothing queued after it, delivers nothing, and joins the thread.
TEST_F(LibraryTest, ShutdownFinishesTheLoadUnderWayThenJoinsTheWorker) {
    struct Held : DefaultAssetLibrary {
        std::atomic<int> calls{0};
        std::promise<void> started;
        std::shared_future<void> gate;
        std::shared_ptr<fw::BitmapData> getBitmapData(const std::string& id) override {
            if (calls++ == 0) {
                started.set_value();
                gate.wait();
            }
            return DefaultAssetLibrary::getBitmapData(id);
        }
    };
    const std::string big = pngBytes(2048, 1536);
    std::string manifest = "[";
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back("big/" + std::to_string(i) + ".png");
        root.write(ids.back(), big);
        manifest += std::string(i ? "," : "") + R"({"id": ")" + ids.back() + R"(", "path": ")" +
                    ids.back() + R"(", "type": "IMAGE"})";
    }
    root.manifest(manifest + "]");
    DefaultAssetLibrary::initialize();
    auto lib = std::make_shared<Held>();
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, lib);
    std::promise<void> gate;
    lib->gate = gate.get_future().share();
    const std::size_t threadsBefore = threadCount();

    int delivered = 0;
    for (const std::string& id : ids) fw::Assets::loadBitmapData(id, [&](auto) { ++delivered; });
    DefaultAssetLibrary::poll();
    ASSERT_EQ(lib->started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The first decode goes on once the shutdown has begun.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.set_value();
    });
    fw::Lib::shutdown();
    opener.join();

    EXPECT_FALSE(DefaultAssetLibrary::get_workerRunning());
    EXPECT_TRUE(threadsSettleAt(threadsBefore)) << "the worker is still running";
    EXPECT_EQ(lib->calls.load(), 1);
    for (int i = 0; i < 5; ++i) DefaultAssetLibrary::poll();
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(DefaultAssetLibrary::get_loaded(), DefaultAssetLibrary::get_loading());
}

// Each cycle's stop must end the worker it was sent to, not the one started right after it: the
// worker stopped a cycle ago can be joined, and only one worker serves the requests.
TEST_F(LibraryTest, RapidLoadAndStopCyclesKeepOneWorkerAndTheRequestOrder) {
    struct Run {
        std::shared_ptr<DefaultAssetLibrary> lib;
        std::vector<int> order;
        int requested = 0;
        std::string failure;
    };
    auto run = std::make_shared<Run>();
    run->lib = make();
    const std::size_t threadsBefore = threadCount();
    // The cycles run on a thread of their own: a join that never returns fails the test. Where
    // starting a thread is slow (Wine), fewer cycles fit in their time.
    const bool returned = returnsInTime([run] {
        const auto enough = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int cycle = 0; cycle < 2000 && run->failure.empty() && std::chrono::steady_clock::now() < enough;
             ++cycle) {
            for (int k = 0; k < 3; ++k)
                run->lib->loadBytes("unlisted", [run, n = run->requested++](auto) { run->order.push_back(n); });
            DefaultAssetLibrary::poll();
            const int target = DefaultAssetLibrary::get_loading();
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (DefaultAssetLibrary::get_loaded() < target && std::chrono::steady_clock::now() < until) {
                DefaultAssetLibrary::poll();
                std::this_thread::yield();
            }
            if (DefaultAssetLibrary::get_loaded() != target) run->failure = "cycle " + std::to_string(cycle) + " was never delivered";
            else if (!DefaultAssetLibrary::get_workerRunning()) run->failure = "no worker while loading";
            DefaultAssetLibrary::joinWorkers(); // the worker stopped a cycle ago
            DefaultAssetLibrary::poll();        // everything delivered: stops this one
            if (DefaultAssetLibrary::get_workerRunning()) run->failure = "a worker after the stop";
        }
        DefaultAssetLibrary::joinWorkers();
    });
    ASSERT_TRUE(returned) << "joining a worker that was told to stop never returned";
    EXPECT_EQ(run->failure, "");
    std::vector<int> expected(static_cast<std::size_t>(run->requested));
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(run->order, expected);
    EXPECT_TRUE(threadsSettleAt(threadsBefore)) << "a worker is still running";
}

// Without a thread to be had, poll loads the requests itself, in order, and the program goes on.
TEST_F(LibraryTest, LoadsRunOnTheMainThreadWhenNoWorkerCanStart) {
    root.write("a.txt", "alpha");
    root.manifest(R"([{"id": "a", "path": "a.txt", "type": "TEXT"}])");
    auto lib = make();
    std::vector<std::string> order;
    const std::thread::id mainThread = std::this_thread::get_id();
    DefaultAssetLibrary::failWorkerStartsForTests(true);
    // A clock that stands still: the budget never runs out, so one poll loads them all.
    DefaultAssetLibrary::setClockForTests([] { return 0.0; });
    lib->loadText("a", [&](std::optional<std::string> t) { order.push_back("a:" + t.value_or("null")); });
    lib->loadBytes("graphics/debug/console_pause.png", [&](std::shared_ptr<fw::ByteArray> b) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        order.push_back(b ? "bytes" : "bytes:null");
    });
    lib->loadBitmapData("graphics/debug/console_pause.png", [&](std::shared_ptr<fw::BitmapData> b) {
        order.push_back("icon:" + std::to_string(b ? b->get_width() : -1));
    });
    EXPECT_NO_THROW(DefaultAssetLibrary::poll());
    DefaultAssetLibrary::failWorkerStartsForTests(false);
    DefaultAssetLibrary::setClockForTests(nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"a:alpha", "bytes:null", "icon:20"}));
    EXPECT_EQ(trace.count("Could not load asset \"graphics/debug/console_pause.png\" (Invalid Cast)"), 1u);
    EXPECT_FALSE(DefaultAssetLibrary::get_workerRunning());
    EXPECT_EQ(DefaultAssetLibrary::get_loaded(), DefaultAssetLibrary::get_loading());
}

// Without a worker, a poll loads in request order until the budget is spent, at least one, and
// the next waits for the rest after it. The loads here cost what their id says, on a clock that
// only they and the test move.
double inlineClockMs = 0;

struct BudgetCase {
    std::vector<double> costs;
    std::vector<std::vector<int>> polls; // the loads each poll delivers
};

class InlineBudgetTest : public LibraryTest, public ::testing::WithParamInterface<BudgetCase> {
protected:
    void TearDown() override {
        DefaultAssetLibrary::failWorkerStartsForTests(false);
        DefaultAssetLibrary::setClockForTests(nullptr);
        LibraryTest::TearDown();
    }
};

TEST_P(InlineBudgetTest, EachPollLoadsInOrderWithinTheBudget) {
    const double budget = DefaultAssetLibrary::INLINE_BUDGET_MS;
    auto lib = make();
    DefaultAssetLibrary::failWorkerStartsForTests(true);
    inlineClockMs = 0;
    DefaultAssetLibrary::setClockForTests([] { return inlineClockMs; });
    auto costly = [](DefaultAssetLibrary&, const std::string& id) -> DefaultAssetLibrary::Asset {
        inlineClockMs += std::stod(id.substr(id.find(':') + 1));
        return std::monostate();
    };
    std::vector<int> delivered;
    const std::vector<double>& costs = GetParam().costs;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        const double ms = costs[i] * budget;
        lib->queueLoad(costly, std::to_string(i) + ":" + std::to_string(ms),
                       [&delivered, i](const DefaultAssetLibrary::Asset&) { delivered.push_back(int(i)); });
    }
    std::vector<std::vector<int>> polls;
    for (std::size_t total = 0; total < costs.size() && polls.size() <= costs.size();) {
        delivered.clear();
        DefaultAssetLibrary::poll();
        polls.push_back(delivered);
        total += delivered.size();
        // Polled again at once, as a timer catching up does: nothing more is loaded yet.
        DefaultAssetLibrary::poll();
        EXPECT_EQ(delivered, polls.back());
        inlineClockMs += DefaultAssetLibrary::INLINE_REST_MS;
    }
    EXPECT_EQ(polls, GetParam().polls);
    EXPECT_EQ(DefaultAssetLibrary::get_loaded(), DefaultAssetLibrary::get_loading());
}

// The handlers' own work counts with their batch: a handler that takes longer than the rest (a
// picture's texture made as it arrives) does not let a timer catching up, polling again and again
// within one frame, run the next batch before the rest has passed after it.
TEST_F(LibraryTest, TheRestStartsAfterTheHandlersOfABatch) {
    auto lib = make();
    DefaultAssetLibrary::failWorkerStartsForTests(true);
    inlineClockMs = 0;
    DefaultAssetLibrary::setClockForTests([] { return inlineClockMs; });
    // Each load spends the whole budget: a batch loads one.
    auto costly = [](DefaultAssetLibrary&, const std::string&) -> DefaultAssetLibrary::Asset {
        inlineClockMs += DefaultAssetLibrary::INLINE_BUDGET_MS;
        return std::monostate();
    };
    std::vector<int> delivered;
    for (int i = 0; i < 3; ++i)
        lib->queueLoad(costly, std::to_string(i), [&delivered, i](const DefaultAssetLibrary::Asset&) {
            delivered.push_back(i);
            // Each handler takes more than the budget and the rest together.
            inlineClockMs += 3 * (DefaultAssetLibrary::INLINE_BUDGET_MS + DefaultAssetLibrary::INLINE_REST_MS);
        });
    std::vector<std::vector<int>> polls;
    for (int i = 0; i < 10 && DefaultAssetLibrary::get_loaded() < DefaultAssetLibrary::get_loading(); ++i) {
        delivered.clear();
        // A timer catching up after a long frame: several polls with no frame between them.
        for (int again = 0; again < 4; ++again) DefaultAssetLibrary::poll();
        polls.push_back(delivered);
        inlineClockMs += DefaultAssetLibrary::INLINE_REST_MS;
    }
    DefaultAssetLibrary::failWorkerStartsForTests(false);
    DefaultAssetLibrary::setClockForTests(nullptr);
    // One batch a frame, however many polls it had.
    EXPECT_EQ(polls, (std::vector<std::vector<int>>{{0}, {1}, {2}}));
}

// Polls without a worker, on a clock that every look moves past the budget, so that each batch
// does one step, until all was delivered: what each poll delivered.
std::vector<std::vector<std::string>> pollAStepABatch(std::vector<std::string>& delivered) {
    DefaultAssetLibrary::failWorkerStartsForTests(true);
    inlineClockMs = 0;
    DefaultAssetLibrary::setClockForTests([] { return inlineClockMs += DefaultAssetLibrary::INLINE_BUDGET_MS + 2; });
    std::vector<std::vector<std::string>> polls;
    for (int i = 0; i < 20 && DefaultAssetLibrary::get_loaded() < DefaultAssetLibrary::get_loading(); ++i) {
        delivered.clear();
        DefaultAssetLibrary::poll();
        polls.push_back(delivered);
    }
    DefaultAssetLibrary::failWorkerStartsForTests(false);
    DefaultAssetLibrary::setClockForTests(nullptr);
    return polls;
}

// Without a worker a picture from a file is decoded and then reduced for the screen in later
// batches, a band at a time, before anything queued after it is delivered.
TEST_F(LibraryTest, InlinePicturesAreDecodedThenReducedInLaterBatchesInOrder) {
    root.write("p.png", pngBytes(8, 8));
    root.write("a.txt", "alpha");
    root.manifest(R"([{"id": "p", "path": "p.png", "type": "IMAGE"},
                      {"id": "a", "path": "a.txt", "type": "TEXT"}])");
    fw::Assets::set_outputScale(0.5);
    fw::Assets::set_imageScale(1);
    auto lib = make();
    std::vector<std::string> delivered;
    std::shared_ptr<fw::BitmapData> picture;
    lib->loadBitmapData("p", [&](std::shared_ptr<fw::BitmapData> b) {
        picture = b;
        delivered.push_back("p");
    });
    lib->loadText("a", [&](std::optional<std::string> t) { delivered.push_back(t.value_or("null")); });
    const std::vector<std::vector<std::string>> polls = pollAStepABatch(delivered);
    // Decoding, then at least two steps of reduction (the coverage, the resampling, the bleeding).
    ASSERT_GE(polls.size(), 4u);
    std::vector<std::vector<std::string>> expected(polls.size() - 2);
    expected.push_back({"p"});
    expected.push_back({"alpha"});
    EXPECT_EQ(polls, expected);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->get_width(), 8);
    EXPECT_TRUE(picture->isPacked()); // reduced: the full-size pixels kept as their PNG only
    EXPECT_EQ(DefaultAssetLibrary::get_loaded(), DefaultAssetLibrary::get_loading());
}

// Without a worker a picture is decoded a band a batch too: damage three quarters into a large
// one is found several batches in, and the picture comes as null with a warning, in order.
TEST_F(LibraryTest, InlinePicturesAreDecodedABandABatch) {
    const int w = 64, h = 4 * DefaultAssetLibrary::DECODE_BAND_PIXELS / w;
    fw::BitmapData noise(w, h, true, 0);
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) noise.setPixel32(x, y, seed = seed * 1664525u + 1013904223u);
    std::vector<uint8_t> png = noise.encodePng();
    png[png.size() * 3 / 4] ^= 0x5A;
    root.write("p.png", std::string(png.begin(), png.end()));
    root.write("a.txt", "alpha");
    root.manifest(R"([{"id": "p", "path": "p.png", "type": "IMAGE"},
                      {"id": "a", "path": "a.txt", "type": "TEXT"}])");
    auto lib = make();
    std::vector<std::string> delivered;
    lib->loadBitmapData("p", [&](std::shared_ptr<fw::BitmapData> b) { delivered.push_back(b ? "p" : "p:null"); });
    lib->loadText("a", [&](std::optional<std::string> t) { delivered.push_back(t.value_or("null")); });
    const std::vector<std::vector<std::string>> polls = pollAStepABatch(delivered);
    ASSERT_GE(polls.size(), 4u);
    std::vector<std::vector<std::string>> expected(polls.size() - 2);
    expected.push_back({"p:null"});
    expected.push_back({"alpha"});
    EXPECT_EQ(polls, expected);
    EXPECT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.count("Warning: Could not load image \"p\": "), 1u) << (trace.lines.empty() ? "" : trace.lines[0]);
}

// While held, no new request starts without a worker; a picture under way goes on to delivery.
bool holdLoads = false;

TEST_F(LibraryTest, HeldInlineLoadsStartNothingNew) {
    root.write("p.png", pngBytes(8, 8));
    root.write("a.txt", "alpha");
    root.manifest(R"([{"id": "p", "path": "p.png", "type": "IMAGE"},
                      {"id": "a", "path": "a.txt", "type": "TEXT"}])");
    auto lib = make();
    DefaultAssetLibrary::holdInlineLoadsWhile([] { return holdLoads; });
    std::vector<std::string> delivered;
    lib->loadBitmapData("p", [&](std::shared_ptr<fw::BitmapData> b) {
        delivered.push_back(b ? "p" : "p:null");
        holdLoads = true;  // as the engine does while the picture's texture is made
    });
    lib->loadText("a", [&](std::optional<std::string> t) { delivered.push_back(t.value_or("null")); });
    holdLoads = false;
    std::vector<std::vector<std::string>> polls = pollAStepABatch(delivered);
    std::vector<std::string> all;
    for (const auto& poll : polls) all.insert(all.end(), poll.begin(), poll.end());
    EXPECT_EQ(all, std::vector<std::string>{"p"});  // twenty polls, and the text never started
    EXPECT_LT(DefaultAssetLibrary::get_loaded(), DefaultAssetLibrary::get_loading());
    holdLoads = false;
    polls = pollAStepABatch(delivered);
    DefaultAssetLibrary::holdInlineLoadsWhile(nullptr);
    EXPECT_EQ(polls, (std::vector<std::vector<std::string>>{{"alpha"}}));
}

// A picture whose last step leaves budget ends its batch: the next picture never shares a frame with the texture the finished one may get as it is delivered.
TEST_F(LibraryTest, APictureFinishedEndsItsBatch) {
    root.write("p.png", pngBytes(8, 8));
    root.write("q.png", pngBytes(8, 8));
    root.manifest(R"([{"id": "p", "path": "p.png", "type": "IMAGE"},
                      {"id": "q", "path": "q.png", "type": "IMAGE"}])");
    fw::Assets::set_outputScale(1);
    fw::Assets::set_imageScale(1);
    auto lib = make();
    DefaultAssetLibrary::failWorkerStartsForTests(true);
    // A clock that stands still: only the rule above ends a batch before the queue is empty.
    inlineClockMs = 0;
    DefaultAssetLibrary::setClockForTests([] { return inlineClockMs; });
    std::vector<std::string> delivered;
    lib->loadBitmapData("p", [&](std::shared_ptr<fw::BitmapData>) { delivered.push_back("p"); });
    lib->loadBitmapData("q", [&](std::shared_ptr<fw::BitmapData>) { delivered.push_back("q"); });
    std::vector<std::vector<std::string>> polls;
    for (int i = 0; i < 10 && DefaultAssetLibrary::get_loaded() < DefaultAssetLibrary::get_loading(); ++i) {
        delivered.clear();
        DefaultAssetLibrary::poll();
        polls.push_back(delivered);
        inlineClockMs += DefaultAssetLibrary::INLINE_REST_MS;
    }
    DefaultAssetLibrary::failWorkerStartsForTests(false);
    DefaultAssetLibrary::setClockForTests(nullptr);
    EXPECT_EQ(polls, (std::vector<std::vector<std::string>>{{"p"}, {"q"}}));
}

// Costs in budgets: 0.375 is three eighths of it.
INSTANTIATE_TEST_SUITE_P(Costs, InlineBudgetTest, ::testing::Values(
    BudgetCase{{0.375, 0.375, 0.375, 0.375, 0.375}, {{0, 1, 2}, {3, 4}}},
    BudgetCase{{2.5, 0.125, 0.125}, {{0}, {1, 2}}},     // one over the budget still loads
    BudgetCase{{1, 1, 0.5}, {{0}, {1}, {2}}},           // a budget spent exactly ends the poll
    BudgetCase{{0, 0, 0, 0}, {{0, 1, 2, 3}}}));

// Live reload ----------------------------------------------------------------------------------

void setModified(const assets_test::fs::path& p, double seconds) {
    const std::chrono::system_clock::time_point at{std::chrono::seconds(static_cast<long long>(seconds))};
    std::error_code error;
    assets_test::fs::last_write_time(p, std::chrono::file_clock::from_sys(at), error);
    ASSERT_FALSE(error) << error.message();
}

TEST_F(LibraryTest, LiveReloadRereadsAGrownManifestOnceAndSignalsChange) {
    root.manifest(R"([{"id": "a", "path": "a.txt", "type": "TEXT"}])");
    setModified(root.path("manifest"), 1000000);
    DefaultAssetLibrary::setArguments({"numbrook", "-livereload"});
    auto lib = make();
    ASSERT_TRUE(lib->hasLiveReload());
    EXPECT_EQ(lib->get_lastModified(), 1000000.0 * 1000);
    int changes = 0;
    lib->eventCallback = [&](fw::AssetLibrary&, const std::string& e) {
        if (e == "change") ++changes;
    };

    root.manifest(R"([{"id": "a", "path": "a2.txt", "type": "TEXT"},
                      {"id": "b", "path": "b.txt", "type": "BINARY"}])");
    setModified(root.path("manifest"), 1000000);
    lib->checkManifest();
    EXPECT_EQ(changes, 0); // same time: nothing
    EXPECT_FALSE(lib->exists("b", std::nullopt));

    setModified(root.path("manifest"), 1000005);
    lib->checkManifest();
    lib->checkManifest();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lib->getPath("a"), "a2.txt");
    EXPECT_TRUE(lib->exists("b", T::BINARY));

    // Going back in time, or losing the file, triggers nothing; ids stay known.
    setModified(root.path("manifest"), 999000);
    lib->checkManifest();
    assets_test::fs::remove(root.path("manifest"));
    lib->checkManifest();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(lib->exists("b", T::BINARY));
}

TEST_F(LibraryTest, LiveReloadRunsOnTheFrameworkTimerAndClearsTheFacadeCache) {
    root.manifest(R"([{"id": "a", "path": "a.txt", "type": "TEXT"}])");
    setModified(root.path("manifest"), 2000000);
    DefaultAssetLibrary::setArguments({"numbrook", "-livereload"});
    auto lib = make();
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, lib);
    auto icon = fw::Assets::getBitmapData("graphics/debug/console_play.png");
    int changes = 0;
    fw::Assets::addChangeListener([&] { ++changes; });

    setModified(root.path("manifest"), 2000010);
    const double start = lib->get_lastModified();
    fw::Timer::fireDue(fw::Lib::clockMs() + DefaultAssetLibrary::LIVE_RELOAD_INTERVAL_MS);
    EXPECT_EQ(changes, 1);
    EXPECT_GT(lib->get_lastModified(), start);
    EXPECT_NE(fw::Assets::getBitmapData("graphics/debug/console_play.png"), icon);
}

TEST_F(LibraryTest, WithoutTheFlagThereIsNoTimer) {
    auto lib = make();
    EXPECT_FALSE(lib->hasLiveReload());
    EXPECT_EQ(lib->get_lastModified(), 0);
}

} // namespace

// Through the framework's own loop ----------------------------------------------------------------

class LoopTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        fw::HeadlessBackend::Options options;
        options.renderFrames = false;
        auto backend = std::make_unique<fw::HeadlessBackend>(options);
        headless = backend.get();
        fw::setBackend(std::move(backend));
    }
    void TearDown() override {
        fw::Lib::shutdown();
        LibraryTest::TearDown();
    }
    fw::HeadlessBackend* headless = nullptr;
};

TEST_F(LoopTest, StartUpRegistrationDeliversLoadsAndReloadsFromTheLoop) {
    root.write("a.txt", "alpha");
    root.manifest(R"([{"id": "a", "path": "a.txt", "type": "TEXT"}])");
    setModified(root.path("manifest"), 3000000);
    DefaultAssetLibrary::setArguments({"numbrook", "-livereload"});
    std::shared_ptr<DefaultAssetLibrary> lib;
    fw::Lib::createWindow([&] { lib = DefaultAssetLibrary::initialize(); }, 320, 568, 60, 0x333333,
                          152, "Numbrook");
    ASSERT_NE(lib, nullptr);

    std::optional<std::string> text;
    fw::Assets::loadText("a", [&](std::optional<std::string> t) { text = t; });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!text && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(fw::Lib::runFrame());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(text, "alpha");
    for (int i = 0; i < 3; ++i) fw::Lib::runFrame();
    EXPECT_FALSE(DefaultAssetLibrary::get_workerRunning());
    DefaultAssetLibrary::joinWorkers();

    int changes = 0;
    fw::Assets::addChangeListener([&] { ++changes; });
    root.manifest(R"([{"id": "a", "path": "a.txt", "type": "TEXT"},
                      {"id": "b", "path": "b.txt", "type": "TEXT"}])");
    setModified(root.path("manifest"), 3000001);
    // 2.1 s of frames: the reload check runs once in that time.
    for (int i = 0; i < 126; ++i) fw::Lib::runFrame();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(fw::Assets::exists("b", T::TEXT));
}
