#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.hpp"
#include "platform/Lib.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/DataFolder.hpp"

using fw::DataFolder;

namespace {

// Sets environment variables for one test and puts them back.
class EnvGuard {
public:
    void set(const char* name, const char* value) {
        if (!_saved.count(name)) {
            const char* old = std::getenv(name);
            _saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvGuard() {
        for (auto& [name, value] : _saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> _saved;
};

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataFolder::reset();
        fw::Lib::setPackage("Brackenmoth", "Main", "com.brackenmoth.numbrook", "1.0.0");
        _oldHook = fw::setTraceHook([this](const std::string&, int, const std::string& m) { traces.push_back(m); });
    }
    void TearDown() override {
        fw::setTraceHook(_oldHook);
        fw::Lib::setPackage("", "", "", "");
        DataFolder::reset();
    }
    testsupport::TempDir tmp;
    EnvGuard env;
    std::vector<std::string> traces;
    fw::TraceHook _oldHook;
};

} // namespace

TEST(DataFolderBase, FollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data"},
        {"/x/data//", "/home/u", "/x/data"},
        {"", "/home/u", "/home/u/.local/share"},          // empty counts as unset
        {"relative/data", "/home/u", "/home/u/.local/share"},  // relative counts as unset
        {nullptr, "/home/u/", "/home/u/.local/share"},
        {nullptr, "/", "/.local/share"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataFolder::baseFolder(c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "(null)");
    // Without an absolute HOME the password database decides; never a relative or root folder.
    std::string fallback = DataFolder::baseFolder("", "relative");
    if (!fallback.empty()) {
        EXPECT_EQ(fallback[0], '/');
        EXPECT_EQ(fallback.substr(fallback.size() - 13), "/.local/share");
    }
}

TEST(DataFolderNames, EncodingIsSafeReadableAndInjective) {
    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"Cindergrid/save", "Cindergrid%2Fsave"},
        {"Cindergrid/", "Cindergrid%2F"},
        {"", "%"},
        {".", "%2E"},
        {"..", "%2E."},
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
        {"a b%2F", "a%20b%252F"},
        {"save.v2", "save.v2"},
        {std::string("a\0b", 3), "a%00b"},
        {"caf\xc3\xa9", "caf%C3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(DataFolder::encodeName(c.name), c.expected);

    std::vector<std::string> names = {"", "%", "%25", "/", "%2F", ".", "..", "a/b", "a%2Fb", "~", "A", "a"};
    names.push_back(std::string(5000, 'x'));
    names.push_back(std::string(5000, 'x') + "y");
    names.push_back(std::string(4000, '/'));
    std::set<std::string> seen;
    for (const auto& n : names) {
        std::string e = DataFolder::encodeName(n);
        EXPECT_TRUE(seen.insert(e).second) << "collision for " << n.substr(0, 20);
        EXPECT_EQ(e.find('/'), std::string::npos);
        EXPECT_EQ(e.find('\0'), std::string::npos);
        EXPECT_NE(e, ".");
        EXPECT_NE(e, "..");
        EXPECT_LE(e.size(), 180u);
    }
}

TEST_F(DataFolderTest, IsMadeUnderTheDataHomeForTheIdentity) {
    env.set("XDG_DATA_HOME", tmp.path().c_str());
    std::string expected = tmp.path().string() + "/Brackenmoth/Main/";
    EXPECT_EQ(DataFolder::path(), expected);
    struct stat st;
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A changed identity is noticed; its components cannot climb out of the base.
    fw::Lib::setPackage("../..", "x/../../y", "", "");
    EXPECT_EQ(DataFolder::path(), tmp.path().string() + "/%2E.%2F../x%2F..%2F..%2Fy/");
    EXPECT_TRUE(traces.empty());
}

TEST_F(DataFolderTest, RelativeOrEmptyDataHomeFallsBackToHome) {
    for (const char* xdg : {"", "data"}) {
        DataFolder::reset();
        env.set("XDG_DATA_HOME", xdg);
        env.set("HOME", tmp.path().c_str());
        EXPECT_EQ(DataFolder::path(), tmp.path().string() + "/.local/share/Brackenmoth/Main/") << xdg;
    }
}

TEST_F(DataFolderTest, NoFolderTurnsSavingOffWithOneMessage) {
    // A plain file where the folder should be: even root cannot make a folder below it.
    std::string blocker = tmp.file("blocker");
    FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    env.set("XDG_DATA_HOME", blocker.c_str());
    EXPECT_EQ(DataFolder::path(), "");
    EXPECT_EQ(DataFolder::path(), "");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("Saving is off"), std::string::npos);
    EXPECT_NE(traces[0].find(blocker), std::string::npos);
}

// A browser whose lasting storage cannot be opened saves nothing, as a machine with no folder.
TEST_F(DataFolderTest, DisablingTurnsSavingOffUntilReset) {
    ASSERT_NE(DataFolder::path(), "");
    DataFolder::disable("the browser's storage cannot be opened");
    DataFolder::disable("again");
    EXPECT_EQ(DataFolder::path(), "");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("Saving is off: the browser's storage cannot be opened"), std::string::npos);
    DataFolder::reset();
    EXPECT_NE(DataFolder::path(), "");
}
