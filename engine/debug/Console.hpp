#pragma once
// The engine's optional on-screen debug overlay. A plain object (not a display object) that owns a
// tree of framework display objects and puts its root sprite straight on the stage, above
// everything the engine draws. CGR::get_console creates the one console; `enable` shows it.
//
// Running, it shows the frame rate, memory, entity count and the newest log line (set_readouts
// turns these off). The toggle key (backquote by default) pauses the engine under it: the window
// is dimmed, a button strip appears, and either the full log or the debug view is shown. In the
// debug view the developer selects entities with a band (Ctrl toggles), drags them or pans the
// camera with Shift, selects all with A, nudges with Shift and the arrows, steps the engine one
// frame, lets it run under the overlay, and hides layers in the layer panel.
//
// Coordinates: the console's own are stage pixels. The selection band and markers use stage pixels
// relative to the screen's offset scaled by the screen; dragging and panning use logical pixels.
// Main thread only; everything runs inside the engine's tick or the framework's event dispatch.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Fwd.hpp"
#include "engine/debug/TraceCapture.hpp"
#include "platform/geom/Rectangle.hpp"
#include "platform/text/TextFormat.hpp"

namespace fw {
class Bitmap;
class DisplayObject;
class Event;
class Sprite;
class TextField;
} // namespace fw

namespace cg {

class LayerList;

class Console {
public:
    // The big layout starts at this window width.
    static constexpr int BIG_WIDTH_THRESHOLD = 420;
    // The embedded assets it draws with: its font, its logo and its buttons' pictures.
    static constexpr const char* FONT_ID = "font/cinder_pixel.ttf";
    static constexpr const char* LOGO_ID = "graphics/debug/console_logo.png";  // (see FONT_ID)
    static constexpr const char* DEBUG_ID = "graphics/debug/console_debug.png";  // (see FONT_ID)
    static constexpr const char* OUTPUT_ID = "graphics/debug/console_output.png";  // (see FONT_ID)
    static constexpr const char* PLAY_ID = "graphics/debug/console_play.png";  // (see FONT_ID)
    static constexpr const char* PAUSE_ID = "graphics/debug/console_pause.png";  // (see FONT_ID)
    static constexpr const char* STEP_ID = "graphics/debug/console_step.png";  // (see FONT_ID)

    // Builds the display objects (nothing on the stage yet) and names the arrow keys "_ARROWS".
    Console();
    virtual ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Wires CGR's console factory and forwarders and the engine's per-step hook to this class.
    // Called by the engine's static initialisation.
    static void installHooks();

    // Key code whose press flips the paused mode; set by enable.
    int toggleKey = 0;
    // Whether the entity overlay also draws each entity's collision mask.
    bool debugDraw = true;

    // Every log line, oldest first; never trimmed.
    std::vector<std::string> LOG;
    // Entity count per layer of the last fetch; earlier layers stay with 0.
    std::map<int32_t, int32_t> LAYER_LIST;
    // The current scene's entities as last fetched, those on camera on a shown layer, the selection.
    std::vector<EntityPtr> ENTITY_LIST;
    std::vector<EntityPtr> SCREEN_LIST;  // (see ENTITY_LIST)
    std::vector<EntityPtr> SELECT_LIST;  // (see ENTITY_LIST)
    // Property names shown for a single selected entity.
    std::vector<std::string> WATCH_LIST{"x", "y"};

