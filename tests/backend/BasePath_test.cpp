#include "platform/backend/BasePath.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Host.hpp"
#include "platform/Utf8Path.hpp"

namespace {

// The data root is found from these: the folder without a trailing separator, and the name
// without Windows' ".exe", which names the installed data's folder.
TEST(BasePathTest, FolderAndNameOfTheRunningProgram) {
    const std::filesystem::path exe = fw::utf8Path(fw::host::executablePath());
    EXPECT_EQ(fw::executableName(), "backend_tests");
    const std::string folder = fw::executableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    EXPECT_NE(folder.back(), char(std::filesystem::path::preferred_separator));
    EXPECT_TRUE(std::filesystem::equivalent(fw::utf8Path(folder), exe.parent_path())) << folder;
}

} // namespace
