/*
 * Draws a debug overlay on the stage, with read-outs, a log, button controls and an entity
 * inspector. installHooks lets CGR create the console and forward log and watch calls, and lets
 * the engine call update each step. enable must run first: it loads the button images, builds the
 * panels and adds them to the stage, then listens for resizes and, if asked, for trace output.
 * Each update lays out the panels and handles the buttons, then runs one of three modes: running
 * shows frame rate and entity count, paused shows a scrollable log, and paused debug lets the user
 * select, drag and pan over entities. The modes share the LOG, WATCH_LIST, ENTITY_LIST,
 * SCREEN_LIST, SELECT_LIST and LAYER_LIST collections and the global CGR::rect, CGR::point,
 * CGR::matrix and CGR::camera.
 */
#include "engine/debug/Console.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "engine/CGR.hpp"
#include "engine/Engine.hpp"
#include "engine/Entity.hpp"
#include "engine/Graphic.hpp"
#include "engine/Mask.hpp"
#include "engine/Scene.hpp"
#include "engine/Screen.hpp"
#include "engine/debug/LayerList.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Key.hpp"
#include "platform/Assets.hpp"
#include "platform/Json.hpp"
#include "platform/Num.hpp"
#include "platform/System.hpp"
#include "platform/Trace.hpp"
#include "platform/display/Bitmap.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"
#include "platform/events/Event.hpp"
#include "platform/geom/ColorTransform.hpp"
#include "platform/text/TextField.hpp"

namespace cg {

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t GREY = 0xAAAAAA;
constexpr double PANEL_ALPHA = 0.75;
constexpr double ENTITY_PANEL_ALPHA = 0.5;
// Side of each square button in pixels. It is also the hover box and the x step between button
// slots.
constexpr int BUTTON_SIZE = 20;
// Line heights the full log view assumes, per layout.
constexpr double BIG_LINE_HEIGHT = 16.5;
constexpr double SMALL_LINE_HEIGHT = 8.5;
// Presses above this window row belong to the read-out strip, not to the scene.
constexpr int TOP_STRIP = 20;
// Side of the square hit box around each entity's origin that band selection tests.
constexpr double MARKER_SIZE = 6;
// Text sizes of the memory read-out and the entity count in the small layout, where the panels
// leave no room for 16.
constexpr int SMALL_MEMORY_SIZE = 12;
constexpr int SMALL_COUNT_SIZE = 8;

// How far down smaller text sits so that its baseline meets that of 16-pixel text beside it.
double readoutBaselineShift(int size) { return std::round((16 - size) * 0.75); }

// A text field with the given box and position.
void place(fw::TextField& field, double width, double height, double x = 0, double y = 0) {
    field.set_width(width);
    field.set_height(height);
    field.set_x(x);
    field.set_y(y);
}

// The entity's marker position on the window (stage pixels relative to the screen), or its
// overlay position, with the camera taken through scroll factors (fx, fy).
fw::Point overlayPoint(const Entity& e, const fw::Point& camera, double fx, double fy, double sx,
                       double sy) {
    // Example: an entity at x 300, camera x 100, scroll factor 0.5 and scale 2 gives (300 - 50) *
    // 2 = 500.
    return fw::Point((e.get_x() - camera.x * fx) * sx, (e.get_y() - camera.y * fy) * sy);
}

bool contains(const std::vector<EntityPtr>& list, const Entity* e) {
    return std::any_of(list.begin(), list.end(), [e](const EntityPtr& p) { return p.get() == e; });
}

} // namespace

// ---- Hooks ----

void Console::installHooks() {
    // CGR builds its console through this factory and passes log and watch calls through the two
    // hooks.
    CGR::consoleFactory = [] { return std::make_shared<Console>(); };
    CGR::consoleLog = [](Console& c, const std::vector<nlohmann::ordered_json>& data) { c.log(data); };
    CGR::consoleWatch = [](Console& c, const std::vector<nlohmann::ordered_json>& names) { c.watch(names); };
    // The engine runs this each step; it does nothing while CGR holds no console.
    Engine::hooks.consoleUpdate = [] {
        if (auto console = CGR::_console) console->update();
    };
}

// ---- Numbers and text ----

std::string Console::numberText(double value) {
    // Whole numbers below 1e15 print without a decimal point, so 3.0 gives "3"; the bound keeps
    // the cast inside the long long range. Other values use 15 significant digits, so 0.1 prints
    // as "0.1".
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

// Strings print without JSON quotes; arrays and objects become JSON text.
std::string Console::textOf(const nlohmann::ordered_json& value) {
    if (value.is_null()) return "null";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number()) return numberText(value.get<double>());
    return fw::stringifyJson(value);
}

// ---- Creation ----

Console::Console() {
    debugDraw = true;
    init();
    // _ARROWS groups the four arrow keys into one input, which handleSceneInput tests for key
    // panning and moving.
    Input::define("_ARROWS", {Key::RIGHT, Key::LEFT, Key::DOWN, Key::UP});
}

Console::~Console() {
    // The stage is held weakly: once it is gone, there is no listener left to remove.
    if (auto stage = _stage.lock()) stage->removeEventListener(_resizeListener);
}

