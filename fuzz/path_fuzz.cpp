// Drives the vector path tessellator and the software rasteriser with arbitrary drawing commands
// and coordinates (huge, tiny, infinite, NaN) under an arbitrary matrix. No conversion may be
// undefined, and subdivision must stay bounded (a slow input is a finding too).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/display/BitmapData.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/render/PathTessellator.hpp"
#include "platform/render/Rasterizer.hpp"

namespace {

double number(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<int>(-64, 64);
    case 1: return in.ConsumeFloatingPointInRange<double>(-100, 100);
    default: {
        double d = 0;
        auto bytes = in.ConsumeBytes<uint8_t>(sizeof d);
        bytes.resize(sizeof d);
        __builtin_memcpy(&d, bytes.data(), sizeof d);
        return d;  // any double, NaN and infinities included
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fw::Graphics g;
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 10)) {
        case 0: g.beginFill(in.ConsumeIntegral<uint32_t>(), number(in)); break;
        case 1: g.endFill(); break;
        case 2: {
            double thickness = number(in);
            auto caps = static_cast<fw::CapsStyle>(in.ConsumeIntegralInRange<int>(0, 2));
            auto joints = static_cast<fw::JointStyle>(in.ConsumeIntegralInRange<int>(0, 2));
            g.lineStyle(thickness, in.ConsumeIntegral<uint32_t>(), number(in), in.ConsumeBool(),
                        fw::LineScaleMode::NORMAL, caps, joints, number(in));
            break;
        }
        case 3: { double x = number(in), y = number(in); g.moveTo(x, y); break; }
        case 4: { double x = number(in), y = number(in); g.lineTo(x, y); break; }
        case 5: { double a = number(in), b = number(in), c = number(in), d = number(in); g.curveTo(a, b, c, d); break; }
        case 6: { double a = number(in), b = number(in), c = number(in), d = number(in); g.drawRect(a, b, c, d); break; }
        case 7: {
            double a = number(in), b = number(in), c = number(in), d = number(in), e = number(in), f = number(in);
            g.drawRoundRect(a, b, c, d, e, f);
            break;
        }
        case 8: { double x = number(in), y = number(in), r = number(in); g.drawCircle(x, y, r); break; }
        case 9: { double a = number(in), b = number(in), c = number(in), d = number(in); g.drawEllipse(a, b, c, d); break; }
        default: g.clear(); break;
        }
    }
    fw::Matrix m;
    if (in.ConsumeBool()) {
        double a = number(in), b = number(in), c = number(in), d = number(in), tx = number(in), ty = number(in);
        m = fw::Matrix(a, b, c, d, tx, ty);
    }

    fw::VectorPaths paths;
    fw::buildVectorPaths(g, m, paths, in.ConsumeBool() ? 0.25 : 0.01);
    // Triangulation grows with points plus crossings, and the pieces of a stroke far wider than
    // its curve can all cross one another: about points squared over six. At 2,048 points that
    // worst case is some 670,000 triangles, about half a second in this build (over a second
    // while the buffer first grows); at 5,000 points it is several seconds.
    if (paths.points.size() > 2048) return 0;
    // Kept between inputs, as the renderer keeps its own.
    static std::vector<fw::PathPoint> triangles;
    for (const auto& item : paths.items) {
        triangles.clear();
        fw::triangulate(paths, item, triangles);
        if (triangles.size() % 3 != 0) std::abort();
    }
    fw::BitmapData target(24, 24, true, 0);
    fw::RenderState state;
    state.matrix = m;
    fw::Rasterizer::renderGraphics(target, g, state);
    return 0;
}
