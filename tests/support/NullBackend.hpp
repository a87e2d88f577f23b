#pragma once
// A backend with no window, no input and a clock stuck at 0, for tests that only need
// Lib::create to run its set-up.
#include <vector>

#include "platform/Backend.hpp"

namespace testsupport {

class NullBackend : public fw::Backend {
public:
    void openWindow(const fw::WindowConfig&) override {}
    double clockMs() override { return 0; }
    void pollEvents(std::vector<fw::InputRecord>&) override {}
    void render(fw::Stage&) override {}
    void waitUntil(double) override {}
};

} // namespace testsupport
