// Feeds arbitrary bytes to the font loader, then asks the fonts it accepts for metrics, glyphs
// and kerning at a few sizes. Refusals are fw::Error; anything else escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/Error.hpp"
#include "platform/text/Font.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<fw::Font> font;
    try {
        font = fw::Font::registerFont("fuzz", std::vector<uint8_t>(data, data + size));
    } catch (const fw::Error&) {
        return 0;
    }
    for (int pixelSize : {1, 12, 97}) {
        fw::FontMetrics m = font->metrics(pixelSize);
        (void)m;
        for (uint32_t code : {uint32_t('A'), uint32_t('g'), uint32_t(0x20AC), uint32_t(0x10FFFF), uint32_t(0)}) {
            const fw::Glyph& g = font->glyph(code, pixelSize);
            if (g.width < 0 || g.height < 0 ||
                g.coverage.size() != static_cast<size_t>(g.width) * static_cast<size_t>(g.height))
                std::abort();
        }
        (void)font->kerning('A', 'V', pixelSize);
    }
    fw::Font::reset();
    return 0;
}
