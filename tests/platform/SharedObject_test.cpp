#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/Env.hpp"
#include "support/HostFiles.hpp"
#include "support/TempDir.hpp"
#include "platform/Lib.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/AtomicFile.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/storage/SharedObject.hpp"
#include "platform/storage/StoreFormat.hpp"

using fw::AtomicFile;
using fw::SharedObject;
using fw::SharedObjectFlushStatus;
using fw::Value;
namespace fs = std::filesystem;

using testsupport::slurp;
using testsupport::spit;

namespace {

std::vector<std::string> filesWith(const fs::path& folder, const std::string& part) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(part) != std::string::npos)
            found.push_back(testsupport::utf8Text(e.path()));
    return found;
}

// The file of a store in a folder, as the host names it.
std::string storeFile(const std::string& folder, const std::string& name) {
    return testsupport::utf8Text(testsupport::utf8Path(folder) / (fw::DataFolder::encodeName(name) + ".json"));
}

class SharedObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::DataFolder::setOverride(tmp.path().string());
        _oldHook = fw::setTraceHook([this](const std::string&, int, const std::string& m) { traces.push_back(m); });
    }
    void TearDown() override {
        AtomicFile::setHook(nullptr);
        fw::setTraceHook(_oldHook);
        fw::DataFolder::reset();
    }
    // Saves the values as the store "Cindergrid/save" and lets the object go.
    void saveStore(const Value& values) {
        auto so = SharedObject::getLocal("Cindergrid/save");
        so->get_data() = values;
        ASSERT_EQ(so->flush(), SharedObjectFlushStatus::FLUSHED) << so->get_lastError();
    }
    Value reopen() { return SharedObject::getLocal("Cindergrid/save")->get_data(); }

    testsupport::TempDir tmp;
    std::string file = storeFile(tmp.file(""), "Cindergrid/save");
    std::vector<std::string> traces;
    fw::TraceHook _oldHook;
};

const Value V1 = {{"best", 120}, {"pile", {1, 2, 3}}, {"ratio", 0.1}, {"sound", true}};
const Value V2 = {{"best", 300}, {"pile", Value::array()}, {"name", "two"}};

} // namespace

TEST_F(SharedObjectTest, FlushedDataReopensExactlyFromItsOwnFile) {
    {
        auto so = SharedObject::getLocal("Cindergrid/save");
        EXPECT_EQ(so->get_data(), Value::object());  // never saved: an empty record
        EXPECT_EQ(so->get_path(), file);
        EXPECT_EQ(SharedObject::getLocal("Cindergrid/save"), so);  // one object per name while held
        so->get_data() = V1;
        EXPECT_EQ(so->flush(10000), SharedObjectFlushStatus::FLUSHED);
        EXPECT_EQ(so->get_lastError(), "");

        // The same name under a local path is another object in its own sub-folder.
        auto other = SharedObject::getLocal("Cindergrid/save", std::string("/"));
        EXPECT_NE(other, so);
        EXPECT_EQ(testsupport::utf8Path(other->get_path()), testsupport::utf8Path(storeFile(tmp.file("path=%2F"), "Cindergrid/save")));
        EXPECT_EQ(other->get_data(), Value::object());
    }
    EXPECT_EQ(reopen(), V1);
    EXPECT_EQ(fw::StoreFormat::parse(slurp(file)), V1);
    EXPECT_TRUE(traces.empty());
}

TEST_F(SharedObjectTest, KilledMidSaveReopensWithThePreviousValues) {
    saveStore(V1);
    saveStore(V1);  // the backup holds V1 too
    Value big = V2;
    big["filler"] = std::string(3 * AtomicFile::CHUNK, 'f');  // several chunks to interrupt
    for (auto step : {AtomicFile::Step::WROTE_CHUNK, AtomicFile::Step::SYNCED, AtomicFile::Step::BEFORE_RENAME}) {
        testsupport::expectKilled(tmp.file(""), [&](const std::string& folder) {
            fw::DataFolder::setOverride(folder);
            AtomicFile::setHook([step](AtomicFile::Step s) {
                if (s == step) testsupport::killSelf();
                return true;
            });
            auto so = SharedObject::getLocal("Cindergrid/save");
            so->get_data() = big;
            so->flush();
        });
        EXPECT_EQ(reopen(), V1) << "killed at step " << static_cast<int>(step);
    }
    EXPECT_TRUE(traces.empty());  // nothing looked damaged
    saveStore(V2);                // and saving works again
    EXPECT_EQ(reopen(), V2);
    EXPECT_TRUE(filesWith(tmp.path(), ".tmp").empty());
}