    // Makes the panels' display objects (the constructor calls it).
    virtual void init();
    // The trace hook installed by enable(TraceCapture::Yes): "Class(line): message".
    virtual void traceLog(const std::string& value, const std::string& file, int line);
    // Appends the values, blank-separated, as one line per "\n"-separated piece.
    virtual void log(const std::vector<nlohmann::ordered_json>& data);
    // Appends property names to the watch list.
    virtual void watch(const std::vector<nlohmann::ordered_json>& names);
    virtual void show();  // puts the overlay on the stage
    virtual void hide();  // takes it off
    // Stores the toggle key and, the first time (and once a stage exists), loads the images, lays
    // the panels out, puts the overlay on the stage and starts running.
    virtual void enable(TraceCapture trace = TraceCapture::No, int toggleKey = 192);
    // Rebuilds the backdrop for the window's size and refreshes the log panel.
    virtual void onResize(fw::Event* event);
    // Whether the overlay is drawn (it stays on the stage either way).
    virtual bool get_visible() const;
    virtual bool set_visible(bool value);
    // Sets debugDraw and redraws the entity overlay.
    virtual bool set_debugDraw(bool value);
    // The per-step dispatcher, run by the engine's tick after its update. Without handleInput it
    // only refreshes the panels and read-outs: the step's keys and clicks are the tick's to handle,
    // once (a layer panel row that refreshes the console during the step passes false).
    virtual void update(bool handleInput = true);
    // The console's pause: pauses the engine (Engine::paused) and shows the panels. Ignored
    // (false) before enable.
    virtual bool get_paused() const { return _paused; }
    virtual bool set_paused(bool value);
    // The debug view (entities, layers, camera) instead of the log. Ignored (false) before enable.
    virtual bool get_debug() const { return _debug; }
    virtual bool set_debug(bool value);
    // Whether the read-outs show while the game runs: the strip along the top (frame rate,
    // memory, entity count) and the newest log line along the bottom. Off, the running game is
    // left uncovered; the toggle key still pauses it, and paused the console shows everything.
    virtual bool get_readouts() const { return _readouts; }
    virtual bool set_readouts(bool value);
    // One engine update and render, whatever the pause flag.
    virtual void stepFrame();
    // Dragging the selected entities with the mouse: starts at the pointer, then follows it (each
    // step) until the button is released.
    virtual void startDragging();
    virtual void updateDragging();
    // Moves the selected entities by whole pixels.
    virtual void moveSelected(int32_t dx, int32_t dy);
    // Panning the camera with the mouse: starts at the pointer, then follows it until release.
    virtual void startPanning();
    virtual void updatePanning();
    // Moves the camera by whole pixels.
    virtual void panCamera(int32_t dx, int32_t dy);
    // Puts the camera at (x, y).
    virtual void setCamera(int32_t x, int32_t y);
    // The selection rectangle: starts at the pointer, then follows it until release.
    virtual void startSelection();
    virtual void updateSelection();
    // Normalises rect in place, then selects the on-screen entities whose markers it meets.
    virtual void selectEntities(fw::Rectangle& rect);
    // Selects every entity on screen, or none when all of them already are.
    virtual void selectAll();
    // Scrolling the log by its bar: starts when the pointer is on the bar, then follows it.
    virtual void startScrolling();
    virtual void updateScrolling();
    // The arrow keys pressed this step move the selection a pixel.
    virtual void updateKeyMoving();
    // The arrow keys held pan the camera a pixel a step.
    virtual void updateKeyPanning();
    // Refreshes the lists (from the current scene with fetch) and the layer counts.
    virtual void updateEntityLists(bool fetch = true);
    // Draws the markers of the entities on screen, and the selection.
    virtual void renderEntities();
    // Redraws the log panel.
    virtual void updateLog();
    // Refreshes the frame rate, timings and memory read-out.
    virtual void updateFPSRead();
    // Refreshes the debug panel's camera, pointer and selection read-out.
    virtual void updateDebugRead();
    // Refreshes the entity count read-out.
    virtual void updateEntityCount();
    // Places and shows the button strip; with handleInput, a press on a button acts.
    virtual void updateButtons(bool handleInput = true);
    // Sets the one shared format's size, colour and alignment ("left", "right", "center",
    // "justify"; an empty text means "left"; any other text keeps the alignment) and returns it.
    // Text fields copy it when it is assigned.
    virtual const fw::TextFormat& format(int size = 16, uint32_t color = 0xFFFFFF,
                                         const std::string& align = "left");
    // The window's size in stage pixels.
    virtual int get_width() const;
    virtual int get_height() const;

    // The standard textual form of a value: text as is, whole numbers without a decimal point,
    // other numbers with 15 significant digits, null as "null".
    static std::string textOf(const nlohmann::ordered_json& value);
    static std::string numberText(double value);  // textOf for a number

