#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/TempDir.hpp"
#include "platform/Error.hpp"
#include "platform/storage/AtomicFile.hpp"

using fw::AtomicFile;

using testsupport::slurp;

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void TearDown() override { AtomicFile::setHook(nullptr); }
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
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string big(3 * AtomicFile::CHUNK + 17, 'b');
    r = AtomicFile::write(path, big, backup);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(path), big);
    EXPECT_EQ(slurp(backup), "first");
    r = AtomicFile::write(path, "third", backup);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(backup), big);
    EXPECT_FALSE(exists(path + ".tmp"));
}

TEST_F(AtomicFileTest, AFailureAtAnyStepLeavesTheOldFileWhole) {
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    for (auto failing : {AtomicFile::Step::WROTE_CHUNK, AtomicFile::Step::SYNCED, AtomicFile::Step::BEFORE_RENAME}) {
        AtomicFile::setHook([failing](AtomicFile::Step s) { return s != failing; });
        auto r = AtomicFile::write(path, std::string(2 * AtomicFile::CHUNK, 'n'), backup);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(tmp.path().string()), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("Input/output error"), std::string::npos) << r.error;
        EXPECT_EQ(slurp(path), "old");
        EXPECT_FALSE(exists(path + ".tmp"));
    }
}

TEST_F(AtomicFileTest, TheOldBackupStaysUntilANewOneIsWhole) {
    ASSERT_TRUE(AtomicFile::write(path, "first", backup).ok);
    ASSERT_TRUE(AtomicFile::write(path, "second", backup).ok);
    // No hard links, and the copy fails part way: the backup still holds "first".
    bool copying = false;
    AtomicFile::setHook([&copying](AtomicFile::Step s) {
        if (s == AtomicFile::Step::BACKUP_LINK) return !(copying = true);
        return !(copying && s == AtomicFile::Step::WROTE_CHUNK);
    });
    auto r = AtomicFile::write(path, "third", backup);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(path), "third");
    EXPECT_EQ(slurp(backup), "first");
    EXPECT_FALSE(exists(backup + ".tmp"));

    // A copy that succeeds replaces it.
    AtomicFile::setHook([](AtomicFile::Step s) { return s != AtomicFile::Step::BACKUP_LINK; });
    ASSERT_TRUE(AtomicFile::write(path, "fourth", backup).ok);
    EXPECT_EQ(slurp(backup), "third");
    EXPECT_FALSE(exists(backup + ".tmp"));
}

TEST_F(AtomicFileTest, WhatBlocksTheTemporaryFileIsMovedAside) {
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    const std::string blocked = path + ".tmp";
    const std::function<int()> blockers[] = {
        [&] { return ::mkdir(blocked.c_str(), 0700); },
        [&] { return ::mkfifo(blocked.c_str(), 0600); },  // opening it to write would wait forever
        [&] { return ::symlink("elsewhere", blocked.c_str()); },
    };
    int n = 0;
    for (const auto& block : blockers) {
        ASSERT_EQ(block(), 0);
        const std::string bytes = "new " + std::to_string(n++);
        auto r = AtomicFile::write(path, bytes, backup);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(slurp(path), bytes);
        EXPECT_FALSE(exists(blocked));
    }
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        kept += e.path().filename().string().find(".tmp.corrupt-") != std::string::npos;
    EXPECT_EQ(kept, n);
}

TEST_F(AtomicFileTest, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    // A file-size limit makes write() fail as a full disk would, even for root.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = AtomicFile::write(path, std::string(5000, 'n'), backup);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot write"), std::string::npos) << r.error;
    EXPECT_EQ(slurp(path), "old");
    EXPECT_FALSE(exists(path + ".tmp"));
}

TEST_F(AtomicFileTest, AnUnwritableFolderFailsTheWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0500), 0);
    auto r = AtomicFile::write(path, "new", backup);
    ::chmod(tmp.path().c_str(), 0700);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("cannot create"), std::string::npos) << r.error;
    EXPECT_EQ(slurp(path), "old");
}

TEST_F(AtomicFileTest, ReadIsBoundedAndRefusesWhatIsNotAPlainFile) {
    EXPECT_EQ(AtomicFile::read(path, 100), std::nullopt);
    ASSERT_TRUE(AtomicFile::write(path, "12345", "").ok);
    EXPECT_EQ(AtomicFile::read(path, 5), "12345");
    EXPECT_THROW(AtomicFile::read(path, 4), fw::Error);
    EXPECT_THROW(AtomicFile::read(tmp.path().string(), 100), fw::Error);
    std::string fifo = tmp.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(AtomicFile::read(fifo, 100), fw::Error);  // and does not block
}

TEST_F(AtomicFileTest, SetAsideNeverReplacesAnEarlierOne) {
    ASSERT_TRUE(AtomicFile::write(path, "one", "").ok);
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
