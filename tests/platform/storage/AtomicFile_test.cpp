/*
 * The tests cover AtomicFile's write through a temporary file, the backup of the replaced
 * contents, the cleanup of stale temporaries, bounded reads and setAside, each in a fresh
 * temporary folder. Failures are injected through AtomicFile::setHook, whose callback sees each
 * Step and fails it by returning false; TearDown clears the hook so it cannot reach later tests.
 * Host limits, a file-size cap and an unwritable folder, are used only where the host enforces
 * them; otherwise the test is skipped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "support/HostFiles.hpp"
#include "support/TempDir.hpp"
#include "platform/Error.hpp"
#include "platform/storage/AtomicFile.hpp"
#include "platform/storage/FileSystem.hpp"

using fw::AtomicFile;
namespace fs = std::filesystem;

using testsupport::slurp;

namespace {

bool exists(const std::string& path) {
    std::error_code ec;
    // symlink_status counts a dangling link as existing, which matters for the blocker link to
    // "elsewhere". The error_code overload reports a missing path instead of throwing.
    return fs::exists(fs::symlink_status(testsupport::utf8Path(path), ec));
}

// The temporary files of writes in the folder.
int temporaries(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += testsupport::utf8Text(e.path().filename()).find(".tmp") != std::string::npos;
    return n;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void TearDown() override { AtomicFile::setHook(nullptr); }
    // tmp must be declared before path and backup, because members are built in declaration order
    // and both call tmp.file.
    testsupport::TempDir tmp;
    std::string path = tmp.file("store.json");
    std::string backup = tmp.file("store.json.bak");
};

} // namespace

TEST_F(AtomicFileTest, ReplacesTheFileAndKeepsThePreviousAsBackup) {
    auto r = AtomicFile::write(path, "first", backup);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(path), "first");
    EXPECT_FALSE(exists(backup));  // nothing to keep yet
    // value_or(0600) makes the check pass where the host reports no mode bits.
    EXPECT_EQ(testsupport::modeBits(path).value_or(0600u), 0600u);  // Windows has no modes

    // The content spans three full chunks plus 17 bytes, so several chunk writes and a short last
    // one run; each write's backup then holds the contents it replaced.
    std::string big(3 * AtomicFile::CHUNK + 17, 'b');
    r = AtomicFile::write(path, big, backup);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(path), big);
    EXPECT_EQ(slurp(backup), "first");
    r = AtomicFile::write(path, "third", backup);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(backup), big);
    EXPECT_EQ(temporaries(tmp.path()), 0);
}

TEST_F(AtomicFileTest, AFailureAtAnyStepLeavesTheOldFileWhole) {
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    // Each step fails in turn. The error must name the folder and the host's I/O error text, the
    // old contents must survive, and no temporary may remain.
    for (auto failing : {AtomicFile::Step::WROTE_CHUNK, AtomicFile::Step::SYNCED, AtomicFile::Step::BEFORE_RENAME}) {
        AtomicFile::setHook([failing](AtomicFile::Step s) { return s != failing; });
        auto r = AtomicFile::write(path, std::string(2 * AtomicFile::CHUNK, 'n'), backup);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(tmp.path().string()), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(fw::FileSystem::describe(fw::FileSystem::ioError())), std::string::npos) << r.error;
        EXPECT_EQ(slurp(path), "old");
        EXPECT_EQ(temporaries(tmp.path()), 0);
    }
}

TEST_F(AtomicFileTest, TheOldBackupStaysUntilANewOneIsWhole) {
    ASSERT_TRUE(AtomicFile::write(path, "first", backup).ok);
    ASSERT_TRUE(AtomicFile::write(path, "second", backup).ok);
    // No hard links, and the copy fails part way: the backup still holds "first".
    bool copying = false;
    // Refusing BACKUP_LINK sets `copying`, after which every WROTE_CHUNK fails. The write must
    // still succeed with "third", so the test expects the new file's chunks to come before the
    // backup step, and a failed backup copy not to fail the write.
    AtomicFile::setHook([&copying](AtomicFile::Step s) {
        if (s == AtomicFile::Step::BACKUP_LINK) return !(copying = true);
        return !(copying && s == AtomicFile::Step::WROTE_CHUNK);
    });
    auto r = AtomicFile::write(path, "third", backup);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(path), "third");
    EXPECT_EQ(slurp(backup), "first");
    EXPECT_EQ(temporaries(tmp.path()), 0);

    // A copy that succeeds replaces it.
    AtomicFile::setHook([](AtomicFile::Step s) { return s != AtomicFile::Step::BACKUP_LINK; });
    ASSERT_TRUE(AtomicFile::write(path, "fourth", backup).ok);
    EXPECT_EQ(slurp(backup), "third");
    EXPECT_EQ(temporaries(tmp.path()), 0);
}

TEST_F(AtomicFileTest, OnlyStaleTemporariesAreRemovedAndBlockersMovedAside) {
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    // No process has an odd id on Windows, nor one this large on Linux.
    const std::string dead = "999999999", running = std::to_string(fw::FileSystem::processId());
    struct Case {
        std::string name;
        bool old;   // last written two hours ago
        bool kept;  // left where it is
    };
    const Case cases[] = {
        {"store.json.tmp", false, false},  // an older version's fixed name
        {"store.json.tmp-" + dead + "-00ff-1", false, false},
        {"store.json.tmp-" + running + "-00ff-2", false, true},  // a write under way
        {"store.json.tmp-" + running + "-00ff-3", true, false},
        {"store.json.bak.tmp-" + dead + "-00ff-4", false, true},  // the backup's: looked at with it
        {"other.json.tmp-" + dead + "-00ff-5", false, true},
    };
    for (const Case& c : cases) {
        testsupport::spit(tmp.file(c.name), "half");
        // Two hours of age make a temporary stale even when its id matches a live process.
        if (c.old)
            fs::last_write_time(testsupport::utf8Path(tmp.file(c.name)),
                                fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    // What is not a plain file at such a name would never be ours: it is kept aside.
    const std::string blocked = path + ".tmp-" + dead + "-00ff-6";
    const std::function<bool()> blockers[] = {
        [&] { return fs::create_directory(testsupport::utf8Path(blocked)); },
        [&] { return testsupport::makeFifo(blocked); },
        [&] { return testsupport::makeSymlink("elsewhere", blocked); },
    };
    int n = 0;
    for (const auto& block : blockers) {
        // A blocker that cannot be made is tolerated only on Windows, and it is left out of the
        // count n.
        if (!block()) {  // Windows has no FIFOs, and links only for some accounts
            EXPECT_TRUE(testsupport::onWindows()) << "cannot make a blocker " << n;
            continue;
        }
        ++n;
        // The blocker must be gone from its name after each pass, so cleanup runs once per
        // blocker.
        AtomicFile::removeStaleTemporaries(path);
        EXPECT_FALSE(exists(blocked));
    }
    for (const Case& c : cases) EXPECT_EQ(exists(tmp.file(c.name)), c.kept) << c.name;
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        kept += e.path().filename().string().find("-6.corrupt-") != std::string::npos;
    EXPECT_EQ(kept, n);
    EXPECT_EQ(slurp(path), "old");
}

TEST_F(AtomicFileTest, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    AtomicFile::Result r;
    {
        // A file-size limit makes write() fail as a full disk would, even for root.
        testsupport::FileSizeLimit limit(1000);
        if (!limit.active()) GTEST_SKIP() << "no file-size limit on this host";
        r = AtomicFile::write(path, std::string(5000, 'n'), backup);
    }
    EXPECT_FALSE(r.ok);
    // The error names the failing operation, "cannot write" here and "cannot create" in the next
    // test.
    EXPECT_NE(r.error.find("cannot write"), std::string::npos) << r.error;
    EXPECT_EQ(slurp(path), "old");
    EXPECT_EQ(temporaries(tmp.path()), 0);
}

TEST_F(AtomicFileTest, AnUnwritableFolderFailsTheWrite) {
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    AtomicFile::Result r;
    {
        testsupport::UnwritableFolder unwritable(tmp.file(""));
        if (!unwritable.enforced()) GTEST_SKIP() << "this process writes into any folder (root, or Wine)";
        r = AtomicFile::write(path, "new", backup);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot create"), std::string::npos) << r.error;
    EXPECT_EQ(slurp(path), "old");
}

TEST_F(AtomicFileTest, ReadIsBoundedAndRefusesWhatIsNotAPlainFile) {
    // A missing file gives nullopt. A file over the limit throws, while one of exactly the limit
    // (5 bytes) reads back whole.
    EXPECT_EQ(AtomicFile::read(path, 100), std::nullopt);
    ASSERT_TRUE(AtomicFile::write(path, "12345", "").ok);
    EXPECT_EQ(AtomicFile::read(path, 5), "12345");
    EXPECT_THROW(AtomicFile::read(path, 4), fw::Error);
    EXPECT_THROW(AtomicFile::read(tmp.file(""), 100), fw::Error);
    std::string fifo = tmp.file("fifo");
    if (testsupport::makeFifo(fifo)) {
        EXPECT_THROW(AtomicFile::read(fifo, 100), fw::Error);  // and does not block
    }
}

TEST_F(AtomicFileTest, SetAsideNeverReplacesAnEarlierOne) {
    ASSERT_TRUE(AtomicFile::write(path, "one", "").ok);
    // Each call moves the file to a new path + ".corrupt-…" name without overwriting an earlier
    // one, and returns that name; with nothing at the path it returns an empty string.
    std::string first = AtomicFile::setAside(path);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.rfind(path + ".corrupt-", 0), 0u);
    ASSERT_TRUE(AtomicFile::write(path, "two", "").ok);
    std::string second = AtomicFile::setAside(path);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(slurp(first), "one");
    EXPECT_EQ(slurp(second), "two");
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(AtomicFile::setAside(path), "");
}

// A user's profile folder may have any letters in its name and lie deep; Windows refuses paths of
// 260 characters and more unless they are given in its long form.
TEST_F(AtomicFileTest, FoldersWithAnyLettersAndDeepPathsWork) {
    std::string deep = tmp.file("Zo\xc3\xab");
    // Four 60-letter folders plus the 184-character file name take the path well past 260
    // characters.
    for (int i = 0; i < 4; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i));
    const std::string folders[] = {tmp.file("Zo\xc3\xab") + "/\xe7\x8e\x8b\xe8\x8a\xb3", deep};
    for (const auto& folder : folders) {
        ASSERT_TRUE(fs::create_directories(testsupport::utf8Path(folder))) << folder;
        // Windows takes either separator; elsewhere the same path is given twice.
        const std::string store = folder + "/" + std::string(179, 's') + ".json";
        // make_preferred gives backslashes on Windows, so the same file is reached through either
        // separator; elsewhere both strings are equal.
        const std::string same = testsupport::utf8Text(testsupport::utf8Path(store).make_preferred());
        ASSERT_TRUE(AtomicFile::write(store, "one", store + ".bak").ok);
        auto r = AtomicFile::write(same, "two", same + ".bak");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(AtomicFile::read(store, 10), "two");
        EXPECT_EQ(slurp(same + ".bak"), "one");
        const std::string kept = AtomicFile::setAside(same);
        ASSERT_FALSE(kept.empty()) << folder;
        EXPECT_EQ(slurp(kept), "two");
        EXPECT_FALSE(exists(store));
    }
}
