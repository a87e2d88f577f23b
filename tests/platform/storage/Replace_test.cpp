// A save replaces a file that other programs may have open (a virus scanner, the search indexer,
// a backup tool) or that someone made read-only: it waits a bounded time for the holder, and a
// read-only save never blocks every later one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Child.hpp"
#include "support/HostFiles.hpp"
#include "support/TempDir.hpp"
#include "platform/storage/AtomicFile.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/storage/FileSystem.hpp"
#include "platform/storage/SharedObject.hpp"


using fw::AtomicFile;
using fw::FileSystem;
using testsupport::slurp;
namespace fs = std::filesystem;

namespace {

// Only plain files are left beside the store once a write ended, whatever its outcome.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(testsupport::utf8Text(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

class ReplaceTest : public ::testing::Test {
protected:
    void TearDown() override {
        FileSystem::setReplaceRetryHook(nullptr);
        FileSystem::setOpenRetryHook(nullptr);
    }
    testsupport::TempDir tmp;
    std::string path = tmp.file("store.json");
    std::string backup = tmp.file("store.json.bak");
};

} // namespace

TEST_F(ReplaceTest, AReadOnlyStoreIsReplacedAndRemoved) {
    ASSERT_TRUE(AtomicFile::write(path, "first", backup).ok);
    ASSERT_TRUE(AtomicFile::write(path, "second", backup).ok);
    // Read-only: the attribute on Windows, no write bit elsewhere; the store and its backup.
    for (const auto& p : {path, backup})
        fs::permissions(testsupport::utf8Path(p), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    for (const char* bytes : {"third", "fourth"}) {
        const auto r = AtomicFile::write(path, bytes, backup);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(slurp(path), bytes);
    }
    EXPECT_EQ(slurp(backup), "third");
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"store.json", "store.json.bak"}));

    fs::permissions(testsupport::utf8Path(path), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_TRUE(FileSystem::remove(path)) << FileSystem::describe(FileSystem::error());
    EXPECT_FALSE(fs::exists(testsupport::utf8Path(path)));
}

namespace {

constexpr size_t WRITER_BYTES = 150000;

// Another copy of the game saving the same store: arg "<path> <letter> <count>". It writes the
// store `count` times, each time all of one letter, and after each write reads a whole store back
// (its own or the other's). The status counts what went wrong.
int writeStore(const std::string& arg) {
    const size_t a = arg.rfind(' ', arg.rfind(' ') - 1);
    const std::string path = arg.substr(0, a);
    const char letter = arg[a + 1];
    const int count = std::stoi(arg.substr(a + 3));
    int wrong = 0;
    for (int i = 0; i < count && wrong < 100; ++i) {
        const auto r = AtomicFile::write(path, std::string(WRITER_BYTES + i, letter), path + ".bak");
        if (!r.ok) {
            std::fprintf(stderr, "%c: %s\n", letter, r.error.c_str());
            ++wrong;
            continue;
        }
        // A read waits while the other program renames over the file (Windows), but a loaded
        // machine may outlast the wait; what is read must be one write whole.
        std::string back;
        try {
            back = AtomicFile::read(path, 2 * WRITER_BYTES).value_or("");
        } catch (const std::exception&) {
            continue;
        }
        const bool whole = back.size() >= WRITER_BYTES && back.size() < WRITER_BYTES + count &&
                           back.find_first_not_of(back[0]) == std::string::npos;
        if (!whole) {
            std::fprintf(stderr, "%c: read %zu bytes that no write wrote whole\n", letter, back.size());
            ++wrong;
        }
    }
    return wrong;
}
const bool writerRegistered = testsupport::childPart("write", writeStore);

} // namespace

TEST_F(ReplaceTest, TwoProgramsSavingOneStoreNeverMixTheirWrites) {
    constexpr int COUNT = 40;
    testsupport::Child other("write", path + " a " + std::to_string(COUNT));
    ASSERT_TRUE(other.started());
    EXPECT_EQ(writeStore(path + " b " + std::to_string(COUNT)), 0);
    EXPECT_EQ(other.wait(), 0);
    const std::string last = slurp(path);
    EXPECT_EQ(last.size(), WRITER_BYTES + COUNT - 1);
    EXPECT_TRUE(last[0] == 'a' || last[0] == 'b');
    // Both ended: nothing of theirs is left.
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"store.json", "store.json.bak"}));
}

// Windows only: elsewhere an open file never stops a rename over it.
#ifdef _WIN32

using testsupport::heldByAnother;

