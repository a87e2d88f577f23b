#pragma once
// Golden-image comparison for rendering tests.
//
// Goldens are PNGs below tests/golden/ in the source tree. A comparison passes when every channel
// of every pixel (alpha included) is within `tolerance` of the golden. On failure the actual
// image and a diff image (red where pixels differ beyond the tolerance, faded grey elsewhere) are
// written below ./golden-output/ in the test's working folder, and the message names both files.
//
// Setting NUMBROOK_UPDATE_GOLDEN=1 writes the actual image as the new golden instead of comparing
// (check it by eye before committing it).
#include <string>

#include <gtest/gtest.h>

#include "platform/display/BitmapData.hpp"

namespace testsupport {

// relPath is relative to tests/golden/, e.g. "platform/tiles_rect.png".
::testing::AssertionResult matchesGolden(const fw::BitmapData& actual, const std::string& relPath,
                                         int tolerance = 2);

// Absolute path of a golden image.
std::string goldenPath(const std::string& relPath);

} // namespace testsupport
