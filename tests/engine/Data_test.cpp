/*
 * Tests the persistent key-value store in Data against real files in a temporary folder. Values
 * are written into an in-memory object, saved as JSON files named from an id and a store name, and
 * read back after staticInit clears memory. The fixture points the data folder at the temp dir and
 * resets Data's static state before and after each test. It also captures trace messages so tests
 * can count the lines a failure reports. Some tests install AtomicFile hooks to fail a save, or
 * kill the process, just before the rename.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/Data.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/AtomicFile.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/storage/SharedObject.hpp"
#include "platform/storage/StoreFormat.hpp"
#include "support/GoldenImage.hpp"
#include "support/HostFiles.hpp"
#include "support/TempDir.hpp"
#include "tests/engine/FloatSave.hpp"

using cg::Data;
using fw::Value;
namespace fs = std::filesystem;

using testsupport::slurp;
using testsupport::spit;

namespace {

class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before staticInit and any load so that every store file resolves under the
        // temp dir rather than the real data folder.
        fw::DataFolder::setOverride(tmp.path().string());
        Data::staticInit();
        // The previous hook is kept so TearDown can restore it; each trace message is appended so
        // a test can assert how many lines a failure produced.
        _oldHook = fw::setTraceHook([this](const std::string&, int, const std::string& m) { traces.push_back(m); });
    }
    void TearDown() override {
        // Clears any save hook a test left behind, so saves in later tests are not failed or
        // killed by it.
        fw::AtomicFile::setHook(nullptr);
        fw::setTraceHook(_oldHook);
        // Resets Data's statics again so values, the id and the open store cannot leak into the
        // next test.
        Data::staticInit();
        fw::DataFolder::reset();
    }
    // Forgets everything in memory (as a new run would) and loads the store again.
    void restart(const std::string& store = "save") {
        Data::staticInit();
        Data::load(store);
    }
    // Reads and parses the file directly, bypassing Data, so a test checks what was actually saved
    // rather than what memory holds.
    Value onDisk(const std::string& store = "save") { return fw::StoreFormat::parse(slurp(file("Cindergrid/" + store))); }
    // The file of a store, as the host names it.
    std::string file(const std::string& name, const std::string& folder = "") const {
        // The store name goes through encodeName before .json is appended; a non-empty folder
        // places that file in a sub-folder of the temp dir.
        return tmp.file(folder.empty() ? fw::DataFolder::encodeName(name) + ".json"
                                       : folder + "/" + fw::DataFolder::encodeName(name) + ".json");
    }

    // Owned by the fixture and used as the data folder override, so every file a test writes lives
    // here.
    testsupport::TempDir tmp;
    std::vector<std::string> traces;
    fw::TraceHook _oldHook;
};

} // namespace

TEST_F(DataTest, EveryValueKindSurvivesARestartExactly) {
    // Each entry hits an edge case: INT32_MIN, 9007199254740993 (2^53 + 1, which a double cannot
    // hold exactly), floats with no short decimal form, a whole-valued float, negative zero,
    // escaped text, nested arrays and objects, and an empty object.
    const std::vector<std::pair<std::string, Value>> values = {
        {"int", 42},
        {"negative", -2147483648LL},
        {"big", 9007199254740993LL},
        {"third", 1.0 / 3.0},
        {"tenth", 0.1},
        {"whole", 2.0},
        {"negzero", -0.0},
        {"yes", true},
        {"no", false},
        {"text", "caf\xc3\xa9 \"quoted\"\n"},
        {"pile", {5, 6, 4, 5}},
        {"pieces", {{{"x", 1}, {"y", 2.5}, {"v", {1, 2}}}, {{"x", 3}, {"flip", true}}}},
        {"empty", Value::object()},
    };
    Data::load("save");
    for (const auto& [k, v] : values) Data::write(k, v);
    // A null write is expected to come back as the default rather than as a stored value.
    Data::write("gone", nullptr);
    ASSERT_TRUE(Data::save("save"));

    restart();
    for (const auto& [k, v] : values) {
        Value got = Data::read(k);
        EXPECT_EQ(got, v) << k;
        EXPECT_EQ(got.is_number_float(), v.is_number_float()) << k;  // 2.0 stays a Float
        EXPECT_EQ(got.is_number_integer(), v.is_number_integer()) << k;
        if (v.is_number_float()) {
            double a = v.get<double>(), b = got.get<double>();
            // Bitwise comparison catches -0.0 turning into 0.0, which an ordinary equality check
            // would accept.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << k;
        }
    }
    EXPECT_EQ(Data::read("gone", "dflt"), "dflt");  // a stored null reads as the default
    EXPECT_EQ(Data::_data.begin().key(), "int");    // keys in the order they were written
}

TEST_F(DataTest, StoreNamesFollowTheIdAndTheStoreName) {
    struct Case {
        std::optional<std::string> id;
        bool viaLoadData;
        std::optional<std::string> store;
        std::string name;
        std::optional<std::string> localPath;
    };
    // With an empty id the name is the prefix plus the store, with no local path. loadData with a
    // null store uses _file. A non-empty or null id adds a path segment, printed as null for a
    // null id, and sets the local path to /.
    const Case cases[] = {
        {"", false, std::string("save"), "Cindergrid/save", std::nullopt},
        {"", false, std::string(), "Cindergrid/", std::nullopt},
        {"", false, std::nullopt, "Cindergrid/", std::nullopt},  // load treats null as empty
        {"", true, std::nullopt, "Cindergrid/_file", std::nullopt},
        {"", true, std::string(""), "Cindergrid/", std::nullopt},
        {"p1", false, std::string("save"), "Cindergrid/p1/save", std::string("/")},
        {"p1", true, std::nullopt, "Cindergrid/p1/_file", std::string("/")},
        {std::nullopt, false, std::string("save"), "Cindergrid/null/save", std::string("/")},
    };
    for (const auto& c : cases) {
        // Reset per case so the shared object opened by one case does not carry into the next.
        Data::staticInit();
        Data::id = c.id;
        if (c.viaLoadData) Data::loadData(c.store);
        else Data::load(c.store);
        ASSERT_TRUE(Data::_shared);
        EXPECT_EQ(Data::_shared->get_name(), c.name);
        EXPECT_EQ(Data::_shared->get_localPath(), c.localPath) << c.name;
    }

    // The names reach distinct files; the id's store lies in the local path's sub-folder.
    Data::staticInit();
    Data::write("k", 1);
    ASSERT_TRUE(Data::save("save"));
    // Saving the same store name under a second id must land in a second, separate file.
    Data::id = "p1";
    ASSERT_TRUE(Data::save("save"));
    EXPECT_TRUE(fs::exists(testsupport::utf8Path(file("Cindergrid/save"))));
    EXPECT_TRUE(fs::exists(testsupport::utf8Path(file("Cindergrid/p1/save", "path=%2F"))));
}

TEST_F(DataTest, ThePathIsTheFileOfTheStoreOpenedLast) {
    // Nothing has been opened yet, so the path is empty.
    EXPECT_EQ(Data::get_path(), "");
    Data::load("save");
    EXPECT_EQ(Data::get_path(), file("Cindergrid/save"));
    Data::write("k", 1);
    // Saving under another store name makes that store's file the path, even though load last
    // opened save.
    ASSERT_TRUE(Data::save("other"));
    EXPECT_EQ(Data::get_path(), file("Cindergrid/other"));
    EXPECT_TRUE(fs::exists(testsupport::utf8Path(Data::get_path())));
    Data::id = "p1";
    Data::load("save");
    EXPECT_EQ(testsupport::utf8Path(Data::get_path()), testsupport::utf8Path(file("Cindergrid/p1/save", "path=%2F")));
}

TEST_F(DataTest, TypedReadsConvertAsDefined) {
    // Written straight to disk, so load parses values such as out-of-range numbers and null that
    // the reads below must convert.
    spit(file("Cindergrid/save"),
         R"({"f":2.9,"nf":-2.9,"zero":0,"two":2,"half":0.5,"seven":7,"decimal":2.5,"txt":"12abc",)"
         R"("yes":true,"no":false,"list":[1,2],"rec":{"a":1},"nul":null,)"
         R"("huge":1e300,"tiny":-1e300,"u64":18446744073709551615,"i64":-9223372036854775808})");
    Data::load("save");
    struct IntCase {
        const char* key;
        int32_t dflt, expected;
    };
    // readInt truncates floats toward zero (2.9 to 2, -2.9 to -2) and takes the leading integer
    // from text (12abc to 12). It maps true to 1, gives 0 rather than the default for an array,
    // and clamps values beyond int32 to INT_MAX or INT_MIN. Missing and null keys give the
    // default.
    for (const auto& c : std::vector<IntCase>{{"f", 0, 2},         {"nf", 0, -2},       {"missing", 0, 0},
                                              {"missing", 5, 5},   {"nul", 9, 9},       {"txt", 0, 12},
                                              {"yes", 0, 1},       {"list", 3, 0},      {"huge", 0, INT_MAX},
                                              {"tiny", 0, INT_MIN}, {"u64", 0, INT_MAX}, {"i64", 0, INT_MIN}})
        EXPECT_EQ(Data::readInt(c.key, c.dflt), c.expected) << c.key;

    struct BoolCase {
        const char* key;
        bool dflt, expected;
    };
    // Zero and 0.5 read as false, while 2 and 1e300 read as true; missing keys give the default.
    for (const auto& c : std::vector<BoolCase>{{"zero", true, false}, {"two", false, true}, {"missing", true, true},
                                               {"missing", false, false}, {"half", true, false}, {"yes", false, true},
                                               {"no", true, false}, {"huge", false, true}})
        EXPECT_EQ(Data::readBool(c.key, c.dflt), c.expected) << c.key;
    // With no default given, readBool falls back to true.
    EXPECT_TRUE(Data::readBool("missing"));

    struct StringCase {
        const char* key;
        std::string dflt, expected;
    };
    // Numbers print as JSON does (7, 2.5), booleans as true, and arrays in compact JSON form.
    // Missing and null keys give the default.
    for (const auto& c : std::vector<StringCase>{{"missing", "", ""},  {"missing", "d", "d"}, {"seven", "", "7"},
                                                 {"decimal", "", "2.5"}, {"txt", "", "12abc"}, {"yes", "", "true"},
                                                 {"list", "", "[1,2]"},  {"nul", "n", "n"}})
        EXPECT_EQ(Data::readString(c.key, c.dflt), c.expected) << c.key;
    EXPECT_EQ(Data::readString("missing"), "");
}

// The bytes of a save full of awkward floats, and their texts from readString, are fixed: the
// web build writes the same file and compares it with the same golden.
TEST_F(DataTest, AwkwardFloatsAreSavedAsTheGoldenFileHoldsThem) {
    const std::string golden = slurp(testsupport::goldenPath("storage/floats.json"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(testsupport::writeFloatSave(), golden);

    Value values = Value::array(), texts = Value::array();
    // A separate scratch store supplies each value's readString text without touching the floats
    // store.
    Data::load("scratch");
    for (double v : testsupport::FLOAT_SAVE_VALUES) {
        Data::write("v", v);
        values.push_back(v);
        texts.push_back(Data::readString("v"));
    }
    // Loading floats drops the scratch writes, so the saved file holds only values and texts.
    Data::load("floats");
    Data::write("values", values);
    Data::write("texts", texts);
    ASSERT_TRUE(Data::save("floats"));
    EXPECT_EQ(slurp(file("Cindergrid/floats")), golden);
}

TEST_F(DataTest, ReadHandsOutACopy) {
    Data::load("save");
    Data::write("pile", {1, 2, 3});
    ASSERT_TRUE(Data::save("save"));
    restart();
    Value pile = Data::read("pile");
    pile.clear();  // the game empties its live pile right after loading
    // Clearing the copy must leave the stored value intact, both in memory and in the next save.
    EXPECT_EQ(Data::read("pile"), Value({1, 2, 3}));
    ASSERT_TRUE(Data::save("save"));
    EXPECT_EQ(onDisk()["pile"], Value({1, 2, 3}));
}

TEST_F(DataTest, LoadDropsUnsavedWritesAndSaveOverwritesOrMerges) {
    Data::load("save");
    Data::write("a", 1);
    Data::write("b", 2);
    ASSERT_TRUE(Data::save("save"));
    Data::write("lost", true);
    // Reloading discards the unsaved write of lost.
    Data::load("save");
    EXPECT_EQ(Data::read("lost"), nullptr);

    // Replacing the whole object in memory exposes the difference between the two save modes.
    Data::_data = Value::object();
    Data::write("b", 20);
    Data::write("c", 30);
    // With false, memory is merged over the file's keys, so a survives; the default save then
    // replaces the file with memory alone.
    ASSERT_TRUE(Data::save("save", false));
    EXPECT_EQ(onDisk(), Value({{"a", 1}, {"b", 20}, {"c", 30}}));
    ASSERT_TRUE(Data::save("save"));
    EXPECT_EQ(onDisk(), Value({{"b", 20}, {"c", 30}}));
}

// Another program on the same store saved after this one last loaded or saved it: what this one
// did not change is not written back over it, and a change still is, whole.
TEST_F(DataTest, SaveChangedLeavesAnotherProgramsLaterSaveUnlessSomethingChanged) {
    Data::load("save");
    Data::write("best", 1);
    Data::write("pile", {1, 2});
    ASSERT_TRUE(Data::save("save"));
    const std::string later = R"({"best":2,"pile":[3]})";
    spit(file("Cindergrid/save"), later);
    // Nothing changed since the save, so saveChanged succeeds without overwriting the other
    // program's file.
    EXPECT_TRUE(Data::saveChanged("save"));
    Data::write("best", 1);  // the value it had
    // Writing back an equal value is not a change, so even with a save pending the file keeps the
    // other program's version.
    EXPECT_TRUE(Data::saveSoon("save"));
    EXPECT_TRUE(Data::saveChanged("save"));
    EXPECT_EQ(slurp(file("Cindergrid/save")), later);

    restart();  // loaded, and unchanged since
    spit(file("Cindergrid/save"), R"({"best":3})");
    // After a fresh load with no writes, the other program's newer file is likewise left as it is.
    EXPECT_TRUE(Data::saveChanged("save"));
    EXPECT_EQ(onDisk(), Value({{"best", 3}}));

    // Once a value really changes, the whole in-memory object is written. pile [3] from the last
    // load reappears even though the other save had dropped it.
    Data::write("best", 4);
    EXPECT_TRUE(Data::saveSoon("save"));
    EXPECT_TRUE(Data::saveChanged("save"));  // writes what waits, at once
    EXPECT_EQ(onDisk(), Value({{"best", 4}, {"pile", {3}}}));
    Data::write("best", 5);
    EXPECT_TRUE(Data::saveChanged("save"));
    EXPECT_EQ(onDisk(), Value({{"best", 5}, {"pile", {3}}}));
}

TEST_F(DataTest, SavingOneStoreNeverWipesAnother) {
    Data::load("a");
    Data::write("best", 99);
    ASSERT_TRUE(Data::save("a"));
    Data::load("b");  // the last opened object is now "b"...
    Data::write("x", 1);
    ASSERT_TRUE(Data::save("b"));
    Data::load("a");
    Data::write("best", 100);
    ASSERT_TRUE(Data::save("b"));  // ...and saving "b" after opening "a" leaves "a" alone
    // The file for a still holds 99, because the save named b wrote only b's file.
    EXPECT_EQ(onDisk("a"), Value({{"best", 99}}));
    restart("a");
    EXPECT_EQ(Data::readInt("best"), 99);
}

TEST_F(DataTest, AFailedSaveKeepsTheOldFileWithOneTraceLine) {
    Data::load("save");
    Data::write("best", 10);
    ASSERT_TRUE(Data::save("save"));
    Data::write("best", 20);
    // Returning false at BEFORE_RENAME fails the save just before the new file would replace the
    // old one.
    fw::AtomicFile::setHook([](fw::AtomicFile::Step s) { return s != fw::AtomicFile::Step::BEFORE_RENAME; });
    EXPECT_FALSE(Data::save("save"));
    fw::AtomicFile::setHook(nullptr);
    EXPECT_EQ(traces.size(), 1u);
    EXPECT_EQ(Data::readInt("best"), 20);  // memory keeps the newer value for the next try
    // Disk still holds 10 because the rename never happened.
    restart();
    EXPECT_EQ(Data::readInt("best"), 10);
}

TEST_F(DataTest, KilledMidSaveReopensWithThePreviousValues) {
    Data::load("save");
    Data::write("best", 10);
    Data::write("pile", {1, 2});
    ASSERT_TRUE(Data::save("save"));
    // The body is expected to die at BEFORE_RENAME. It sets the folder override itself from the
    // folder it is handed.
    testsupport::expectKilled(tmp.file(""), [](const std::string& folder) {
        fw::DataFolder::setOverride(folder);
        fw::AtomicFile::setHook([](fw::AtomicFile::Step s) {
            if (s == fw::AtomicFile::Step::BEFORE_RENAME) testsupport::killSelf();
            return true;
        });
        Data::write("best", 20);
        Data::write("pile", Value::array());
        Data::save("save");
    });
    // A restart after the kill must see the values from the last complete save.
    restart();
    EXPECT_EQ(Data::readInt("best"), 10);
    EXPECT_EQ(Data::read("pile"), Value({1, 2}));
}

TEST_F(DataTest, ACorruptStoreOpensEmptyAndIsKeptAside) {
    // Truncated JSON: the array and the object are never closed.
    spit(file("Cindergrid/save"), "{\"best\": 12, \"pile\": [1, 2");
    Data::load("save");
    // A parse failure leaves an empty object in memory, with no partial values.
    EXPECT_EQ(Data::_data, Value::object());
    EXPECT_EQ(Data::readInt("best", -1), -1);
    ASSERT_EQ(traces.size(), 1u);
    bool kept = false;
    // The bad file is expected beside the store, under a name containing .corrupt-, with its bytes
    // unchanged.
    for (const auto& e : fs::directory_iterator(tmp.path()))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos)
            kept = slurp(testsupport::utf8Text(e.path())) == "{\"best\": 12, \"pile\": [1, 2";
    EXPECT_TRUE(kept);
    Data::write("best", 5);
    // Saving still succeeds after the corrupt file was set aside.
    EXPECT_TRUE(Data::save("save"));
}