void Console::init() {
    _sprite = std::make_shared<fw::Sprite>();
    std::string font = LayerList::consoleFontName();
    // An empty font name leaves the face unset in the format.
    _format = fw::TextFormat(font.empty() ? std::nullopt : std::optional<std::string>(font), 8, WHITE);
    _back = std::make_shared<fw::Bitmap>();
    _fpsRead = std::make_shared<fw::Sprite>();
    _fpsReadText = std::make_shared<fw::TextField>();
    _fpsInfo = std::make_shared<fw::Sprite>();
    _fpsInfoText0 = std::make_shared<fw::TextField>();
    _fpsInfoText1 = std::make_shared<fw::TextField>();
    _memReadText = std::make_shared<fw::TextField>();
    _layerList = std::make_shared<LayerList>(250, 400);
    _logRead = std::make_shared<fw::Sprite>();
    _logReadText0 = std::make_shared<fw::TextField>();
    _logReadText1 = std::make_shared<fw::TextField>();
    _entRead = std::make_shared<fw::Sprite>();
    _entReadText = std::make_shared<fw::TextField>();
    _debRead = std::make_shared<fw::Sprite>();
    _debReadText0 = std::make_shared<fw::TextField>();
    _debReadText1 = std::make_shared<fw::TextField>();
    _butRead = std::make_shared<fw::Sprite>();
    _entScreen = std::make_shared<fw::Sprite>();
    _entSelect = std::make_shared<fw::Sprite>();
    _entRect = fw::Rectangle(0, 0, 0, 0);
}

// Changes and returns the single shared _format, so each caller must apply it before the next
// format call. An unknown align string keeps the previous alignment; an empty one resets it to
// left.
const fw::TextFormat& Console::format(int size, uint32_t color, const std::string& align) {
    _format.size = size;
    _format.color = color;
    if (align.empty()) _format.align = fw::TextFormatAlign::LEFT;
    else if (align == "left" || align == "right" || align == "center" || align == "justify")
        _format.align = align;
    return _format;
}

// The console's size follows the window, not the scene.
int Console::get_width() const { return CGR::windowWidth; }
int Console::get_height() const { return CGR::windowHeight; }

// ---- Showing ----

void Console::show() {
    if (_visible) return;
    // With no stage this only marks the console visible, without attaching it.
    if (CGR::stage) CGR::stage->addChild(_sprite);
    _visible = true;
}

void Console::hide() {
    if (!_visible) return;
    if (auto* parent = _sprite->get_parent()) parent->removeChild(_sprite);
    _visible = false;
}

// Reads the sprite's own visible flag, which is separate from _visible, the attached-to-stage
// state that show and hide track.
bool Console::get_visible() const { return _sprite->get_visible(); }

bool Console::set_visible(bool value) {
    _sprite->set_visible(value);
    if (_enabled && value) updateLog();
    return _sprite->get_visible();
}

