#pragma once
// A backend without a display, for tests: a virtual clock the test advances, input records the
// test feeds in, and frames rendered offscreen by the portable rasteriser into a BitmapData.
#include <deque>
#include <memory>
#include <string>

#include "platform/Backend.hpp"

namespace fw {

class BitmapData;

class HeadlessBackend : public Backend {
public:
    // What the backend does on its own.
    struct Options {
        // Rasterise each rendered frame into frame(). Off makes render() only count frames.
        bool renderFrames = true;
        // waitUntil moves the virtual clock forward to the deadline (so each Lib frame takes one
        // frame period of virtual time). Off leaves time to advance() alone.
        bool advanceOnWait = true;
        // Reported through supportsTouch().
        bool touch = false;
    };

    HeadlessBackend();  // with the default Options
    explicit HeadlessBackend(Options options);
    ~HeadlessBackend() override;

    void openWindow(const WindowConfig& config) override;
    double clockMs() override { return _now; }
    void pollEvents(std::vector<InputRecord>& out) override;
    // Renders the stage into frame() (stage size, stage colour behind everything).
    void render(Stage& stage) override;
    void waitUntil(double ms) override;
    void closeWindow() override { _open = false; }
    bool supportsTouch() const override { return _options.touch; }  // Options::touch
    void setFullScreen(bool fullScreen) override { _fullScreen = fullScreen; }
    void setQuality(const std::string& quality) override { _quality = quality; }
    // Silent: tests never open a sound card.
    std::unique_ptr<AudioDevice> openAudioDevice(std::string* error) override;

    // Moves the virtual clock forward by ms (negative values are ignored).
    void advance(double ms);
    // Queues a record; the next pollEvents hands it to the Lib. Coordinates are stage pixels.
    void feed(const InputRecord& record);
    // Shorthands for the pointer: press, move and release of a button (0 left, 1 middle, 2 right).
    void mouseDown(double x, double y, int button = 0);
    void mouseMove(double x, double y);  // (see mouseDown)
    void mouseUp(double x, double y, int button = 0);  // (see mouseDown)
    // Shorthands for a finger: touch point `id`; a primary touch also drives the pointer.
    void touchBegin(double x, double y, int id = 0, bool primary = true);
    void touchMove(double x, double y, int id = 0, bool primary = true);  // (see touchBegin)
    void touchEnd(double x, double y, int id = 0, bool primary = true);  // (see touchBegin)
    // Shorthands for the keyboard: a key by its code (cg::Key's values), or by the character it
    // types. The record carries the char code the SDL backend reports for that key, so the engine
    // reads it as that key: a record with char code 0 may be taken for another key (see
    // cg::Input::keyCode). `shift` sets the modifier and the shifted character.
    void keyDown(int keyCode, bool shift = false);
    void keyUp(int keyCode, bool shift = false);  // (see keyDown)
    // Down then up, both handed over at the next frame.
    void keyPress(int keyCode, bool shift = false);
    // By character: 'd' is D, 'D' is Shift+D, '!' is Shift+1, '\n' is ENTER. A character that no
    // key types throws fw::Error.
    void keyDown(char c);
    void keyUp(char c);  // (see keyDown(char))
    void keyPress(char c);  // (see keyDown(char))
    // keyPress for each character in turn; a text with a character no key types feeds nothing.
    void typeText(const std::string& text);
    // The char code the SDL backend reports for the key, with or without Shift (Caps Lock off);
    // 0 for keys that type nothing (arrows, F-keys, modifiers).
    static int charCodeOf(int keyCode, bool shift);
    // The window going to the background and coming back, as a window manager reports it: the
    // stage dispatches "deactivate" and "activate" (the engine's and the scene's focus hooks).
    void loseFocus();
    void gainFocus();  // (see loseFocus)
    // Asks the Lib to close the window, as a user closing it would.
    void requestQuit();

    // The last rendered frame, or null before the first render (or with renderFrames off).
    // Shared: the next render replaces it with a new bitmap, so a held frame stays unchanged.
    std::shared_ptr<BitmapData> frame() const { return _frame; }
    // Writes frame() as PNG. Returns false with the reason in *error when there is no frame or
    // the file cannot be written.
    bool saveFrame(const std::string& path, std::string* error = nullptr) const;

    const WindowConfig& config() const { return _config; }  // what openWindow was given
    bool windowOpen() const { return _open; }  // between openWindow and closeWindow
    int framesRendered() const { return _frames; }  // render calls so far
    bool fullScreen() const { return _fullScreen; }  // the last setFullScreen
    const std::string& quality() const { return _quality; }  // the last setQuality ("HIGH" before)

private:
    Options _options;
    WindowConfig _config;
    double _now = 0;
    bool _open = false;
    bool _fullScreen = false;
    std::string _quality = "HIGH";
    int _frames = 0;
    std::deque<InputRecord> _pending;
    std::shared_ptr<BitmapData> _frame;
};

} // namespace fw
