/*
 * Builds one emitter chosen by the kind string, a sparkle emitter sized by the screen scale or a
 * 30-pixel explosion emitter, and makes it the entity's graphic; any other kind builds none.
 * makeSparkles and explode return at once when their emitter is missing, and clear picks the
 * emitter to empty by pType.
 */
#include "game/effects/ParticleManager.hpp"

#include <vector>

#include "engine/CGR.hpp"
#include "engine/graphics/Emitter.hpp"
#include "engine/tweens/Ease.hpp"
#include "game/Main.hpp"

namespace nb {

ParticleManager::ParticleManager(const std::string& kind) : cg::Entity() {
    _class = "ParticleManager";
    pType = kind;
    sparkleWidth = Main::perScale(17, 20, 34);
    sparkleHeight = Main::perScale(16, 19, 32);
    if (kind == "sparkle") {
        sparkle = std::make_shared<cg::Emitter>(cg::ImageType::fromString(Main::graphic("sparkle.png")),
                                                sparkleWidth, sparkleHeight);
        // Every sparkle shows the single frame 0.
        sparkle->newType("sparkle", std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{0}));
        set_graphic(sparkle);
    } else if (kind == "explosion") {
        explosion = std::make_shared<cg::Emitter>(
            cg::ImageType::fromString(Main::graphic("piece_particle.png")), 30, 30);
        // A 15-frame run alternating the strip's frames 0 and 1.
        explosion->newType("explosion", std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{
                                            0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
        set_graphic(explosion);
    }
    set_layer(-1000);
}

void ParticleManager::makeSparkles(double x_, double y_, double w, double h, int count) {
    if (!sparkle) return;
    for (int i = 0; i < count; ++i) {
        // Motion, colour and alpha are set again on each pass so that every particle gets its own
        // whole-degree angle; the rectangle's origin is moved up and left by half a sparkle so
        // centres, not corners, cover it: at scale 1, x 100 becomes 91.5.
        const int angle = cg::CGR::rand(360);
        sparkle->setMotion("sparkle", angle, 200, 1, 60, 70, 0, cg::Ease::circOut, false);
        sparkle->setColor("sparkle", Main::highlightColor, Main::highlightColor);
        sparkle->setAlpha("sparkle", 1, 0, cg::Ease::quadOut);
        sparkle->emitInRectangle("sparkle", x_ - sparkleWidth / 2.0, y_ - sparkleHeight / 2.0, w, h);
    }
}

void ParticleManager::explode(double x_, double y_) {
    if (!explosion) return;
    for (int i = 0; i < 20; ++i) {
        explosion->setColor("explosion", Main::highlightColor, Main::highlightColor);
        // Unlike the sparkles, the angle here is a fractional degree from random().
        const double angle = cg::CGR::random() * 360;
        explosion->setMotion("explosion", angle, 300, 1.3, 0, 0, 0, cg::Ease::sineIn, false);
        explosion->setAlpha("explosion", 1, 0, cg::Ease::quadOut);
        explosion->emit("explosion", x_, y_);
    }
}

void ParticleManager::clear() {
    // Only the emitter that matches pType is cleared, which is the one the constructor built for
    // that kind.
    if (pType == "sparkle" && sparkle) sparkle->clear();
    else if (pType == "explosion" && explosion) explosion->clear();
}

} // namespace nb