void Console::enable(TraceCapture trace, int toggle) {
    // The key is stored even when enable returns early, so calling enable again can change the
    // toggle key.
    toggleKey = toggle;
    if (_enabled) return;
    // Without a stage there is nowhere to show the overlay; a later call finishes the job.
    if (!CGR::stage) return;

    auto load = [](const char* id) -> std::shared_ptr<fw::Bitmap> {
        auto data = fw::Assets::getBitmapData(id);
        return data ? std::make_shared<fw::Bitmap>(data) : nullptr;
    };
    // A missing button image stops enable before _enabled is set. The bitmaps already loaded stay
    // in their members, and a later call loads all of them again.
    if (!(_bmpLogo = load(LOGO_ID))) return;
    if (!(_butDebug = load(DEBUG_ID))) return;
    if (!(_butOutput = load(OUTPUT_ID))) return;
    if (!(_butPlay = load(PLAY_ID))) return;
    if (!(_butPause = load(PAUSE_ID))) return;
    if (!(_butStep = load(STEP_ID))) return;

    _enabled = true;
    _visible = true;
    CGR::stage->addChild(_sprite);
    const bool big = isBig();

    _sprite->addChild(_back);
    _sprite->addChild(_entScreen);
    _entScreen->addChild(_entSelect);

    // Entity count, top right.
    _sprite->addChild(_entRead);
    _entRead->addChild(_entReadText);
    // In the small layout the paused button strip reaches into the entity panel: a smaller count
    // stays clear of it.
    _entReadText->set_defaultTextFormat(format(big ? 16 : SMALL_COUNT_SIZE, WHITE, "right"));
    // In the small layout the count moves down by readoutBaselineShift(8) = 6 pixels to line up
    // with the 16-pixel text.
    place(*_entReadText, 100, 20, 0, big ? 0 : readoutBaselineShift(SMALL_COUNT_SIZE));
    // Right-aligned: the field's right edge meets the window's right edge.
    _entRead->set_x(get_width() - _entReadText->get_width());
    _entRead->graphics.clear();
    _entRead->graphics.beginFill(0, ENTITY_PANEL_ALPHA);
    // The panel starts 20 pixels above the window, so only its lower half with the rounded corners
    // shows.
    _entRead->graphics.drawRoundRect(0, -20, _entReadText->get_width() + 20, 40, 40, 40);

    // Frame rate and memory, top left.
    _sprite->addChild(_fpsRead);
    _fpsRead->addChild(_fpsReadText);
    _fpsReadText->set_defaultTextFormat(format(16));
    place(*_fpsReadText, 70, 20, 2, 1);
    _fpsRead->graphics.clear();
    _fpsRead->graphics.beginFill(0, PANEL_ALPHA);
    _fpsRead->graphics.drawRoundRect(-20, -20, big ? 340 : 180, 40, 40, 40);

    _sprite->addChild(_layerList);
    // The timing fields are built in both layouts but join the display list only in the big one.
    if (big) _sprite->addChild(_fpsInfo);
    _fpsInfo->addChild(_fpsInfoText0);
    _fpsInfo->addChild(_fpsInfoText1);
    _fpsInfoText0->set_defaultTextFormat(format(8, GREY));
    place(*_fpsInfoText0, 60, 20);
    _fpsInfoText1->set_defaultTextFormat(format(8, GREY));
    place(*_fpsInfoText1, 60, 20);
    _fpsInfo->set_x(75);
    _fpsInfoText1->set_x(60);
    _fpsInfo->set_width(_fpsInfoText0->get_width() + _fpsInfoText1->get_width());

    _fpsRead->addChild(_memReadText);
    // In the small layout the read-out starts at 84 in a panel that ends at 160.
    _memReadText->set_defaultTextFormat(format(big ? 16 : SMALL_MEMORY_SIZE));
    // Big layout: 75 + 120 + 5 = 200, clear of the two 60-wide timing fields. Small layout: 75 + 9
    // = 84, where the timing fields are not shown.
    place(*_memReadText, 110, 20, big ? _fpsInfo->get_x() + 120 + 5 : _fpsInfo->get_x() + 9,
          1 + (big ? 0 : readoutBaselineShift(SMALL_MEMORY_SIZE)));

    // Log panel.
    _sprite->addChild(_logRead);
    _logRead->addChild(_logReadText0);
    _logRead->addChild(_logReadText1);
    _logReadText0->set_defaultTextFormat(format(16, WHITE));
    _logReadText0->set_selectable(false);
    place(*_logReadText0, 80, 20, 2, 3);
    _logReadText0->set_text("OUTPUT:");
    _logReadText1->set_defaultTextFormat(big ? format(16, WHITE) : format(8, WHITE));
    _logReadText1->set_width(get_width());
    _logHeight = get_height() - 60;
    _logBar = fw::Rectangle(8, 24, 16, _logHeight - 8);
    // The bar in window coordinates: the paused log panel sits at y 40, so the hit box is the
    // drawn bar moved down by 40.
    _logBarGlobal = _logBar;
    _logBarGlobal.y += 40;
    // Example: a 390-pixel window gives a 330-pixel log, which holds 330 / 16.5 = 20 lines in the
    // big layout.
    _logLines = fw::toInt(_logHeight / (big ? BIG_LINE_HEIGHT : SMALL_LINE_HEIGHT));

    // Debug panel, bottom left.
    _sprite->addChild(_debRead);
    _debRead->addChild(_debReadText0);
    _debRead->addChild(_debReadText1);
    _debReadText0->set_defaultTextFormat(format(16, WHITE));
    _debReadText0->set_selectable(false);
    place(*_debReadText0, 80, 20, 2, 3);
    _debReadText0->set_text("DEBUG:");
    _debReadText1->set_defaultTextFormat(format(8, WHITE));
    // The debug text is a quarter of the window high, and the panel is placed so that it ends at
    // the bottom edge.
    place(*_debReadText1, 160, fw::toInt(get_height() / 4.0), 2, 24);
    _debRead->set_y(get_height() - (24 + _debReadText1->get_height()));

    // Button strip.
    _sprite->addChild(_butRead);
    _butRead->addChild(_butDebug);
    _butRead->addChild(_butOutput);
    _butRead->addChild(_butPlay);
    _butRead->addChild(_butPause);
    _butRead->addChild(_butStep);
    _butDebug->set_x(0);
    _butOutput->set_x(0);
    _butPlay->set_x(BUTTON_SIZE);
    _butPause->set_x(BUTTON_SIZE);
    _butStep->set_x(2 * BUTTON_SIZE);
    updateButtons();
    _butRead->graphics.clear();
    _butRead->graphics.beginFill(0, PANEL_ALPHA);
    _butRead->graphics.drawRoundRect(-20, -20, 100, 40, 40, 40);

    // Debug view is on before the first resize and before set_paused(false) hides the parts that
    // only show when paused.
    set_debug(true);

    // Kept weakly so the destructor can tell whether the stage still exists.
    _stage = CGR::stage->weak_from_this();
    _resizeListener =
        CGR::stage->addEventListener(fw::Event::RESIZE, [this](fw::Event& e) { onResize(&e); });
    // Draws the backdrop and log for the current size right away.
    onResize(nullptr);

    set_paused(false);

    if (trace == TraceCapture::Yes) {
        // The hook outlives nothing: once this console is gone, trace prints the standard line.
        std::weak_ptr<bool> alive = _alive;
        // _alive belongs to this console, so the weak copy expires when the console is destroyed
        // and the hook then falls back.
        fw::setTraceHook([this, alive](const std::string& file, int line, const std::string& message) {
            if (alive.expired()) fw::defaultTraceHook(file, line, message);
            else traceLog(message, file, line);
        });
    }

    LOG.push_back(std::string("-- Cindergrid v") + CGR::VERSION + " --");
    if (_enabled && _sprite->get_visible()) updateLog();
}

