// The store's writer thread: what it holds is written on every way out, and the player's notice
// of failing saves goes once a save is kept again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/Child.hpp"
#include "support/TempDir.hpp"
#include "platform/Host.hpp"
#include "platform/storage/AtomicFile.hpp"
#include "platform/storage/FileSystem.hpp"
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