TEST_F(SharedObjectTest, ADamagedFileIsKeptAsideAndTheBackupOpens) {
    const std::string damage[] = {"", "{\"best\": 12", "[1,2]", "\x89PNG\r\n", std::string(40, '{') + "}"};
    for (const auto& bytes : damage) {
        fs::remove_all(tmp.path());
        fs::create_directories(tmp.path());
        traces.clear();
        saveStore(V1);
        saveStore(V2);  // V1 becomes the backup
        spit(file, bytes);
        EXPECT_EQ(reopen(), V1) << bytes;
        ASSERT_EQ(traces.size(), 1u) << bytes;
        EXPECT_NE(traces[0].find("opened the backup"), std::string::npos) << traces[0];
        auto kept = filesWith(tmp.path(), ".corrupt-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(slurp(kept[0]), bytes);  // kept, never deleted
    }
}

// However large the token that breaks a save, its warning quotes a short excerpt of it and the
// offset, in one line of sane length.
TEST_F(SharedObjectTest, AHugeBadTokenMakesAShortWarning) {
    const std::string huge(3'000'000, '7');
    struct Case {
        std::string bytes, reason;
        size_t offset;
    };
    const Case cases[] = {
        {"{\"best\": " + huge + "}", "number overflow", 9 + huge.size() - 1},
        {"{\"best\": " + huge + "e99999}", "number overflow", 9 + huge.size() + 5},
        {"{\"name\": \"" + huge, "missing closing quote", 10 + huge.size()},
        {"{\"name\": \"" + huge + "\n\"}", "control character U+000A", 10 + huge.size()},
        {"{\"" + huge, "missing closing quote", 2 + huge.size()},
    };
    for (const Case& c : cases) {
        fs::remove_all(tmp.path());
        fs::create_directories(tmp.path());
        traces.clear();
        spit(file, c.bytes);
        EXPECT_EQ(reopen(), Value::object());
        ASSERT_EQ(traces.size(), 1u);
        const std::string& line = traces[0];
        EXPECT_LT(line.size(), 300 + 2 * file.size()) << line.substr(0, 1000);  // the file is named twice
        EXPECT_NE(line.find(c.reason), std::string::npos) << line.substr(0, 1000);
        EXPECT_NE(line.find("at offset " + std::to_string(c.offset) + " near '...7777"), std::string::npos)
            << line.substr(0, 1000);
    }
    // Well-formed, the same data reads as it is.
    spit(file, "{\"name\": \"" + huge + "\", \"best\": " + huge.substr(0, 300) + "}");
    const Value back = reopen();
    EXPECT_EQ(back["name"], huge);
    EXPECT_TRUE(back["best"].is_number_float());
}

TEST_F(SharedObjectTest, DamagedFileAndBackupOpenEmptyAndAreBothKept) {
    saveStore(V1);
    saveStore(V2);
    spit(file, "garbage");
    spit(file + ".bak", "more garbage");
    EXPECT_EQ(reopen(), Value::object());
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("opened empty"), std::string::npos) << traces[0];
    EXPECT_EQ(filesWith(tmp.path(), ".corrupt-").size(), 2u);

    // A folder, or a file over the size bound, in place of the store counts as damaged too.
    traces.clear();
    fs::create_directory(testsupport::utf8Path(file));
    EXPECT_EQ(reopen(), Value::object());
    EXPECT_EQ(traces.size(), 1u);
    spit(file, std::string(fw::StoreFormat::MAX_BYTES + 1, ' '));
    EXPECT_EQ(reopen(), Value::object());
    EXPECT_EQ(traces.size(), 2u);
    EXPECT_EQ(filesWith(tmp.path(), ".corrupt-").size(), 4u);
}

