#pragma once
// A sprite with a timeline of one frame; the display root (Lib::current()) is one.
#include "platform/display/Sprite.hpp"

namespace fw {

class MovieClip : public Sprite {
public:
    MovieClip() = default;
    ~MovieClip() override;

    int get_currentFrame() const { return 1; }
    int get_totalFrames() const { return 1; }
    // A one-frame timeline: playing and stopping change nothing.
    void play() {}
    void stop() {}

    static const PropertyTable& staticTable();
    const PropertyTable& propertyTable() const override { return staticTable(); }
};

} // namespace fw