    // Read-only views for tests and tools.
    bool get_enabled() const { return _enabled; }
    bool isOnStage() const { return _visible; }  // show put it on the stage
    bool get_selecting() const { return _selecting; }  // a selection rectangle is being drawn
    bool get_dragging() const { return _dragging; }  // the selection is being dragged
    bool get_panning() const { return _panning; }  // the camera is being panned
    bool get_scrolling() const { return _scrolling; }  // the log is being scrolled
    // The log's scroll position, 0 (oldest lines) .. 1 (newest).
    double get_logScroll() const { return _logScroll; }
    void set_logScroll(double v) { _logScroll = v; }
    int get_logLines() const { return _logLines; }  // the lines the log panel shows
    int get_logHeight() const { return _logHeight; }  // the log panel's height in pixels
    const fw::Rectangle& get_logBar() const { return _logBar; }  // the scroll bar, in the panel
    const fw::Rectangle& get_logBarGlobal() const { return _logBarGlobal; }  // the scroll bar, on the stage
    const fw::Rectangle& get_entRect() const { return _entRect; }  // the selection or drag rectangle
    const std::shared_ptr<fw::Sprite>& get_sprite() const { return _sprite; }  // the whole overlay
    const std::shared_ptr<LayerList>& get_layerList() const { return _layerList; }  // the layer panel

    // The display objects, named as the panels they make.
    std::shared_ptr<fw::Sprite> _sprite;
    fw::TextFormat _format;                      // the shared text format (see format)
    std::shared_ptr<fw::Bitmap> _back;           // the dimmed backdrop while paused
    std::shared_ptr<fw::Sprite> _fpsRead;        // the frame-rate panel
    std::shared_ptr<fw::TextField> _fpsReadText;  // its frame rate
    std::shared_ptr<fw::Sprite> _fpsInfo;        // its timings
    std::shared_ptr<fw::TextField> _fpsInfoText0, _fpsInfoText1;  // the timings' two columns
    std::shared_ptr<fw::TextField> _memReadText;  // the memory read-out
    std::shared_ptr<LayerList> _layerList;       // the layer panel
    std::shared_ptr<fw::Sprite> _logRead;        // the log panel
    std::shared_ptr<fw::TextField> _logReadText0, _logReadText1;  // its tab and its lines
    std::shared_ptr<fw::Sprite> _entRead;        // the entity-count panel
    std::shared_ptr<fw::TextField> _entReadText;  // its count
    std::shared_ptr<fw::Sprite> _debRead;        // the debug panel
    std::shared_ptr<fw::TextField> _debReadText0, _debReadText1;  // its tab and its read-out
    std::shared_ptr<fw::Sprite> _butRead;        // the button strip
    std::shared_ptr<fw::Bitmap> _butDebug, _butOutput, _butPlay, _butPause, _butStep;  // its buttons
    std::shared_ptr<fw::Bitmap> _bmpLogo;        // the logo
    std::shared_ptr<fw::Sprite> _entScreen;      // the entity markers
    std::shared_ptr<fw::Sprite> _entSelect;      // the selection rectangle

private:
    bool isBig() const { return get_width() >= BIG_WIDTH_THRESHOLD; }
    // Whether the stage point lies on a row of the layer panel while it is shown.
    bool overLayerPanel(double stageX, double stageY) const;
    // The paused debug view's mouse and keys on the frozen scene: select, drag, pan, nudge.
    void handleSceneInput();
    // Draws the tab shape shared by the log and debug panels.
    static void drawTab(fw::Sprite& panel, double w0);
    // Shows or hides the running read-outs as the mode and get_readouts() say.
    void showReadouts();
    void redrawWorld();

    bool _enabled = false;
    bool _visible = false;
    bool _paused = false;
    bool _debug = false;
    bool _readouts = true;
    bool _scrolling = false;
    bool _selecting = false;
    bool _dragging = false;
    bool _panning = false;
    int _logHeight = 0;
    fw::Rectangle _logBar;
    fw::Rectangle _logBarGlobal;
    double _logScroll = 0;
    fw::Rectangle _entRect;
    int _logLines = 33;
    // The stage holding the resize listener; weak, the framework may end first.
    std::weak_ptr<fw::DisplayObject> _stage;
    uint64_t _resizeListener = 0;
    // Expires with the console, so the trace hook it installed can tell.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace cg
