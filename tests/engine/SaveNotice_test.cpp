// The line at the foot of the window while saves fail.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/Statics.hpp"
#include "engine/storage/SaveNotice.hpp"
#include "platform/Lib.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/storage/StoreWriter.hpp"
#include "support/NullBackend.hpp"

using cg::SaveNotice;
using fw::StoreWriter;

// SaveNotice::text puts "Not saved: " before the reason and ends it with a single full stop. In
// the cases the leading capital is lowered in "No" and "There" but kept in "EIO". No reason gives
// empty text, and an empty reason gives a general sentence.
TEST(SaveNoticeText, SaysNotSavedAndWhy) {
    const struct {
        std::optional<std::string> reason;
        std::string line;
    } cases[] = {
        {std::nullopt, ""},
        {"No space left on device", "Not saved: no space left on device."},
        {"There is not enough space on the disk (112)", "Not saved: there is not enough space on the disk (112)."},
        {"the save folder is read-only", "Not saved: the save folder is read-only."},
        {"EIO: done.", "Not saved: EIO: done."},
        {"", "Not saved: the save could not be written."},
    };
    for (const auto& c : cases) EXPECT_EQ(SaveNotice::text(c.reason), c.line) << c.reason.value_or("(none)");
}

TEST(SaveNoticeLine, ShowsAboveEverythingWhileSavesFailAndGoesOnceOneIsKept) {
    cg::initStatics();
    fw::setBackend(std::make_unique<testsupport::NullBackend>());
    fw::Lib::createWindow([] {}, 320, 568, 60, 0x333333, 152, "Numbrook");
    const auto root = fw::Lib::current();
    auto top = [&] { return root->getChildAt(root->get_numChildren() - 1).get(); };
    // The line reports every failing store, so once this key saves, the line falls back to
    // whatever text those other stores give.
    const std::optional<std::string> before = StoreWriter::unsaved();  // other stores of this process

    const std::string key = "save-notice-test";
    StoreWriter::record(key, false, "No space left on device");
    SaveNotice::update();
    EXPECT_EQ(SaveNotice::shown(), "Not saved: no space left on device.");
    ASSERT_GT(root->get_numChildren(), 0);
    const fw::DisplayObject* line = top();
    // Something the program adds later goes under it.
    root->addChild(std::make_shared<fw::Sprite>());
    // update raises the line back to the top after a later child was added.
    SaveNotice::update();
    EXPECT_EQ(top(), line);

    StoreWriter::record(key, true);
    SaveNotice::update();
    EXPECT_EQ(SaveNotice::shown(), SaveNotice::text(before));
    // Only when no other store is failing does the line leave the top and go blank.
    if (!before) {
        EXPECT_NE(top(), line);
        EXPECT_EQ(SaveNotice::shown(), "");
    }
    // Shutting down and initialising again keep this window and its statics out of later tests.
    fw::Lib::shutdown();
    cg::initStatics();
}