void Console::onResize(fw::Event*) {
    // The old backdrop bitmap is disposed before its replacement is made, so repeated resizes
    // don't pile up window-sized bitmaps.
    if (auto old = _back->get_bitmapData()) old->dispose();
    auto back = CGR::createBitmap(get_width(), get_height(), true, 0xFFFFFFFF);
    _back->set_bitmapData(back);
    if (back && _bmpLogo && _bmpLogo->get_bitmapData()) {
        const auto& logo = *_bmpLogo->get_bitmapData();
        double bw = back->get_width(), bh = back->get_height();
        fw::Matrix& m = CGR::matrix;
        m.identity();
        // The logo is centred, but never placed left of or above the corner when it is larger than
        // the window.
        m.tx = std::max(0.0, (bw - logo.get_width()) / 2);
        m.ty = std::max(0.0, (bh - logo.get_height()) / 2);
        m.scale(std::min(get_width() / bw, 1.0), std::min(get_height() / bh, 1.0));
        // The logo is multiplied onto white. The bitmap then inverts itself and drops to half
        // alpha, which makes the translucent backdrop shown while paused.
        back->draw(logo, &m, nullptr, fw::BlendMode::MULTIPLY);
        back->draw(*back, nullptr, nullptr, fw::BlendMode::INVERT);
        back->colorTransform(back->get_rect(), fw::ColorTransform(1, 1, 1, 0.5));
    }
    updateLog();
}

// ---- Log and watches ----

void Console::log(const std::vector<nlohmann::ordered_json>& data) {
    // Values are joined with single spaces, then split at each newline into separate LOG lines:
    // log({"a\nb", 1}) adds "a" and "b 1".
    std::string text;
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0) text += ' ';
        text += textOf(data[i]);
    }
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        // A trailing newline leaves an empty last line.
        if (end == std::string::npos) {
            LOG.push_back(text.substr(start));
            break;
        }
        LOG.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (_enabled && _sprite->get_visible()) updateLog();
}

void Console::watch(const std::vector<nlohmann::ordered_json>& names) {
    if (names.size() > 1) {
        // Each name is stored as text, with numbers formatted by numberText.
        for (const auto& n : names) WATCH_LIST.push_back(textOf(n));
    } else if (!names.empty()) {
        WATCH_LIST.push_back(textOf(names.front()));
    }
}

void Console::traceLog(const std::string& value, const std::string& file, int line) {
    // The class is named after its source file.
    std::string className = file;
    size_t slash = className.find_last_of("/\\");
    if (slash != std::string::npos) className = className.substr(slash + 1);
    // The cut is made at the first dot of the file name.
    size_t dot = className.find('.');
    if (dot != std::string::npos) className = className.substr(0, dot);
    std::string text = className + "(" + std::to_string(line) + "): " + value;
    LOG.push_back(text);
    std::cout << text << '\n' << std::flush;
    if (_enabled && _sprite->get_visible()) updateLog();
}

// Clears the panel and fills a label tab w0 wide and 20 high, with a curved right end. Callers
// then draw the panel body below it, from y 20.
void Console::drawTab(fw::Sprite& panel, double w0) {
    auto& g = panel.graphics;
    g.clear();
    g.beginFill(0, PANEL_ALPHA);
    g.drawRect(0, 0, w0 - 20, 20);
    g.moveTo(w0, 20);
    g.lineTo(w0 - 20, 20);
    g.lineTo(w0 - 20, 0);
    g.curveTo(w0, 0, w0, 20);
}

// While running, a one-line strip at the bottom shows the last LOG entry. While paused, a full
// panel under the top strip shows a scrollbar and the lines that _logScroll picks.
void Console::updateLog() {
    _logHeight = get_height() - 60;
    _logBar.height = get_height() - 68;
    drawTab(*_logRead, _logReadText0->get_width());
    auto& g = _logRead->graphics;
    const int w = get_width();

    if (!_paused) {
        _logRead->set_y(get_height() - 40);
        _logReadText1->set_height(20);
        _logReadText1->set_x(2);
        _logReadText1->set_y(21);
        g.drawRect(0, 20, w, 20);
        _logReadText1->set_text(LOG.empty() ? std::string() : LOG.back());
        // While running, every read-out field is made unselectable; the paused branch makes them
        // selectable again.
        for (auto* f : {_logReadText1.get(), _fpsReadText.get(), _fpsInfoText0.get(), _fpsInfoText1.get(),
                        _memReadText.get(), _entReadText.get(), _debReadText0.get(), _debReadText1.get()})
            f->set_selectable(false);
        return;
    }

    _logRead->set_y(40);
    g.drawRect(0, 20, w, _logHeight);
    g.beginFill(0x202020, 1);
    g.drawRoundRect(_logBar.x, _logBar.y, _logBar.width, _logBar.height, 16, 16);
    const int n = static_cast<int>(LOG.size());
    // The thumb is drawn only when the log overflows. It moves from the bar's top at scroll 0 to
    // its bottom at scroll 1.
    if (n > _logLines) {
        g.beginFill(0xFFFFFF, 1);
        g.drawRoundRect(_logBar.x + 2, fw::toInt((_logBar.height - 16) * _logScroll + _logBar.y + 2), 12,
                        12, 12, 12);
    }
    std::string text;
    if (n > 0) {
        int first = n > _logLines ? fw::floorInt((n - _logLines) * _logScroll + 0.5) : 0;
        int count = std::min(_logLines, n);
        // The clamp keeps the window of shown lines inside LOG.
        first = std::clamp(first, 0, std::max(0, n - count));
        for (int i = first; i < first + count; ++i) text += LOG[static_cast<size_t>(i)] + "\n";
    }
    _logReadText1->set_text(text);
    _logReadText1->set_height(_logHeight);
    _logReadText1->set_x(32);
    _logReadText1->set_y(24);
    for (auto* f : {_fpsReadText.get(), _fpsInfoText0.get(), _fpsInfoText1.get(), _memReadText.get(),
                    _entReadText.get(), _debReadText1.get()})
        f->set_selectable(true);
}

