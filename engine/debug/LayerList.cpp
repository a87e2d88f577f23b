/*
 * Builds the console's layer panel, a translucent box clipped to its given size. set rebuilds one
 * LayerLabel row per layer that has entities, sorted by layer, and puts a single MaskLabel row
 * below them. clipRows then hides rows that do not fit. rowAt and getLocalBounds answer hit tests
 * and size within that clip.
 */
#include "engine/debug/LayerList.hpp"

#include <algorithm>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "engine/debug/LayerLabel.hpp"
#include "engine/debug/MaskLabel.hpp"
#include "platform/Assets.hpp"
#include "platform/text/Font.hpp"

namespace cg {

namespace {
// Each row sits 20 px below the one before; the third row sits at y = 5 + 2 × 20 = 45.
constexpr double FIRST_ROW_Y = 5;
constexpr double ROW_STEP = 20;
} // namespace

std::string LayerList::consoleFontName() {
    // Tries the console's font first, then the engine default; the first one that exists and loads
    // wins.
    for (const std::string& id : {std::string("font/cinder_pixel.ttf"), CGR::defaultFont}) {
        if (!fw::Assets::exists(id, fw::AssetType::FONT)) continue;
        if (auto asset = fw::Assets::getFont(id)) {
            if (!fw::Font::find(asset->fontName)) fw::Font::registerFont(*asset);
            return asset->fontName;
        }
    }
    // An empty name leaves the format's font unset.
    return std::string();
}

LayerList::LayerList(int width, int height) : _clip(0, 0, width, height) {
    graphics.beginFill(0, 0.15);
    graphics.drawRect(0, 0, width, height);
    graphics.endFill();
    std::string font = consoleFontName();
    _textFormat = fw::TextFormat(font.empty() ? std::nullopt : std::optional<std::string>(font), 16,
                                 0xFFFFFF);
}

LayerList::~LayerList() = default;

int LayerList::layerSort(int32_t a, int32_t b) const { return a < b ? -1 : (a > b ? 1 : 0); }

void LayerList::set(const std::map<int32_t, int32_t>& layers) {
    // Rows are detached and dropped, so every call builds them anew.
    for (auto& [layer, row] : _labels)
        if (row->get_parent() == this) removeChild(row);
    _labels.clear();

    std::vector<int32_t> shown;
    for (const auto& [layer, count] : layers)
        if (count > 0) shown.push_back(layer);
    std::sort(shown.begin(), shown.end(), [this](int32_t a, int32_t b) { return layerSort(a, b) < 0; });

    auto scene = CGR::get_scene();
    double y = FIRST_ROW_Y;
    for (int32_t layer : shown) {
        auto& row = _labels[layer];
        if (!row) row = std::make_shared<LayerLabel>(layer, _textFormat);
        row->set_count(layers.at(layer));
        // With no scene, each row starts out shown.
        row->set_display(!scene || scene->layerVisible(layer));
        row->set_y(y);
        addChild(row);
        y += ROW_STEP;
    }
    if (!_maskLabel) {
        _maskLabel = std::make_shared<MaskLabel>(_textFormat);
        addChild(_maskLabel);
    }
    // With two layer rows, the mask row lands at y = 5 + 2 × 20 = 45.
    _maskLabel->set_y(FIRST_ROW_Y + ROW_STEP * static_cast<double>(shown.size()));
    clipRows();
}

void LayerList::clipRows() {
    for (const auto& child : children()) {
        if (child.get() == nullptr) continue;
        if (dynamic_cast<VisibleLabel*>(child.get()) == nullptr) continue;
        // A row stays visible only if all 20 px fit; with a clip 100 px high, a row at y = 85 ends
        // at 105 and is hidden.
        child->set_visible(child->get_y() + ROW_STEP <= _clip.get_bottom());
    }
}

// Only visible rows count as hits, so blank panel space does not.
bool LayerList::rowAt(double stageX, double stageY) const {
    for (const auto& child : children())
        if (dynamic_cast<VisibleLabel*>(child.get()) && child->get_visible() &&
            child->hitTestPoint(stageX, stageY))
            return true;
    return false;
}

fw::Rectangle LayerList::getLocalBounds() const { return fw::Sprite::getLocalBounds().intersection(_clip); }

} // namespace cg
