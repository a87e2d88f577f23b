#pragma once
// The application object: one per process, a framework sprite on the display root. It fills CGR,
// finishes start-up when it reaches the stage, drives the frame loop (one step per frame, or
// fixed-length steps on a 4 ms timer), owns the scene stack and switches scenes only at the start
// of an update (or on stage), and keeps the timing statistics.
//
// Two-phase construction: construct it with std::make_shared, then add it to fw::Lib::current()
// (or call Engine::start). Adding it runs onStage, which calls the virtual init hook, so a
// subclass's init runs then and not from the constructor.
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Fwd.hpp"
#include "engine/RenderMode.hpp"
#include "platform/display/Sprite.hpp"

namespace fw {
class Timer;
}

namespace cg {

class Engine : public fw::Sprite {
public:
    // width/height: logical size in game pixels (0 takes the stage size); frameRate: requested
    // frames per second; fixed: fixed time step; renderMode: HARDWARE when none is given.
    explicit Engine(int width = 0, int height = 0, double frameRate = 60, bool fixed = false,
                    std::optional<RenderMode> renderMode = std::nullopt);
    ~Engine() override;

    // Adds the engine to the display root, which runs onStage and init when the root is on the
    // stage. Returns the engine.
    static std::shared_ptr<Engine> start(std::shared_ptr<Engine> engine);

    // While true, ticks skip update and render; input and the console still run every step.
    bool paused = false;
    // Upper bound of one variable step, in seconds, before the time scale.
    double maxElapsed = 0.0333;
    // Fixed step: a backlog beyond maxFrameSkip + 1 steps is dropped.
    int maxFrameSkip = 5;
    // Fixed step: timer period in milliseconds.
    int tickRate = 4;

    // Called once, when the engine reaches the stage: choose the first scene here.
    virtual void init() {}
    // The window came to the foreground; runs before the current scene's focusGained.
    virtual void focusGained() {}
    // The window went to the background; runs before the current scene's focusLost. The engine
    // does not pause by itself: set `paused` here to stop the game while it is away.
    virtual void focusLost() {}

    // One logic step: list changes, a pending scene switch, the engine tweener, the scene's tweens
    // and update, removals queued during it, the screen shake.
    virtual void update();
    // One frame: pending resize, buffer cycle (BUFFER mode), the scene, frame statistics.
    virtual void render();
    // Sets the stage up for the engine (frame rate, alignment, scale mode) and listens to its
    // resize, activate and deactivate events. Called by onStage.
    virtual void setStageProperties();
    // Adapts the screen scale to the stage size. A stage size of 0 or less is ignored.
    virtual void resize();
    // The engine reached the stage: finishes start-up, calls init, then starts the frame loop.
    virtual void onStage(fw::Event& e);
    // A variable step: one update (unless paused) and one render per frame, with CGR::elapsed the
    // time since the last frame (at most maxElapsed), times CGR::rate.
    virtual void onEnterFrame(fw::Event& e);
    // A fixed step: runs as many whole steps as the clock has gathered (at most maxFrameSkip + 1),
    // then one render.
    virtual void onTimer();
    // Performs a pending scene switch now, if the top of the stack is not the current scene.
    virtual void checkScene();

    // Queues a switch to the scene (at the next update). A null scene throws
    // "Engine.pushScene: the scene must not be null".
    virtual void pushScene(const ScenePtr& scene);
    // Removes and returns the top of the stack; null when the stack is empty.
    virtual ScenePtr popScene();
    // The current scene (never null), not a pending one.
    virtual ScenePtr get_scene() const;
    // Replaces the top of the stack with the scene unless it is already current. A null scene
    // throws "Engine.scene: the scene must not be null".
    virtual ScenePtr set_scene(const ScenePtr& scene);

    // The stage's rotation query: true (and the logical size swapped) when CGR::orientations holds
    // the orientation.
    virtual bool rotateInterface(int orientation);

    // The scene stack, top first (a copy).
    std::vector<ScenePtr> get_scenes() const;
    // Fixed step: milliseconds gathered toward the next step.
    double get_delta() const { return _delta; }
    // The length of one step in milliseconds (1000 / frame rate).
    double get_rate() const { return _rate; }
    // Fixed step: the most milliseconds kept for later steps; a longer backlog is dropped.
    double get_skip() const { return _skip; }
    // Durations of the last (at most 10) frames in milliseconds, oldest first.
    const std::vector<int>& get_frameList() const { return _frameList; }
    // Fixed step: the timer that drives the steps; null in variable-step mode.
    const std::shared_ptr<fw::Timer>& get_timer() const { return _timer; }

    // Seam to the debug console.
    struct Hooks {
        // Its per-step update, called only while CGR::consoleEnabled().
        std::function<void()> consoleUpdate;
    };
    // Set by the console when it is made; empty without one.
    static Hooks hooks;

protected:
    // The clock in milliseconds (fw::Lib::getTimer).
    virtual double clock() const;

private:
    void step();
    void recordFrame(double now);
    void removeStageListeners();

    ScenePtr _scene;
    std::list<ScenePtr> _scenes;  // front is the top
    double _delta = 0;
    double _time = 0;
    double _last = 0;
    std::shared_ptr<fw::Timer> _timer;
    double _rate = 0;
    double _skip = 0;
    double _updateTime = 0;
    double _renderTime = 0;
    double _gameTime = 0;
    double _systemTime = 0;
    double _frameLast = 0;
    int _frameListSum = 0;
    std::vector<int> _frameList;

    struct Listeners;
    std::unique_ptr<Listeners> _listeners;
};

} // namespace cg
