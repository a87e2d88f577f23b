/*
 * Runs the game loop once the engine is added to the stage. The constructor publishes the size,
 * frame rate, mode and the engine itself into the CGR statics. onStage configures the stage,
 * enables input and starts ticking, either once per ENTER_FRAME with a variable step or from a
 * timer that runs whole fixed steps. Each tick runs step, then render, and stores the millisecond
 * cost of each phase in CGR. The front of `_scenes` is the requested scene, and checkScene
 * switches `_scene` to it only at the start of an update. render averages recent frame durations
 * into CGR::frameRate.
 */
#include "engine/Engine.hpp"

#include <algorithm>
#include <limits>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/Tweener.hpp"
#include "engine/graphics/Draw.hpp"
#include "engine/input/Input.hpp"
#include "engine/storage/SaveNotice.hpp"
#include "platform/Assets.hpp"
#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/Num.hpp"
#include "platform/FrameLog.hpp"
#include "platform/Timer.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/Event.hpp"
#include "platform/events/TimerEvent.hpp"
#include "services/gamecenter/GameCenter.hpp"

namespace cg {

Engine::Hooks Engine::hooks;

namespace {
// How many recent frame durations recordFrame averages into CGR::frameRate.
constexpr size_t FRAME_WINDOW = 10;
}

// Registrations kept so the engine can let go of the stage and its own events.
struct Engine::Listeners {
    // Ids returned by addEventListener, kept so each registration can be removed later.
    fw::ListenerId addedToStage = 0;
    fw::ListenerId enterFrame = 0;
    fw::ListenerId timer = 0;
    // Weak: the stage may go first when the framework shuts down.
    std::weak_ptr<fw::DisplayObject> stage;
    fw::ListenerId stageResize = 0;
    fw::ListenerId activate = 0;
    fw::ListenerId deactivate = 0;
};

// The CGR statics are written here, before the stage exists, so that onStage and resize can use
// them. The generator is seeded only while randomSeed is 0, so a seed set earlier still replays.
Engine::Engine(int width, int height, double frameRate, bool fixed,
               std::optional<RenderMode> renderMode)
    : _scene(std::make_shared<Scene>()), _listeners(std::make_unique<Listeners>()) {
    CGR::bounds = fw::Rectangle(0, 0, width, height);
    CGR::assignedFrameRate = frameRate;
    CGR::fixed = fixed;
    CGR::engine = this;
    CGR::width = width;
    CGR::height = height;
    CGR::renderMode = renderMode.value_or(RenderMode::HARDWARE);
    if (CGR::screen) CGR::screen->init();
    else CGR::screen = std::make_shared<Screen>();
    if (CGR::randomSeed == 0) CGR::randomizeSeed();
    CGR::entity = std::make_shared<Entity>();
    CGR::_time = clock();

    paused = false;
    // Caps a variable step at 0.0333 s. With maxFrameSkip 5, fixed mode runs at most 6 steps per
    // timer tick.
    maxElapsed = 0.0333;
    maxFrameSkip = 5;
    tickRate = 4;

    // Nothing else is set up until the engine reaches the stage; onStage removes this listener.
    _listeners->addedToStage =
        addEventListener(fw::Event::ADDED_TO_STAGE, [this](fw::Event& e) { onStage(e); });
}

Engine::~Engine() {
    removeStageListeners();
    if (_timer) _timer->stop();
    // Clears the CGR back pointers only if they still point at this engine.
    if (CGR::engine == this) {
        CGR::engine = nullptr;
        CGR::stage = nullptr;
    }
}

std::shared_ptr<Engine> Engine::start(std::shared_ptr<Engine> engine) {
    // Adding the engine to the root display object is what fires ADDED_TO_STAGE and so onStage.
    fw::Lib::current()->addChild(engine);
    return engine;
}

// Milliseconds, as a double; callers divide by 1000 for seconds.
double Engine::clock() const { return static_cast<double>(fw::Lib::getTimer()); }

void Engine::removeStageListeners() {
    // Resetting the weak pointer first makes a second call do nothing.
    auto held = _listeners->stage.lock();
    _listeners->stage.reset();
    auto* stage = dynamic_cast<fw::Stage*>(held.get());
    if (!stage) return;
    stage->removeEventListener(_listeners->stageResize);
    stage->removeEventListener(_listeners->activate);
    stage->removeEventListener(_listeners->deactivate);
    // The stage's callback captures `this`, so it is dropped together with the listeners.
    stage->shouldRotateInterface = nullptr;
}

// Order matters: setStageProperties calls resize, which needs the screen, and checkScene adopts a
// scene pushed before start so that init sees it.
void Engine::onStage(fw::Event&) {
    removeEventListener(fw::Event::ADDED_TO_STAGE, _listeners->addedToStage);
    CGR::stage = get_stage();
    if (CGR::screen) CGR::screen->onStageReady();
    setStageProperties();
    Input::enable();
    checkScene();
    Draw::init();
    init();
    // Milliseconds per step; at 60 fps this is 16.67.
    _rate = 1000.0 / CGR::assignedFrameRate;
    _last = clock();
    if (CGR::fixed) {
        // At 60 fps with maxFrameSkip 5, the backlog is capped at 100 ms, which is 6 steps.
        _skip = _rate * (maxFrameSkip + 1);
        _timer = std::make_shared<fw::Timer>(tickRate);
        _listeners->timer =
            _timer->addEventListener(fw::TimerEvent::TIMER, [this](fw::Event&) { onTimer(); });
        _timer->start();
    } else {
        _listeners->enterFrame = addEventListener(fw::Event::ENTER_FRAME,
                                                  [this](fw::Event& e) { onEnterFrame(e); });
    }
}

void Engine::setStageProperties() {
    auto* stage = CGR::stage;
    if (!stage) return;
    stage->set_frameRate(CGR::assignedFrameRate);
    stage->set_align("TOP_LEFT");
    stage->set_quality("HIGH");
    stage->set_scaleMode("NO_SCALE");
    stage->set_displayState("NORMAL");
    CGR::windowWidth = stage->get_stageWidth();
    CGR::windowHeight = stage->get_stageHeight();
    resize();

    // Drops the registrations of any earlier call, so listeners are never doubled.
    removeStageListeners();
    _listeners->stage = stage->weak_from_this();
    _listeners->stageResize = stage->addEventListener(fw::Event::RESIZE, [this](fw::Event&) { resize(); });
    _listeners->activate = stage->addEventListener(fw::Event::ACTIVATE, [this](fw::Event&) {
        CGR::focused = true;
        focusGained();
        // The copy keeps the scene alive while its handler runs.
        auto scene = _scene;
        scene->focusGained();
    });
    _listeners->deactivate = stage->addEventListener(fw::Event::DEACTIVATE, [this](fw::Event&) {
        CGR::focused = false;
        focusLost();
        auto scene = _scene;
        scene->focusLost();
    });
    stage->shouldRotateInterface = [this](int orientation) { return rotateInterface(orientation); };
}

// A logical size of 0 takes the stage size. The scale is stage over logical, so a 1280 px stage
// showing 640 gives 2.
void Engine::resize() {
    auto* stage = CGR::stage;
    if (!stage) return;
    int sw = stage->get_stageWidth();
    int sh = stage->get_stageHeight();
    // A window minimised to nothing would give a zero or infinite scale; keep the old one.
    if (sw <= 0 || sh <= 0) return;
    if (CGR::width == 0) CGR::width = sw;
    if (CGR::height == 0) CGR::height = sh;
    CGR::windowWidth = sw;
    CGR::windowHeight = sh;
    CGR::screen->set_scaleX(static_cast<double>(sw) / CGR::width);
    CGR::screen->set_scaleY(static_cast<double>(sh) / CGR::height);
    CGR::resize(sw, sh);
    // Images loaded from now on are made ready for the size the screen shows them at.
    fw::Assets::set_imageScale(std::max(CGR::screen->fullScaleX, CGR::screen->fullScaleY));
}

// Only orientations listed in CGR::orientations are accepted. A 640x960 game becomes 960x640 and
// resize recomputes the scale.
bool Engine::rotateInterface(int orientation) {
    const auto& list = CGR::orientations;
    if (std::find(list.begin(), list.end(), orientation) == list.end()) return false;
    std::swap(CGR::width, CGR::height);
    resize();
    return true;
}

void Engine::step() {
    // The game-centre's answers arrive here, on the main thread, paused or not.
    cg::GameCenter::update();
    if (!paused) update();
    if (CGR::consoleEnabled() && hooks.consoleUpdate) hooks.consoleUpdate();
    Input::update();
    SaveNotice::update();
}

// The gap is converted to seconds, capped, then scaled. For example, a 50 ms gap gives 0.05,
// capped to 0.0333, and times a rate of 0.5 gives 0.01665. The system time is measured from the
// end of the previous tick.
void Engine::onEnterFrame(fw::Event&) {
    _time = _gameTime = clock();
    CGR::_systemTime = _time - _systemTime;
    _updateTime = _time;
    CGR::elapsed = (_time - _last) / 1000.0;
    if (CGR::elapsed > maxElapsed) CGR::elapsed = maxElapsed;
    CGR::elapsed *= CGR::rate;
    _last = _time;

    step();

    _time = _renderTime = clock();
    CGR::_updateTime = _time - _updateTime;
    // While paused, render is skipped, but the frame mark moves so the paused time is not counted
    // as one long frame.
    if (paused) _frameLast = _time;
    else render();
    _time = _systemTime = clock();
    CGR::_renderTime = _time - _renderTime;
    CGR::_gameTime = _time - _gameTime;
}

// Time accumulates in `_delta` until a whole step fits. A delta of 40 at 16.67 ms runs 2 steps and
// keeps 6.67 for the next tick. Each step gets the same elapsed value.
void Engine::onTimer() {
    _time = clock();
    _delta += _time - _last;
    _last = _time;
    if (_delta < _rate) return;

    _gameTime = _time;
    CGR::_systemTime = _time - _systemTime;
    if (_delta > _skip) _delta = _skip;
    while (_delta >= _rate) {
        CGR::elapsed = _rate * CGR::rate * 0.001;
        _updateTime = _time;
        _delta -= _rate;
        step();
        _time = clock();
        CGR::_updateTime = _time - _updateTime;
    }
    _renderTime = _time;
    if (!paused) render();
    _time = _systemTime = clock();
    CGR::_renderTime = _time - _renderTime;
    CGR::_gameTime = _time - _gameTime;
}

void Engine::update() {
    CGR::stepPreloads();
    _scene->updateLists(true);
    checkScene();
    auto& tweener = CGR::tweener;
    // Engine-wide tweens run before the scene's tweens and update.
    if (tweener && tweener->active && tweener->get_hasTween()) tweener->updateTweens();
    // Hold the scene: its update may queue a switch, which takes effect only at the next update.
    auto scene = _scene;
    if (scene->active) {
        if (scene->get_hasTween()) scene->updateTweens();
        scene->update();
    }
    scene->updateLists(false);
    if (CGR::screen) CGR::screen->update();
}

// Does nothing when no scene is requested or the requested one is already current. Otherwise the
// old scene is ended and its lists flushed. Its tweens are cleared only when autoClear is set, and
// its sprite is removed only if it is this engine's child.
void Engine::checkScene() {
    if (!_scene || _scenes.empty() || _scenes.front() == _scene) return;
    auto old = _scene;
    old->end();
    old->updateLists(true);
    if (old->autoClear && old->get_hasTween()) old->clearTweens();
    if (old->sprite && old->sprite->get_parent() == this) removeChild(old->sprite);

    _scene = _scenes.front();
    fw::FrameLog::note("scene");
    addChild(_scene->sprite);
    // CGR::camera shares the new scene's camera object.
    CGR::camera = _scene->camera;

    auto scene = _scene;
    // begin sits between two list updates, so entities it adds are listed before the first scene
    // update.
    scene->updateLists(true);
    scene->begin();
    scene->updateLists(true);
}

void Engine::pushScene(const ScenePtr& scene) {
    if (!scene) fw::throwError("Engine.pushScene: the scene must not be null");
    _scenes.push_front(scene);
}

ScenePtr Engine::popScene() {
    if (_scenes.empty()) return nullptr;
    auto top = _scenes.front();
    _scenes.pop_front();
    return top;
}

ScenePtr Engine::get_scene() const { return _scene; }

// Replaces the top of the stack instead of pushing. It returns the scene still current, because
// the switch waits for checkScene.
ScenePtr Engine::set_scene(const ScenePtr& scene) {
    if (!scene) fw::throwError("Engine.scene: the scene must not be null");
    if (scene == _scene) return _scene;
    if (!_scenes.empty()) _scenes.pop_front();
    _scenes.push_front(scene);
    return _scene;
}

std::vector<ScenePtr> Engine::get_scenes() const { return {_scenes.begin(), _scenes.end()}; }

void Engine::render() {
    auto& screen = CGR::screen;
    if (screen->needsResize) CGR::resize(CGR::windowWidth, CGR::windowHeight);
    // The first rendered frame starts its measurement here.
    if (_frameLast == 0) _frameLast = clock();
    bool buffer = CGR::renderMode == RenderMode::BUFFER;
    // In BUFFER mode the back buffer is swapped and refreshed before the scene draws, then redrawn
    // afterwards.
    if (buffer) {
        screen->swap();
        screen->refresh();
    }
    Draw::resetTarget();
    auto scene = _scene;
    if (scene->visible) scene->render();
    if (buffer) screen->redraw();
    recordFrame(clock());
}

void Engine::recordFrame(double now) {
    int d = fw::toInt(now - _frameLast);
    _frameList.push_back(d);
    _frameListSum += d;
    if (_frameList.size() > FRAME_WINDOW) {
        _frameListSum -= _frameList.front();
        _frameList.erase(_frameList.begin());
    }
    double mean = static_cast<double>(_frameListSum) / static_cast<double>(_frameList.size());
    CGR::frameRate = mean == 0 ? std::numeric_limits<double>::infinity() : 1000.0 / mean;
    _frameLast = now;
}

} // namespace cg
