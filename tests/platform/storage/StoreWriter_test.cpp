// The store's writer thread: what it holds is written on every way out, and the player's notice
// of failing saves goes once a save is kept again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "support/Child.hpp"
#include "support/TempDir.hpp"
#include "platform/Host.hpp"
#include "platform/storage/AtomicFile.hpp"
#include "platform/storage/FileSystem.hpp"
#include "platform/storage/Journal.hpp"
#include "platform/storage/StoreWriter.hpp"

using fw::AtomicFile;
using fw::StoreWriter;
using testsupport::slurp;

namespace {

class StoreWriterTest : public ::testing::Test {
protected:
    void TearDown() override {
        StoreWriter::drain();
        AtomicFile::setHook(nullptr);
        StoreWriter::take(path);
        StoreWriter::failure(path);
        StoreWriter::record(path, true);
    }
    testsupport::TempDir tmp;
    std::string path = tmp.file("store.json");
    std::string backup = tmp.file("store.json.bak");
};

} // namespace

TEST_F(StoreWriterTest, AFailureIsReportedUntilALaterWriteSucceeds) {
    // What other stores of this process left failing (saving off in earlier tests) stays.
    const auto before = StoreWriter::unsaved();
    // Set before the hand-over: the writer's thread reads it after taking the job.
    AtomicFile::setHook([](AtomicFile::Step s) { return s != AtomicFile::Step::SYNCED; });
    ASSERT_TRUE(StoreWriter::post(path, "first", backup));
    ASSERT_TRUE(StoreWriter::drain());
    const auto why = StoreWriter::unsaved();
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, fw::FileSystem::describe(fw::FileSystem::ioError()));
    AtomicFile::setHook(nullptr);

    // A success clears both the notice and the failure not yet collected.
    ASSERT_TRUE(StoreWriter::post(path, "second", backup));
    ASSERT_TRUE(StoreWriter::drain());
    EXPECT_EQ(StoreWriter::unsaved(), before);
    EXPECT_FALSE(StoreWriter::failure(path));
    EXPECT_EQ(slurp(path), "second");

    // Saves made on the caller's thread count the same; the latest failing store is named.
    StoreWriter::record("a", false, "the disk is full");
    StoreWriter::record("b", false, "the folder is read-only");
    EXPECT_EQ(StoreWriter::unsaved().value_or(""), "the folder is read-only");
    StoreWriter::record("b", true);
    EXPECT_EQ(StoreWriter::unsaved().value_or(""), "the disk is full");
    StoreWriter::record("a", true);
    EXPECT_EQ(StoreWriter::unsaved(), before);
}

namespace {

const std::string LEFT_BYTES(8 * AtomicFile::CHUNK, 'w');

// A program that hands five saves over and leaves at once: arg "<way> <path>".
int saveAndLeave(const std::string& arg) {
    const std::string way = arg.substr(0, arg.find(' ')), path = arg.substr(arg.find(' ') + 1);
    for (int i = 0; i < 5; ++i) StoreWriter::post(path, LEFT_BYTES + std::to_string(i), path + ".bak");
    if (way == "exitNow") fw::host::exitNow(0, "");
    std::exit(0);
}
const bool leaverRegistered = testsupport::childPart("leave", saveAndLeave);

} // namespace

TEST_F(StoreWriterTest, WhatWaitsIsWrittenBeforeTheProgramEnds) {
    // Large enough that a thread cut short at the exit would leave it unwritten.
    for (const char* way : {"exitNow", "exit"}) {
        fw::FileSystem::remove(path);
        testsupport::Child child("leave", std::string(way) + " " + path);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(), 0) << way;
        const std::string saved = slurp(path);
        EXPECT_EQ(saved.size(), LEFT_BYTES.size() + 1) << way;
        EXPECT_TRUE(saved == LEFT_BYTES + "4") << way;
    }
}

