#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/Env.hpp"
#include "support/HostFiles.hpp"
#include "support/TempDir.hpp"
#include "platform/Lib.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/storage/FileSystem.hpp"

using fw::DataFolder;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts them back.
class EnvGuard {
public:
    void set(const char* name, const char* value) {
        if (!_saved.count(name)) {
            const char* old = std::getenv(name);
            _saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) testsupport::setEnv(name, value);
        else testsupport::unsetEnv(name);
    }
    ~EnvGuard() {
        for (auto& [name, value] : _saved) {
            if (value) testsupport::setEnv(name.c_str(), value->c_str());
            else testsupport::unsetEnv(name.c_str());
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
    // The XDG rules are those of Linux and the browser.
    bool xdgHost() const { return !testsupport::onWindows(); }

    testsupport::TempDir tmp;
    const std::string home = tmp.file("");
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
    // Stored files rely on this mapping: it is the one of Linux and the browser.
    for (const auto& c : cases) EXPECT_EQ(DataFolder::encodeName(c.name, {}), c.expected);
    if (!testsupport::onWindows()) {
        for (const auto& c : cases) EXPECT_EQ(DataFolder::encodeName(c.name), c.expected);
    }

    // Windows ignores case, drops a trailing '.' and opens device names whatever their extension.
    const Case windows[] = {
        {"Cindergrid/save", "%43indergrid%2Fsave"},
        {"save.", "save%2E"},
        {"..", "%2E%2E"},
        {"con", "%63on"},
        {"nul.json", "%6Eul.json"},
        {"Com1", "%43om1"},
        {"lpt9.v2", "%6Cpt9.v2"},
        {"com10", "com10"},
        {"console", "console"},
        {"caf\xc3\xa9", "caf%C3%A9"},
    };
    for (const auto& c : windows) EXPECT_EQ(DataFolder::encodeName(c.name, {true, true}), c.expected) << c.name;
    // The identity's folders keep their case.
    EXPECT_EQ(DataFolder::encodeName("CON", {false, true}), "%43ON");
    EXPECT_EQ(DataFolder::encodeName("Main.", {false, true}), "Main%2E");

    std::vector<std::string> names = {"", "%", "%25", "/", "%2F", ".", "..", "a/b", "a%2Fb", "~", "A", "a",
                                      "Con", "con", "%63on", "CON", "x.", "x%2E", "X.", "\\", "%5C"};
    names.push_back(std::string(5000, 'x'));
    names.push_back(std::string(5000, 'x') + "y");
    names.push_back(std::string(5000, 'X'));
    names.push_back(std::string(4000, '/'));
    auto folded = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto rules : {fw::FileSystem::NameRules{}, fw::FileSystem::nameRules(), fw::FileSystem::NameRules{true, true}}) {
        std::set<std::string> seen;
        for (const auto& n : names) {
            std::string e = DataFolder::encodeName(n, rules);
            // Where case is ignored, names that differ only in case would be one file.
            EXPECT_TRUE(seen.insert(rules.caseBlind ? folded(e) : e).second) << "collision for " << n.substr(0, 20);
            EXPECT_EQ(e.find_first_of(std::string("/\\\0", 3)), std::string::npos);
            EXPECT_NE(e, ".");
            EXPECT_NE(e, "..");
            EXPECT_LE(e.size(), 180u);
            EXPECT_TRUE(!rules.windowsNames || e.back() != '.') << e;
        }
    }
}

TEST(DataFolderBase, OnWindowsIsTheRoamingApplicationData) {
    struct Case {
        const char* known;
        const char* appData;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\Users\\Zo\xc3\xab\\AppData\\Roaming", "D:\\x", "C:\\Users\\Zo\xc3\xab\\AppData\\Roaming"},
        {nullptr, "C:\\Users\\\xe7\x8e\x8b\xe8\x8a\xb3\\AppData\\Roaming\\", "C:\\Users\\\xe7\x8e\x8b\xe8\x8a\xb3\\AppData\\Roaming"},
        {"", "c:/Users/u/AppData/Roaming//", "c:/Users/u/AppData/Roaming"},
        {"relative", "\\\\server\\profiles\\u", "\\\\server\\profiles\\u"},
        {nullptr, "C:", ""},  // the current folder of drive C:, not a place
        {nullptr, "\\AppData", ""},
        {nullptr, "C:\\", "C:\\"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataFolder::roamingFolder(c.known, c.appData), c.expected) << (c.appData ? c.appData : "(null)");
}

TEST_F(DataFolderTest, IsMadeUnderTheDataHomeForTheIdentity) {
    if (!xdgHost()) GTEST_SKIP() << "the XDG rules";
    env.set("XDG_DATA_HOME", home.c_str());
    std::string expected = home + "Brackenmoth/Main/";
    EXPECT_EQ(DataFolder::path(), expected);
    EXPECT_TRUE(fs::is_directory(testsupport::utf8Path(expected)));
    EXPECT_EQ(testsupport::modeBits(expected), 0700u);

    // A changed identity is noticed; its components cannot climb out of the base.
    fw::Lib::setPackage("../..", "x/../../y", "", "");
    EXPECT_EQ(DataFolder::path(), home + "%2E.%2F../x%2F..%2F..%2Fy/");
    EXPECT_TRUE(traces.empty());
}

// Windows: %APPDATA%\<company>\<file>\ under the known folder, with the identity's case.
TEST_F(DataFolderTest, OnWindowsIsMadeInTheRoamingApplicationData) {
    if (xdgHost()) GTEST_SKIP() << "Windows";
    std::string whyNone;
    const std::string base = fw::FileSystem::userDataBase(whyNone);
    ASSERT_FALSE(base.empty()) << whyNone;
    // An identity of the tests' own, so that no real saves are touched; refused names are escaped.
    fw::Lib::setPackage("Numbrook tests.", "nul", "", "");
    const std::string company = base + "\\Numbrook%20tests%2E";
    EXPECT_EQ(DataFolder::path(), company + "\\%6Eul\\");
    EXPECT_TRUE(fs::is_directory(testsupport::utf8Path(DataFolder::path())));
    EXPECT_TRUE(DataFolder::writable());
    EXPECT_TRUE(traces.empty());
    std::error_code ec;
    fs::remove_all(testsupport::utf8Path(company), ec);
}

TEST_F(DataFolderTest, RelativeOrEmptyDataHomeFallsBackToHome) {
    if (!xdgHost()) GTEST_SKIP() << "the XDG rules";
    for (const char* xdg : {"", "data"}) {
        DataFolder::reset();
        env.set("XDG_DATA_HOME", xdg);
        env.set("HOME", home.c_str());
        EXPECT_EQ(DataFolder::path(), home + ".local/share/Brackenmoth/Main/") << xdg;
    }
}

// The override may end in either separator on Windows; the folder is given back with the host's.
TEST_F(DataFolderTest, TheOverrideEndsInOneSeparator) {
    const char sep = fw::FileSystem::separator();
    const std::string folder = tmp.file("Zo\xc3\xab");
    for (const std::string& given : {folder, folder + "/", folder + "//", folder + sep}) {
        DataFolder::setOverride(given);
        EXPECT_EQ(DataFolder::path(), folder + sep) << given;
    }
}

TEST_F(DataFolderTest, NoFolderTurnsSavingOffWithOneMessage) {
    if (!xdgHost()) GTEST_SKIP() << "the XDG rules";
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
