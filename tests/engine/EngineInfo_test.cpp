/*
 * Checks the static release record in ParcelryInfo. staticInit fills its text fields and Value
 * collections, and getField and setField reach only the collections by name. The fields are static
 * and shared between tests, so each test calls staticInit first, and the second test calls it
 * again at its end to undo its setField.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/CGR.hpp"
#include "engine/ParcelryInfo.hpp"
#include "platform/Error.hpp"

using cg::ParcelryInfo;
using fw::Value;

TEST(ParcelryInfo, DescribesTheEngineRelease) {
    ParcelryInfo::staticInit();
    // The version text must match CGR::VERSION, so the two change together.
    EXPECT_EQ(std::string(ParcelryInfo::version), cg::CGR::VERSION);
    EXPECT_EQ(std::string(ParcelryInfo::name), "Cindergrid");
    EXPECT_EQ(std::string(ParcelryInfo::license), "MIT");
    EXPECT_EQ(std::string(ParcelryInfo::releasenote), "See CHANGELOG.md");
    EXPECT_EQ(ParcelryInfo::tags.size(), 4u);
    EXPECT_EQ(ParcelryInfo::contributors.size(), 2u);
    // Names with empty texts, never null.
    ASSERT_EQ(ParcelryInfo::install.size(), 1u);
    ASSERT_EQ(ParcelryInfo::dependencies.size(), 2u);
    // install and dependencies are records whose every value is an empty string; the key is
    // printed when one is not.
    for (const Value* record : {&ParcelryInfo::install, &ParcelryInfo::dependencies})
        for (const auto& [key, value] : record->items()) EXPECT_EQ(value, "") << key;
}

TEST(ParcelryInfo, OnlyTheCollectionsAreReachableByName) {
    ParcelryInfo::staticInit();
    EXPECT_EQ(ParcelryInfo::getField("tags"), ParcelryInfo::tags);
    ParcelryInfo::setField("contributors", Value::array({"someone"}));
    EXPECT_EQ(ParcelryInfo::contributors, Value::array({"someone"}));
    // Each plain text field, and a name that is no field at all, reads as null; writing it throws
    // fw::Error carrying "Invalid field:" plus the name. ADD_FAILURE flags a setField that returns
    // instead of throwing.
    for (const char* text : {"name", "license", "description", "releasenote", "version", "url", "nothing"}) {
        EXPECT_TRUE(ParcelryInfo::getField(text).is_null()) << text;
        try {
            ParcelryInfo::setField(text, "x");
            ADD_FAILURE() << text;
        } catch (const fw::Error& e) {
            EXPECT_EQ(e.text(), std::string("Invalid field:") + text);
        }
    }
    ParcelryInfo::staticInit();  // builds the collections afresh
    // The two default contributors are back after the one-element array written above.
    EXPECT_EQ(ParcelryInfo::contributors.size(), 2u);
}