TEST(JournalTest, OnlyTheWholeLinesAtTheStartAreRead) {
    using fw::Journal;
    const std::string a = Journal::line("a 1"), b = Journal::line("b 2");
    EXPECT_EQ(Journal::line("x\ny"), Journal::line("x y"));
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> entries;
    };
    std::string badCheck = b;
    badCheck[badCheck.size() - 2] = badCheck[badCheck.size() - 2] == '0' ? '1' : '0';
    const Case cases[] = {
        {"whole", a + b, {"a 1", "b 2"}},
        {"empty", "", {}},
        {"torn last line", a + b.substr(0, b.size() - 1), {"a 1"}},
        {"torn in its entry", a + b.substr(0, 2), {"a 1"}},
        {"zeros after a crash", a + std::string(64, '\0') + b, {"a 1"}},
        {"a damaged line ends it", a + badCheck + a, {"a 1"}},
        {"no check", "a 1\n" + a, {}},
    };
    for (const Case& c : cases) {
        size_t whole = 99;
        EXPECT_EQ(Journal::parse(c.bytes, &whole), c.entries) << c.name;
        size_t lengths = 0;
        for (const auto& e : c.entries) lengths += Journal::line(e).size();
        EXPECT_EQ(whole, lengths) << c.name;
    }
}

TEST_F(StoreWriterTest, AJournalKeepsEveryEntryAppendedAfterATornLine) {
    const std::string journal = tmp.file("store.journal");
    // What a kill in the middle of a write leaves.
    testsupport::spit(journal, fw::Journal::line("one") + fw::Journal::line("two").substr(0, 3));
    ASSERT_TRUE(StoreWriter::append(journal, "three"));
    ASSERT_TRUE(StoreWriter::append(journal, "four"));
    ASSERT_TRUE(StoreWriter::drainJournals());
    EXPECT_FALSE(StoreWriter::failure(journal));
    EXPECT_EQ(fw::Journal::read(journal), (std::vector<std::string>{"one", "three", "four"}));
    EXPECT_EQ(slurp(journal), fw::Journal::line("one") + fw::Journal::line("three") + fw::Journal::line("four"));

    // A journal that cannot be made: the failure is kept for the caller.
    const std::string nowhere = tmp.file("missing-folder/store.journal");
    ASSERT_TRUE(StoreWriter::append(nowhere, "x"));
    ASSERT_TRUE(StoreWriter::drainJournals());
    EXPECT_TRUE(StoreWriter::failure(nowhere));
}

TEST_F(StoreWriterTest, AFoldEmptiesAJournalOnlyWhenASaveHoldsEveryEntry) {
    const std::string journal = tmp.file("store.journal");
    // Another program's entry is on the disk too.
    testsupport::spit(journal, fw::Journal::line("other 1"));
    for (const char* e : {"mine 1", "mine 2"}) ASSERT_TRUE(StoreWriter::append(journal, e));
    auto mineUpTo = [](char last) {
        return [last](const std::string& e) { return e.rfind("mine ", 0) == 0 && e.back() <= last; };
    };
    StoreWriter::fold(journal, mineUpTo('2'));  // "other 1" is in no save
    ASSERT_TRUE(StoreWriter::drainJournals());
    EXPECT_EQ(fw::Journal::read(journal).size(), 3u);

    StoreWriter::fold(journal, [](const std::string& e) { return e != "mine 2"; });
    ASSERT_TRUE(StoreWriter::drainJournals());
    EXPECT_EQ(fw::Journal::read(journal).size(), 3u);

    // In order with the appends: one made after a fold is not folded by it.
    StoreWriter::fold(journal, [](const std::string&) { return true; });
    ASSERT_TRUE(StoreWriter::append(journal, "mine 3"));
    ASSERT_TRUE(StoreWriter::drainJournals());
    EXPECT_EQ(fw::Journal::read(journal), std::vector<std::string>{"mine 3"});
}

TEST_F(StoreWriterTest, WrittenRunsOnlyForBytesThatReachedTheDisk) {
    std::mutex m;
    std::vector<std::string> seen;
    auto note = [&](const std::string& what) {
        return [&, what] {
            std::lock_guard<std::mutex> lock(m);
            seen.push_back(what + ":" + slurp(path));
        };
    };
    AtomicFile::setHook([](AtomicFile::Step s) { return s != AtomicFile::Step::SYNCED; });
    ASSERT_TRUE(StoreWriter::post(path, "failed", backup, note("failed")));
    ASSERT_TRUE(StoreWriter::drain());
    AtomicFile::setHook(nullptr);
    ASSERT_TRUE(StoreWriter::post(path, "kept", backup, note("kept")));
    ASSERT_TRUE(StoreWriter::drain());
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(seen, std::vector<std::string>{"kept:kept"});
}
