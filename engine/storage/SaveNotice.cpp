#include "engine/storage/SaveNotice.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine/debug/LayerList.hpp"
#include "platform/Lib.hpp"
#include "platform/display/MovieClip.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"
#include "platform/storage/StoreWriter.hpp"
#include "platform/text/TextField.hpp"
#include "platform/text/TextFormat.hpp"

namespace cg {

namespace {

struct Line {
    const void* root = nullptr;  // the window's root the strip was made for
    std::shared_ptr<fw::Sprite> strip;
    std::shared_ptr<fw::TextField> field;
    std::string text;
    int width = 0, height = 0;
};

// Never destroyed: its display objects must not outlive the display's statics at exit.
Line& line() {
    static Line* l = new Line;
    return *l;
}

// Lays the strip out across the foot of the stage.
void layOut(Line& l, int width, int height) {
    l.width = width;
    l.height = height;
    const int size = std::max(12, height / 45);
    const double lineHeight = size * 1.6;
    const std::string font = LayerList::consoleFontName();
    l.field->set_defaultTextFormat(
        fw::TextFormat(font.empty() ? std::nullopt : std::optional<std::string>(font), size, 0xFFFFFF));
    l.field->set_text(l.text);
    l.field->set_width(width - size);
    l.field->set_height(lineHeight);
    l.field->set_x(size / 2.0);
    l.field->set_y(height - lineHeight + size * 0.2);
    l.strip->graphics.clear();
    l.strip->graphics.beginFill(0x000000, 0.75);
    l.strip->graphics.drawRect(0, height - lineHeight, width, lineHeight);
    l.strip->graphics.endFill();
}

} // namespace

std::string SaveNotice::text(const std::optional<std::string>& reason) {
    if (!reason) return std::string();
    std::string why = reason->empty() ? "the save could not be written" : *reason;
    // An OS reason starts with a capital: "No space left on device".
    if (why.size() > 1 && std::isupper(static_cast<unsigned char>(why[0])) &&
        std::islower(static_cast<unsigned char>(why[1])))
        why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    if (why.back() != '.') why += '.';
    return "Not saved: " + why;
}

const std::string& SaveNotice::shown() { return line().text; }

void SaveNotice::update() {
#ifdef __EMSCRIPTEN__
    return;  // the page shows its own line under the game (platform/web/page/boot.js)
#endif
    Line& l = line();
    const std::optional<std::string> reason = fw::StoreWriter::unsaved();
    if (!reason && l.text.empty()) return;  // the usual frame: nothing to show, nothing shown
    const auto root = fw::Lib::current();
    const auto stage = fw::Lib::stage();
    if (!root || !stage) return;
    std::string text = SaveNotice::text(reason);
    if (text.empty()) {
        if (l.strip && l.strip->get_parent()) root->removeChild(l.strip);
        l.text.clear();
        return;
    }
    if (!l.strip || l.root != root.get()) {  // first shown, or a new window
        l.root = root.get();
        l.width = l.height = 0;
        l.strip = std::make_shared<fw::Sprite>();
        l.field = std::make_shared<fw::TextField>();
        l.field->set_selectable(false);
        l.strip->addChild(l.field);
        l.strip->set_mouseEnabled(false);
        l.strip->set_mouseChildren(false);
    }
    const int width = stage->get_stageWidth(), height = stage->get_stageHeight();
    if (text != l.text || width != l.width || height != l.height) {
        l.text = std::move(text);
        layOut(l, width, height);
    }
    // Above whatever the program added since.
    if (l.strip->get_parent() != root.get() || root->getChildIndex(l.strip.get()) != root->get_numChildren() - 1)
        root->addChild(l.strip);
}

} // namespace cg