TEST_F(SharedObjectTest, AFailedFlushKeepsTheOldFileAndIsTracedOnce) {
    saveStore(V1);
    auto so = SharedObject::getLocal("Cindergrid/save");
    so->get_data() = V2;

    SharedObjectFlushStatus first, second;
    {
        testsupport::FileSizeLimit limit(10);  // a full disk
        // Where there is no such limit, the same write fails through the test hook.
        if (!limit.active())
            AtomicFile::setHook([](AtomicFile::Step s) { return s != AtomicFile::Step::WROTE_CHUNK; });
        first = so->flush();
        second = so->flush();
        AtomicFile::setHook(nullptr);
    }

    EXPECT_EQ(first, SharedObjectFlushStatus::FAILED);
    EXPECT_EQ(second, SharedObjectFlushStatus::FAILED);
    EXPECT_NE(so->get_lastError().find(file), std::string::npos) << so->get_lastError();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0], so->get_lastError());
    EXPECT_EQ(fw::StoreFormat::parse(slurp(file)), V1);

    // Data that could not be read back is refused the same way.
    so->get_data()["bad"] = std::nan("");
    EXPECT_EQ(so->flush(), SharedObjectFlushStatus::FAILED);
    EXPECT_NE(so->get_lastError().find("non-finite"), std::string::npos);
    EXPECT_EQ(traces.size(), 2u);
    EXPECT_EQ(fw::StoreFormat::parse(slurp(file)), V1);

    so->get_data().erase("bad");
    EXPECT_EQ(so->flush(), SharedObjectFlushStatus::FLUSHED);
    EXPECT_EQ(so->get_lastError(), "");
}

TEST_F(SharedObjectTest, AnUnwritableFolderFailsTheFlush) {
    saveStore(V1);
    auto so = SharedObject::getLocal("Cindergrid/save");
    so->get_data() = V2;
    SharedObjectFlushStatus status;
    {
        testsupport::UnwritableFolder unwritable(tmp.file(""));
        if (!unwritable.enforced()) GTEST_SKIP() << "this process writes into any folder (root, or Wine)";
        status = so->flush();
    }
    EXPECT_EQ(status, SharedObjectFlushStatus::FAILED);
    EXPECT_EQ(traces.size(), 1u);
    EXPECT_EQ(fw::StoreFormat::parse(slurp(file)), V1);
}