TEST_F(ReplaceTest, AHeldStoreIsReplacedOnceTheHolderLetsGo) {
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    testsupport::FileHolder holder(path);
    ASSERT_TRUE(holder.held());
    // The holder lets go when the first attempt has been refused: the next one succeeds.
    std::vector<FileSystem::Error> refusals;
    FileSystem::setReplaceRetryHook([&](int, FileSystem::Error why) {
        refusals.push_back(why);
        if (refusals.size() == 1) {
            EXPECT_EQ(holder.letGo(), 0);
        }
    });
    const auto r = AtomicFile::write(path, "new", backup);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(path), "new");
    EXPECT_EQ(slurp(backup), "old");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(heldByAnother(refusals[0])) << refusals[0];
    EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{"store.json", "store.json.bak"}));
}

TEST_F(ReplaceTest, AStoreHeldForeverFailsCleanlyAfterBoundedRetries) {
    ASSERT_TRUE(AtomicFile::write(path, "old", backup).ok);
    testsupport::FileHolder holder(path);
    ASSERT_TRUE(holder.held());
    int attempts = 0;
    FileSystem::setReplaceRetryHook([&](int attempt, FileSystem::Error) { attempts = attempt; });
    const auto r = AtomicFile::write(path, "new", backup);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(attempts, 8);
    EXPECT_NE(r.error.find("cannot replace " + path), std::string::npos) << r.error;
    EXPECT_TRUE(heldByAnother(FileSystem::error())) << FileSystem::error();
    EXPECT_EQ(holder.letGo(), 0);
    EXPECT_EQ(slurp(path), "old");
    // The write's temporary file went. (The backup, a second name of the held file, could be
    // neither renamed nor removed while it was held: the next start removes it.)
    for (const std::string& name : namesIn(tmp.path())) EXPECT_NE(name.rfind("store.json.tmp", 0), 0u) << name;
    FileSystem::setReplaceRetryHook(nullptr);
    const auto again = AtomicFile::write(path, "later", backup);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(slurp(path), "later");
}

// A store another program keeps from readers for a moment (a rename over it under way) is read
// once it lets go; kept from readers for good, it is left as it is and never written over.
TEST_F(ReplaceTest, AStoreHeldFromReadersIsReadOnceTheHolderLetsGoAndNeverSetAside) {
    ASSERT_TRUE(AtomicFile::write(path, "good", backup).ok);
    {
        testsupport::FileHolder holder(path, false);
        ASSERT_TRUE(holder.held());
        std::vector<FileSystem::Error> refusals;
        FileSystem::setOpenRetryHook([&](int, FileSystem::Error why) {
            refusals.push_back(why);
            if (refusals.size() == 1) {
                EXPECT_EQ(holder.letGo(), 0);
            }
        });
        EXPECT_EQ(AtomicFile::read(path, 100), "good");
        FileSystem::setOpenRetryHook(nullptr);
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_TRUE(heldByAnother(refusals[0])) << refusals[0];
    }

    const std::string folder = tmp.file("data");
    ASSERT_TRUE(FileSystem::makeFolder(folder));
    fw::DataFolder::setOverride(folder);
    {
        auto so = fw::SharedObject::getLocal("held");
        so->get_data()["moves"] = 7;
        ASSERT_EQ(so->flush(), fw::SharedObjectFlushStatus::FLUSHED) << so->get_lastError();
    }
    const std::string store = testsupport::utf8Text(testsupport::utf8Path(folder) / "held.json");
    const std::string saved = slurp(store);
    {
        testsupport::FileHolder holder(store, false);
        ASSERT_TRUE(holder.held());
        int attempts = 0;
        FileSystem::setOpenRetryHook([&](int attempt, FileSystem::Error) { attempts = attempt; });
        auto so = fw::SharedObject::getLocal("held");
        FileSystem::setOpenRetryHook(nullptr);
        EXPECT_EQ(attempts, 8);
        // Opened from the backup, or empty; nothing written over the held file.
        EXPECT_EQ(so->flush(), fw::SharedObjectFlushStatus::FAILED);
        EXPECT_NE(so->get_lastError().find("held by another program"), std::string::npos) << so->get_lastError();
        EXPECT_EQ(holder.letGo(), 0);
    }
    EXPECT_EQ(slurp(store), saved);
    for (const std::string& name : namesIn(testsupport::utf8Path(folder)))
        EXPECT_EQ(name.find("corrupt"), std::string::npos) << name;
    fw::DataFolder::reset();
}

#endif
