#pragma once
// The first scene: loads the saved palette, fades the logo in once its texture is made (a band a
// frame), starts the game-centre sign-in,
// loads the art in the background and, once more than 2.5 seconds of game time have passed and
// the art is ready, switches to the main scene. While the logo shows it builds that scene ahead,
// a part a frame; art that arrives after the 2.5 seconds also waits for the parts left, built a
// few a frame.
#include <cstddef>
#include <memory>

#include "engine/Scene.hpp"
#include "platform/events/EventDispatcher.hpp"

namespace cg {
class Image;
class VarTween;
}
namespace fw {
class BitmapData;
class Event;
class Font;
}

namespace nb {

class MainScene;

class SplashScene : public cg::Scene {
public:
    SplashScene();

    void update() override;
    void begin() override;
    void end() override;

    virtual void connectToGameCenter();
    virtual void onGC_authSuccess(fw::Event& e);
    virtual void onGC_authFailure(fw::Event& e);

    std::shared_ptr<cg::Image> splash;
    std::shared_ptr<cg::VarTween> splashFadeTween;
    // Seconds of game time since the first update.
    double timer = 0;
    // Every image of the screen's scale has been loaded.
    bool artReady() const { return *_artReady; }
    // The main scene's texts and entities are ready for it to begin.
    bool mainPrepared() const;

private:
    // One step of readying the main scene's texts: the font's face first, then the glyphs of one
    // text a frame.
    void prepareTextStep();
    bool textsReady() const;
    // The next step of readying the main scene: its texts' glyphs, then its parts.
    void prepareMainStep();

    fw::ListenerId _authSuccess = 0;
    fw::ListenerId _authFailure = 0;
    std::shared_ptr<bool> _artReady = std::make_shared<bool>(false);
    // The logo, until its texture is whole and its fade starts.
    std::shared_ptr<fw::BitmapData> _logo;
    std::shared_ptr<fw::Font> _font;
    size_t _textStep = 0;
    // The main scene, built ahead a part a frame; it begins at the switch.
    std::shared_ptr<MainScene> _main;
};

} // namespace nb