void Console::startScrolling() {
    // No scrolling when every line fits, and a press starts a drag only when it lands on the bar.
    if (static_cast<int>(LOG.size()) <= _logLines) return;
    _scrolling = _logBarGlobal.contains(Input::get_mouseFlashX(), Input::get_mouseFlashY());
}

void Console::updateScrolling() {
    // Scrolling lasts while the button is held. The pointer's y across the bar becomes the scroll
    // value between 0 and 1.
    _scrolling = Input::mouseDown;
    _logScroll = CGR::scaleClamp(Input::get_mouseFlashY(), _logBarGlobal.y, _logBarGlobal.get_bottom(), 0, 1);
    updateLog();
}

// ---- Modes and the per-step update ----

bool Console::overLayerPanel(double stageX, double stageY) const {
    // A hidden or detached layer list takes no clicks.
    if (!_layerList->get_visible() || _layerList->get_parent() == nullptr) return false;
    return _layerList->rowAt(stageX, stageY);
}

void Console::update(bool handleInput) {
    if (!_enabled || !_visible) return;
    Engine* engine = CGR::engine;
    const bool enginePaused = engine != nullptr && engine->paused;

    _entRead->set_x(get_width() - _entReadText->get_width());
    // Centred on the right, but in a window too small for it, below the top strip and inside.
    _layerList->set_x(std::max(0.0, get_width() - _layerList->get_width() - 20));
    _layerList->set_y(std::max<double>(TOP_STRIP, (get_height() - _layerList->get_height()) * 0.5));
    // The layer list shows only while the engine is paused and the debug view is on.
    _layerList->set_visible(enginePaused && _debug);

    if (_butRead->get_visible()) updateButtons(handleInput);

    // Running: read-outs only. Paused log view: scrollbar drags. Paused debug view: entity lists
    // are refreshed; while the engine still runs, the overlay and read-outs are redrawn each step,
    // and with the engine paused the step takes selection input instead.
    if (!_paused) {
        updateFPSRead();
        updateEntityCount();
    } else if (!_debug) {
        if (handleInput && _scrolling) updateScrolling();
        else if (handleInput && Input::mousePressed) startScrolling();
    } else {
        auto scene = CGR::get_scene();
        const int count = scene ? scene->get_count() : 0;
        // The entities are fetched again only when the scene's count differs from the cached list.
        // Otherwise only the on-camera list is rebuilt from the cached entities.
        updateEntityLists(count != static_cast<int>(ENTITY_LIST.size()));
        if (!(engine != nullptr && engine->paused)) {
            renderEntities();
            updateFPSRead();
            updateEntityCount();
        } else if (handleInput) {
            handleSceneInput();
        }
        updateDebugRead();
    }

    // The toggle is checked last, after this step was handled in the old mode.
    if (handleInput && Input::pressed(toggleKey)) set_paused(!_paused);
}

void Console::handleSceneInput() {
    if (Input::mousePressed) {
        const int fx = Input::get_mouseFlashX(), fy = Input::get_mouseFlashY();
        const double stageX = CGR::stage ? CGR::stage->get_pointerX() : 0;
        const double stageY = CGR::stage ? CGR::stage->get_pointerY() : 0;
        // The layer panel's rows take their own clicks; a band started there would clear the
        // selection on release.
        if (fy > TOP_STRIP && (fx > _debReadText1->get_width() || fy < _debRead->get_y()) &&
            !overLayerPanel(stageX, stageY)) {
            // Shift with a selection drags it, Shift with none pans the camera, and a plain press
            // starts a selection band.
            if (Input::check(Key::SHIFT)) {
                if (!SELECT_LIST.empty()) startDragging();
                else startPanning();
            } else {
                startSelection();
            }
        }
    }
    // A press and its release in one step (a quick click, a tap): the release ends at once what
    // the press started, or a band or a drag would follow the pointer with no button held.
    if (!Input::mousePressed || !Input::mouseDown) {
        if (_selecting) updateSelection();
        if (_dragging) updateDragging();
        if (_panning) updatePanning();
    }
    // A switches between every on-screen entity and none.
    if (Input::pressed(Key::A)) selectAll();
    // Shift plus arrows: with nothing selected, holding them pans the camera 1 pixel per step;
    // with a selection, each press moves it by 1 pixel.
    if (Input::check(Key::SHIFT)) {
        if (SELECT_LIST.empty()) {
            if (Input::check("_ARROWS")) updateKeyPanning();
        } else if (Input::pressed("_ARROWS")) {
            updateKeyMoving();
        }
    }
}

bool Console::set_paused(bool value) {
    if (!_enabled) return false;
    _paused = value;
    // Pausing the console pauses the engine too.
    if (CGR::engine) CGR::engine->paused = value;
    _back->set_visible(value);
    _entScreen->set_visible(value);
    _butRead->set_visible(value);
    if (!value) {
        _debRead->set_visible(false);
        _logRead->set_visible(true);
        updateLog();
        // Unpausing drops the lists, so the next pause starts with nothing selected.
        ENTITY_LIST.clear();
        SCREEN_LIST.clear();
        SELECT_LIST.clear();
    } else if (_debug) {
        // Paused in debug view, set_debug runs again to fetch entities and draw the overlay.
        set_debug(true);
    } else {
        updateLog();
    }
    showReadouts();
    return _paused;
}

