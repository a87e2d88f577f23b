#pragma once
// The console's layer panel: a translucent box with one row per layer of the current scene that
// holds entities (ascending layer numbers), then a "Masks" row. Content outside the box is
// clipped: rows that do not fit are not shown, and the panel's bounds stay the box.
#include <cstdint>
#include <map>
#include <memory>

#include "platform/display/Sprite.hpp"
#include "platform/text/TextFormat.hpp"

namespace cg {

class LayerLabel;
class MaskLabel;

class LayerList : public fw::Sprite {
public:
    explicit LayerList(int width = 250, int height = 400);
    ~LayerList() override;

    // Ascending order of layer numbers; compares, so far-apart layers cannot overflow.
    virtual int layerSort(int32_t a, int32_t b) const;
    // Rebuilds the rows from a map of layer to entity count (layers with 0 get no row).
    virtual void set(const std::map<int32_t, int32_t>& layers);

    const std::map<int32_t, std::shared_ptr<LayerLabel>>& get_labels() const { return _labels; }
    const std::shared_ptr<MaskLabel>& get_maskLabel() const { return _maskLabel; }
    const fw::TextFormat& get_textFormat() const { return _textFormat; }

    fw::Rectangle getLocalBounds() const override;
    // Whether a shown row lies under the stage point.
    bool rowAt(double stageX, double stageY) const;

    // The font name of the console's font, else of the engine's default font, else empty (the
    // text then falls back to the platform's default font).
    static std::string consoleFontName();

private:
    void clipRows();

    std::map<int32_t, std::shared_ptr<LayerLabel>> _labels;
    std::shared_ptr<MaskLabel> _maskLabel;
    fw::TextFormat _textFormat;
    fw::Rectangle _clip;
};

} // namespace cg