TEST_F(SharedObjectTest, SomethingInPlaceOfTheTemporaryFileIsMovedAsideAndSavingGoesOn) {
    saveStore(V1);
    fs::create_directory(testsupport::utf8Path(file + ".tmp"));
    spit(file + ".tmp/inside", "kept");
    auto so = SharedObject::getLocal("Cindergrid/save");
    so->get_data() = V2;
    EXPECT_EQ(so->flush(), SharedObjectFlushStatus::FLUSHED) << so->get_lastError();
    EXPECT_EQ(fw::StoreFormat::parse(slurp(file)), V2);
    auto kept = filesWith(tmp.path(), ".tmp.corrupt-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(slurp(kept[0] + "/inside"), "kept");
}

// POSIX only: on Windows the data folder is the user's own and cannot be pointed elsewhere; the
// read-only check there is UnwritableFolder's ACL (AnUnwritableFolderFailsTheFlush).
#ifndef _WIN32
TEST_F(SharedObjectTest, AReadOnlyDataFolderIsReadAndNeverWritten) {
    // The saves are made first, then the folder is handed to an unprivileged user who may only
    // read it (root writes anywhere, so the check runs as nobody in a child process).
    const fs::path data = tmp.path() / "data";
    const fs::path folder = data / "Brackenmoth" / "Main";
    fs::create_directories(folder);
    const std::string store = (folder / "Cindergrid%2Fsave.json").string();
    spit(store, fw::StoreFormat::serialise(V1));
    spit(store + ".bak", fw::StoreFormat::serialise(V2));
    const bool root = geteuid() == 0;
    const uid_t nobody = 65534;
    if (root) {
        ::chmod(tmp.path().c_str(), 0755);
        for (const auto& p : {data, data / "Brackenmoth", folder, fs::path(store), fs::path(store + ".bak")})
            ASSERT_EQ(::chown(p.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);

    EXPECT_EXIT(
        {
            if (root && (setgid(nobody) != 0 || setuid(nobody) != 0)) std::_Exit(2);
            fw::DataFolder::reset();
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            fw::Lib::setPackage("Brackenmoth", "Main", "", "");
            traces.clear();
            auto so = SharedObject::getLocal("Cindergrid/save");
            bool ok = so->get_data() == V1 && !fw::DataFolder::writable();
            so->get_data() = V2;
            ok = ok && so->flush() == SharedObjectFlushStatus::FAILED && so->flush() == SharedObjectFlushStatus::FAILED;
            ok = ok && so->get_lastError().find("read-only") != std::string::npos;
            ok = ok && traces.size() == 1 && traces[0].find("Saving is off") != std::string::npos;
            so->clear();
            ok = ok && fw::StoreFormat::parse(slurp(store)) == V1 && fw::StoreFormat::parse(slurp(store + ".bak")) == V2;
            for (const auto& t : traces) std::fprintf(stderr, "trace: %s\n", t.c_str());
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(folder.c_str(), 0700);
}
#endif

TEST_F(SharedObjectTest, WithoutADataFolderObjectsLiveInMemoryOnly) {
    fw::DataFolder::reset();
    std::string blocker = tmp.file("blocker");
    spit(blocker, "x");
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    testsupport::setEnv("XDG_DATA_HOME", blocker.c_str());
    fw::Lib::setPackage("Brackenmoth", "Main", "", "");
    // Windows's folder cannot be blocked from here: no folder at all is what it then sees.
    if (testsupport::onWindows()) fw::DataFolder::disable("no data folder");

    auto a = SharedObject::getLocal("Cindergrid/save");
    auto b = SharedObject::getLocal("Cindergrid/other");
    a->get_data()["k"] = 1;
    EXPECT_EQ(a->get_path(), "");
    EXPECT_EQ(a->flush(), SharedObjectFlushStatus::FAILED);
    EXPECT_EQ(b->flush(), SharedObjectFlushStatus::FAILED);
    EXPECT_EQ(a->get_data()["k"], 1);
    ASSERT_EQ(traces.size(), 1u);  // the one "saving is off" line
    EXPECT_NE(traces[0].find("Saving is off"), std::string::npos);

    if (oldXdg) testsupport::setEnv("XDG_DATA_HOME", savedXdg.c_str());
    else testsupport::unsetEnv("XDG_DATA_HOME");
    fw::Lib::setPackage("", "", "", "");
}

TEST_F(SharedObjectTest, ClearDeletesOnlyItsOwnFiles) {
    saveStore(V1);
    saveStore(V2);
    auto other = SharedObject::getLocal("Cindergrid/other");
    other->get_data() = V1;
    ASSERT_EQ(other->flush(), SharedObjectFlushStatus::FLUSHED);

    SharedObject::getLocal("Cindergrid/save")->clear();
    EXPECT_FALSE(fs::exists(testsupport::utf8Path(file)));
    EXPECT_FALSE(fs::exists(testsupport::utf8Path(file + ".bak")));
    EXPECT_EQ(reopen(), Value::object());
    EXPECT_EQ(fw::StoreFormat::parse(slurp(storeFile(tmp.file(""), "Cindergrid/other"))), V1);
}

// A user whose profile folder has letters beyond ASCII keeps their saves, wherever they lie.
TEST_F(SharedObjectTest, SavesLiveInFoldersWithAnyLetters) {
    for (const std::string user : {"Zo\xc3\xab", "\xe7\x8e\x8b\xe8\x8a\xb3"}) {
        const fs::path folder = tmp.path() / testsupport::utf8Path(user) / "AppData" / "Roaming" / "Brackenmoth" / "Main";
        fs::create_directories(folder);
        fw::DataFolder::setOverride(testsupport::utf8Text(folder));
        saveStore(V1);
        saveStore(V2);
        EXPECT_EQ(reopen(), V2) << user;
        const std::string stored = storeFile(testsupport::utf8Text(folder), "Cindergrid/save");
        EXPECT_EQ(fw::StoreFormat::parse(slurp(stored)), V2);
        EXPECT_EQ(fw::StoreFormat::parse(slurp(stored + ".bak")), V1);
        // Damage is kept aside there too, and the backup opens.
        spit(stored, "{");
        EXPECT_EQ(reopen(), V1);
        EXPECT_EQ(filesWith(folder, ".corrupt-").size(), 1u);
        // A local path's sub-folder too.
        auto local = SharedObject::getLocal("Cindergrid/save", std::string("/"));
        local->get_data() = V2;
        ASSERT_EQ(local->flush(), SharedObjectFlushStatus::FLUSHED) << local->get_lastError();
        EXPECT_EQ(fw::StoreFormat::parse(slurp(local->get_path())), V2);
    }
    EXPECT_EQ(traces.size(), 2u);  // one per damaged file
}

// What changed() compares with is what the file holds as far as the object knows: what it read,
// wrote or handed over last; a failed write makes it unknown.
TEST_F(SharedObjectTest, ChangedSaysWhetherTheDataDiffersFromWhatTheFileHolds) {
    {
        auto so = SharedObject::getLocal("Cindergrid/save");
        EXPECT_FALSE(so->changed());  // never saved, and nothing in it
        so->get_data() = V1;
        EXPECT_TRUE(so->changed());
        ASSERT_EQ(so->flush(), SharedObjectFlushStatus::FLUSHED);
        EXPECT_FALSE(so->changed());
    }
    auto so = SharedObject::getLocal("Cindergrid/save");
    EXPECT_FALSE(so->changed());  // read from its file
    so->get_data()["best"] = 121;
    EXPECT_TRUE(so->changed());
    so->get_data()["best"] = 120;
    EXPECT_FALSE(so->changed());
    so->get_data() = V2;
    ASSERT_NE(so->flushLater(), SharedObjectFlushStatus::FAILED);
    EXPECT_FALSE(so->changed());
    ASSERT_EQ(so->finishWrites(), SharedObjectFlushStatus::FLUSHED);

    // A write that fails in the background is traced, and the data counts as changed after it.
    AtomicFile::setHook([](AtomicFile::Step s) { return s != AtomicFile::Step::BEFORE_RENAME; });
    so->get_data() = V1;
    ASSERT_NE(so->flushLater(), SharedObjectFlushStatus::FAILED);
    EXPECT_EQ(so->finishWrites(), SharedObjectFlushStatus::FAILED);
    AtomicFile::setHook(nullptr);
    EXPECT_TRUE(so->changed());
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find(file), std::string::npos) << traces[0];
    EXPECT_EQ(fw::StoreFormat::parse(slurp(file)), V2);
    EXPECT_EQ(so->finishWrites(), SharedObjectFlushStatus::FAILED);  // nothing waits, the file is old
    EXPECT_EQ(so->flush(), SharedObjectFlushStatus::FLUSHED);
    EXPECT_FALSE(so->changed());
}

// Writes handed to the writer's thread while one of its writes is under way: the latest bytes
// win, a write made at once is never followed by an older one, and nothing waiting is lost when
// the object goes.
TEST_F(SharedObjectTest, BackgroundWritesKeepTheirOrderAndAreNeverLost) {
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<int> written{0};
    // The writer's first write stops once synced until the test lets it go on.
    std::mutex m;
    std::condition_variable changed;
    bool stopped = false, released = false;
    AtomicFile::setHook([&](AtomicFile::Step s) {
        if (s == AtomicFile::Step::SYNCED && std::this_thread::get_id() != main) {
            std::unique_lock<std::mutex> lock(m);
            stopped = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }
        if (s == AtomicFile::Step::RENAMED) ++written;
        return true;
    });
    auto release = [&] {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        changed.notify_all();
    };
    auto so = SharedObject::getLocal("Cindergrid/save");
    so->get_data()["best"] = 1;
    ASSERT_NE(so->flushLater(), SharedObjectFlushStatus::FAILED);
    {
        std::unique_lock<std::mutex> lock(m);
        changed.wait(lock, [&] { return stopped; });
    }
    for (int i = 2; i <= 50; ++i) {
        so->get_data()["best"] = i;
        ASSERT_NE(so->flushLater(), SharedObjectFlushStatus::FAILED);
    }
    release();
    EXPECT_EQ(so->finishWrites(), SharedObjectFlushStatus::FLUSHED);
    EXPECT_EQ(fw::StoreFormat::parse(slurp(file))["best"], 50);
    EXPECT_EQ(written.load(), 2);  // the one under way, then only the latest bytes

    so->get_data()["best"] = 51;
    so->flushLater();
    so->get_data()["best"] = 52;
    so->flushLater();
    so->get_data() = V2;
    ASSERT_EQ(so->flush(), SharedObjectFlushStatus::FLUSHED);
    // Nothing older lands after it, once the writer is done.
    EXPECT_EQ(so->finishWrites(), SharedObjectFlushStatus::FLUSHED);
    EXPECT_EQ(fw::StoreFormat::parse(slurp(file)), V2);

    // Neither a flush refused for its data nor letting the object go loses what waits.
    so->get_data()["best"] = 1;
    so->flushLater();  // under way
    so->get_data() = V1;
    so->flushLater();  // waiting
    so->get_data()["bad"] = std::nan("");
    EXPECT_EQ(so->flush(), SharedObjectFlushStatus::FAILED);
    so.reset();
    AtomicFile::setHook(nullptr);
    EXPECT_EQ(fw::StoreFormat::parse(slurp(file)), V1);
    EXPECT_EQ(reopen(), V1);
    EXPECT_EQ(traces.size(), 1u);  // the refused data
}