bool Console::set_debug(bool value) {
    if (!_enabled) return false;
    _debug = value;
    _debRead->set_visible(value);
    _logRead->set_visible(!value);
    // The debug view needs fresh lists before renderEntities draws from them.
    if (value) updateEntityLists(true);
    else updateLog();
    renderEntities();
    return _debug;
}

bool Console::set_readouts(bool value) {
    _readouts = value;
    if (_enabled) showReadouts();
    return _readouts;
}

void Console::showReadouts() {
    // Pausing forces the read-outs on.
    const bool shown = _readouts || _paused;
    _fpsRead->set_visible(shown);
    _fpsInfo->set_visible(shown);
    _entRead->set_visible(shown);
    // Paused, the log panel is the full log, shown unless the debug view is.
    _logRead->set_visible(_paused ? !_debug : _readouts);
}

// Runs one engine update and render while paused, then refreshes the count, lists and overlay to
// match the new frame.
void Console::stepFrame() {
    if (Engine* engine = CGR::engine) {
        engine->update();
        engine->render();
    }
    updateEntityCount();
    updateEntityLists(true);
    renderEntities();
}

void Console::updateButtons(bool handleInput) {
    // Small layout: x 180 is where the 180-wide panel that starts at -20 ends. Big layout: the
    // strip is centred between the timing fields' right edge r and the entity count, and 30 is
    // half the three 20-pixel slots. Example: r 195 and count at 695 give 195 + 250 - 30 = 415.
    if (!isBig()) {
        _butRead->set_x(180);
    } else {
        double r = _fpsInfo->get_x() + _fpsInfoText0->get_width() + _fpsInfoText1->get_width();
        _butRead->set_x(r + fw::toInt((_entRead->get_x() - r) * 0.5) - 30);
    }
    _butRead->set_y(0);
    const bool enginePaused = CGR::engine != nullptr && CGR::engine->paused;
    // Debug and Output share slot 0, and Play and Pause share slot 1. One image of each pair is
    // visible at a time, so one hover test per slot covers both.
    _butDebug->set_visible(_paused && !_debug);
    _butOutput->set_visible(_paused && _debug);
    _butPlay->set_visible(enginePaused);
    _butPause->set_visible(!enginePaused);
    _butStep->set_visible(_paused);

    auto hovered = [](const fw::Bitmap& b) {
        return fw::Rectangle(0, 0, BUTTON_SIZE, BUTTON_SIZE).contains(b.get_mouseX(), b.get_mouseY());
    };
    if (hovered(*_butDebug)) {
        _butDebug->set_alpha(1);
        _butOutput->set_alpha(1);
        if (handleInput && Input::mousePressed) set_debug(!_debug);
    } else {
        _butDebug->set_alpha(0.5);
        _butOutput->set_alpha(0.5);
    }
    if (hovered(*_butPlay)) {
        _butPlay->set_alpha(1);
        _butPause->set_alpha(1);
        // This switches only the engine; the console stays paused, so the overlay stays up.
        if (handleInput && Input::mousePressed && CGR::engine) {
            CGR::engine->paused = !CGR::engine->paused;
            renderEntities();
        }
    } else {
        _butPlay->set_alpha(0.5);
        _butPause->set_alpha(0.5);
    }
    if (hovered(*_butStep)) {
        _butStep->set_alpha(1);
        if (handleInput && Input::mousePressed) stepFrame();
    } else {
        _butStep->set_alpha(0.5);
    }
}

// ---- Selection, dragging and panning ----

void Console::redrawWorld() {
    // Renders without updating, so moved entities and camera changes show while game logic stays
    // frozen.
    if (CGR::engine) CGR::engine->render();
}

void Console::startSelection() {
    _selecting = true;
    _entRect = fw::Rectangle(Input::get_mouseFlashX(), Input::get_mouseFlashY(), 0, 0);
}

void Console::updateSelection() {
    _entRect.width = Input::get_mouseFlashX() - _entRect.x;
    _entRect.height = Input::get_mouseFlashY() - _entRect.y;
    auto& g = _entSelect->graphics;
    // While the button is held, the band is drawn in flash coordinates. On the release step the
    // band selects entities and is cleared.
    if (!Input::mouseReleased) {
        g.clear();
        g.lineStyle(1, 0xFFFFFF);
        g.drawRect(_entRect.x, _entRect.y, _entRect.width, _entRect.height);
    } else {
        selectEntities(_entRect);
        renderEntities();
        _selecting = false;
        g.clear();
    }
}

// Turns a band dragged up or left around and widens a zero-size click to 1 pixel, so a plain click
// can still hit a marker. Example: pressed at (50, 40) and released at (30, 40) gives x 30, width
// 20, height 1. Ctrl keeps the earlier selection.
void Console::selectEntities(fw::Rectangle& rect) {
    if (rect.width < 0) {
        rect.x += rect.width;
        rect.width = -rect.width;
    } else if (rect.width == 0) {
        rect.width = 1;
    }
    if (rect.height < 0) {
        rect.y += rect.height;
        rect.height = -rect.height;
    } else if (rect.height == 0) {
        rect.height = 1;
    }
    // CGR::rect becomes each entity's 6 x 6 marker box, centred on its position.
    CGR::rect.width = MARKER_SIZE;
    CGR::rect.height = MARKER_SIZE;
    if (!Input::check(Key::CONTROL)) SELECT_LIST.clear();
    const fw::Point& camera = *CGR::camera;
    const double sx = CGR::screen ? CGR::screen->fullScaleX : 1;
    const double sy = CGR::screen ? CGR::screen->fullScaleY : 1;
    for (const EntityPtr& e : SCREEN_LIST) {
        CGR::rect.x = (e->get_x() - camera.x) * sx - MARKER_SIZE / 2;
        CGR::rect.y = (e->get_y() - camera.y) * sy - MARKER_SIZE / 2;
        if (!rect.intersects(CGR::rect)) continue;
        auto it = std::find(SELECT_LIST.begin(), SELECT_LIST.end(), e);
        // Hit entities toggle: selected ones leave the selection and the others join it.
        if (it != SELECT_LIST.end()) SELECT_LIST.erase(it);
        else SELECT_LIST.push_back(e);
    }
}

