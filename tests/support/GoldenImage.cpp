#include "GoldenImage.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace testsupport {

namespace {

std::string sourceDir() {
    if (const char* env = std::getenv("NUMBROOK_SOURCE_DIR"); env != nullptr && *env != '\0') return env;
    return NUMBROOK_SOURCE_DIR;
}

int channelDiff(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

} // namespace

std::string goldenPath(const std::string& relPath) {
    return (std::filesystem::path(sourceDir()) / "tests" / "golden" / relPath).string();
}

::testing::AssertionResult matchesGolden(const fw::BitmapData& actual, const std::string& relPath, int tolerance) {
    const std::string golden = goldenPath(relPath);
    if (const char* update = std::getenv("NUMBROOK_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        std::string error;
        if (!actual.savePng(golden, &error)) return ::testing::AssertionFailure() << "could not update golden: " << error;
        return ::testing::AssertionSuccess() << "golden updated: " << golden;
    }

    std::ostringstream why;
    fw::BitmapDataResult expected = fw::BitmapData::fromPngFile(golden);
    int w = actual.get_width(), h = actual.get_height();
    std::shared_ptr<fw::BitmapData> diff;
    size_t bad = 0;
    int worst = 0;
    if (!expected) {
        why << "golden image unreadable: " << expected.error;
    } else if (expected.bitmapData->get_width() != w || expected.bitmapData->get_height() != h) {
        why << "size " << w << " x " << h << " differs from golden " << expected.bitmapData->get_width() << " x "
            << expected.bitmapData->get_height();
    } else {
        diff = std::make_shared<fw::BitmapData>(std::max(w, 1), std::max(h, 1), false, 0xFF000000u);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t a = actual.getPixel32(x, y), e = expected.bitmapData->getPixel32(x, y);
                int d = channelDiff(a, e);
                worst = std::max(worst, d);
                if (d > tolerance) {
                    ++bad;
                    diff->setPixel32(x, y, 0xFFFF0000u);
                } else {
                    uint32_t grey = ((((a >> 16) & 0xFF) + ((a >> 8) & 0xFF) + (a & 0xFF)) / 3) / 4;
                    diff->setPixel32(x, y, 0xFF000000u | (grey << 16) | (grey << 8) | grey);
                }
            }
        }
        if (bad == 0) return ::testing::AssertionSuccess();
        why << bad << " pixels differ by more than " << tolerance << " (worst " << worst << ")";
    }

    std::filesystem::path outDir = std::filesystem::current_path() / "golden-output";
    std::filesystem::path base = outDir / relPath;
    std::error_code ec;
    std::filesystem::create_directories(base.parent_path(), ec);
    std::string actualPath = base.string() + ".actual.png";
    std::string error;
    if (actual.savePng(actualPath, &error)) why << "; actual: " << actualPath;
    else why << "; actual not saved: " << error;
    if (diff) {
        std::string diffPath = base.string() + ".diff.png";
        if (diff->savePng(diffPath, &error)) why << "; diff: " << diffPath;
    }
    return ::testing::AssertionFailure() << relPath << ": " << why.str();
}

} // namespace testsupport