void Console::selectAll() {
    size_t selected = SELECT_LIST.size();
    SELECT_LIST.clear();
    // Example: 3 of 5 on-screen entities selected gives all 5; with all 5 selected, the selection
    // becomes empty.
    if (selected != SCREEN_LIST.size()) SELECT_LIST = SCREEN_LIST;
    renderEntities();
}

void Console::startDragging() {
    _dragging = true;
    // _entRect's x and y hold the last pointer position, in mouseX/Y coordinates rather than the
    // flash coordinates the band uses.
    _entRect.x = Input::get_mouseX();
    _entRect.y = Input::get_mouseY();
}

void Console::updateDragging() {
    // Moves by the pointer's change since the last step, then stores this position for the next
    // one.
    moveSelected(fw::toInt(Input::get_mouseX() - _entRect.x), fw::toInt(Input::get_mouseY() - _entRect.y));
    _entRect.x = Input::get_mouseX();
    _entRect.y = Input::get_mouseY();
    if (Input::mouseReleased) _dragging = false;
}

void Console::moveSelected(int32_t dx, int32_t dy) {
    for (const EntityPtr& e : SELECT_LIST) {
        e->x += dx;
        e->y += dy;
    }
    redrawWorld();
    renderEntities();
    updateEntityLists(true);
}

void Console::startPanning() {
    _panning = true;
    _entRect.x = Input::get_mouseX();
    _entRect.y = Input::get_mouseY();
}

void Console::updatePanning() {
    if (Input::mouseReleased) _panning = false;
    // The camera moves opposite to the pointer, so the world follows the drag: moving the pointer
    // 5 right moves the camera 5 left.
    panCamera(fw::toInt(_entRect.x - Input::get_mouseX()), fw::toInt(_entRect.y - Input::get_mouseY()));
    _entRect.x = Input::get_mouseX();
    _entRect.y = Input::get_mouseY();
}

// Each pan renders the world, then fetches the lists again and redraws the overlay for the new
// view.
void Console::panCamera(int32_t dx, int32_t dy) {
    CGR::camera->x += dx;
    CGR::camera->y += dy;
    redrawWorld();
    updateEntityLists(true);
    renderEntities();
}

void Console::setCamera(int32_t x, int32_t y) {
    CGR::camera->x = x;
    CGR::camera->y = y;
    redrawWorld();
    updateEntityLists(true);
    renderEntities();
}

void Console::updateKeyMoving() {
    // Each arrow press moves by one pixel; pressing left and right in the same step cancels out.
    CGR::point.x = (Input::pressed(Key::RIGHT) ? 1 : 0) - (Input::pressed(Key::LEFT) ? 1 : 0);
    CGR::point.y = (Input::pressed(Key::DOWN) ? 1 : 0) - (Input::pressed(Key::UP) ? 1 : 0);
    if (CGR::point.x != 0 || CGR::point.y != 0) moveSelected(fw::toInt(CGR::point.x), fw::toInt(CGR::point.y));
}

void Console::updateKeyPanning() {
    // Tested with check, not pressed, so the camera keeps moving 1 pixel per step while the key is
    // held.
    CGR::point.x = (Input::check(Key::RIGHT) ? 1 : 0) - (Input::check(Key::LEFT) ? 1 : 0);
    CGR::point.y = (Input::check(Key::DOWN) ? 1 : 0) - (Input::check(Key::UP) ? 1 : 0);
    if (CGR::point.x != 0 || CGR::point.y != 0) panCamera(fw::toInt(CGR::point.x), fw::toInt(CGR::point.y));
}

// ---- Read-outs, entity lists and the overlay ----

void Console::updateEntityLists(bool fetch) {
    // With fetch, ENTITY_LIST is refilled from the scene and entities are counted per layer for
    // the layer panel. Without it, only SCREEN_LIST is rebuilt from the cached entities.
    auto scene = CGR::get_scene();
    if (fetch) {
        ENTITY_LIST.clear();
        if (scene) scene->getAll(ENTITY_LIST);
        // Counts are reset rather than erased, so a layer that has emptied still shows with 0.
        for (auto& [layer, count] : LAYER_LIST) count = 0;
    }
    SCREEN_LIST.clear();
    for (const EntityPtr& e : ENTITY_LIST) {
        const int32_t layer = e->get_layer();
        // An entity is on screen when it reports being on camera and its layer is visible; with no
        // scene, layer visibility is not checked.
        if (e->get_onCamera() && (!scene || scene->layerVisible(layer))) SCREEN_LIST.push_back(e);
        if (fetch) ++LAYER_LIST[layer];
    }
    if (fetch) _layerList->set(LAYER_LIST);
}

// Red box for the hitbox (position minus origin), blue for the mask, green circle at the position;
// selected entities are drawn in white. An entity with zero width or height gets only the circle.
void Console::renderEntities() {
    _entScreen->set_visible(_debug);
    if (CGR::screen) {
        _entScreen->set_x(CGR::screen->get_x());
        _entScreen->set_y(CGR::screen->get_y());
    }
    if (!_debug) return;
    const double sx = CGR::screen ? CGR::screen->fullScaleX : 1;
    const double sy = CGR::screen ? CGR::screen->fullScaleY : 1;
    const fw::Point& camera = *CGR::camera;
    auto& g = _entScreen->graphics;
    g.clear();
    for (const EntityPtr& e : SCREEN_LIST) {
        // The graphic's scroll factors scale the camera offset, so entities on parallax layers are
        // marked where they are drawn. Without a graphic both factors are 1.
        double fx = 1, fy = 1;
        if (const auto& graphic = e->get_graphic()) {
            fx = graphic->scrollX;
            fy = graphic->scrollY;
        }
        const bool selected = contains(SELECT_LIST, e.get());
        if (e->width != 0 && e->height != 0) {
            g.lineStyle(1, selected ? 0xFFFFFF : 0xFF0000);
            g.drawRect((e->get_x() - e->originX - camera.x * fx) * sx,
                       (e->get_y() - e->originY - camera.y * fy) * sy, e->width * sx, e->height * sy);
            if (debugDraw && e->get_mask()) {
                g.lineStyle(1, 0x0000FF);
                e->get_mask()->debugDraw(g, sx, sy);
            }
        }
        g.lineStyle(1, selected ? 0xFFFFFF : 0x00FF00);
        fw::Point p = overlayPoint(*e, camera, fx, fy, sx, sy);
        g.drawCircle(p.x, p.y, 3);
    }
}

bool Console::set_debugDraw(bool value) {
    debugDraw = value;
    // Redraws from the cached lists without fetching them again.
    updateEntityLists(false);
    renderEntities();
    return value;
}

void Console::updateFPSRead() {
    _fpsReadText->set_text("FPS: " + std::to_string(fw::toInt(CGR::frameRate)));
    _fpsInfoText0->set_text("Update: " + numberText(CGR::_updateTime) + "ms\nRender: " +
                            numberText(CGR::_renderTime) + "ms");
    _fpsInfoText1->set_text("System: " + numberText(CGR::_systemTime) + "ms\nGame: " +
                            numberText(CGR::_gameTime) + "ms");
    // Bytes to megabytes, rounded to two decimals: 1,572,864 bytes gives 1.5.
    double mb = std::floor(fw::System::totalMemory() / 1024.0 / 1024.0 * 100 + 0.5) / 100;
    _memReadText->set_text(std::string(isBig() ? "Mem: " : "") + numberText(mb) + "MB");
}

void Console::updateEntityCount() {
    auto scene = CGR::get_scene();
    _entReadText->set_text(std::to_string(scene ? scene->get_count() : 0) + " Entities");
}

void Console::updateDebugRead() {
    const bool big = isBig();
    auto scene = CGR::get_scene();
    double camX = scene && scene->camera ? scene->camera->x : 0;
    double camY = scene && scene->camera ? scene->camera->y : 0;
    double mouseX = CGR::screen ? CGR::screen->get_mouseX() : 0;
    double mouseY = CGR::screen ? CGR::screen->get_mouseY() : 0;
    // The mouse line is in world coordinates: the screen mouse plus the scene's camera. The camera
    // line reads CGR::camera.
    std::string text = "Mouse: " + std::to_string(fw::toInt(mouseX + camX)) + ", " +
                       std::to_string(fw::toInt(mouseY + camY));
    text += "\nCamera: " + numberText(CGR::camera->x) + ", " + numberText(CGR::camera->y);
    // A single selected entity shows its class and each watched name. Names it lacks, or whose
    // read throws, are left out.
    if (SELECT_LIST.size() == 1) {
        const Entity& e = *SELECT_LIST.front();
        text += "\n\n- " + e.get_class() + " -\n";
        for (const std::string& name : WATCH_LIST) {
            // x and y are the stored position, not the camera-following reading.
            nlohmann::ordered_json value;
            if (name == "x") value = e.x;
            else if (name == "y") value = e.y;
            else if (e.hasProperty(name)) {
                try {
                    value = e.getProperty(name);
                } catch (const std::exception&) {
                    value = nullptr;
                }
            }
            if (value.is_null()) continue;
            text += "\n" + name + ": " + textOf(value);
        }
    } else if (SELECT_LIST.size() > 1) {
        text += "\n\nSelected: " + std::to_string(SELECT_LIST.size());
    }
    _debReadText1->set_text(text);
    _debReadText1->setTextFormat(format(big ? 16 : 8, WHITE, "left"));
    // The box fits the text but is never narrower than the "DEBUG:" label.
    _debReadText1->set_width(std::max(_debReadText1->get_textWidth() + 4, _debReadText0->get_width()));
    // The height includes the field's own y offset, so moving the panel up by this much fits both
    // the tab and the text above the bottom edge.
    _debReadText1->set_height(_debReadText1->get_y() + _debReadText1->get_textHeight() + 4);
    _debRead->set_y(fw::toInt(get_height() - _debReadText1->get_height()));

    const double w0 = _debReadText0->get_width();
    drawTab(*_debRead, w0);
    // The body runs from the tab's bottom to the window's bottom and starts 20 pixels left of the
    // panel, so its left rounded corners fall outside the window.
    _debRead->graphics.drawRoundRect(-20, 20, _debReadText1->get_width() + 40, get_height() - _debRead->get_y(),
                                     40, 40);
}

} // namespace cg
