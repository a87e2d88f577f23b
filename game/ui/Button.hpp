#pragma once
// The game's push button: a base image with a drop shadow, an optional overlay image (a second
// one while a toggle is off) and an optional caption, tinted from the palette when drawn. It only
// detects clicks: `complete` is true for the one step after a release on the button, and the scene
// decides what a click does.
#include <memory>
#include <string>

#include "engine/Entity.hpp"

namespace cg {
class Image;
class Text;
}

namespace nb {

class Button : public cg::Entity {
public:
    Button(int x = 0, int y = 0, const std::string& image = "", bool isToggle = false,
           const std::string& overlayImage = "", const std::string& overlayImageToggle = "",
           const std::string& overlayText = "");

    void update() override;
    void render() override;
    virtual void updateImage();

    std::shared_ptr<cg::Image> normalImage;
    std::shared_ptr<cg::Image> overlayImage;
    std::shared_ptr<cg::Image> overlayImageToggle;
    std::shared_ptr<cg::Text> overlayText;
    int level = 0;
    // The pointer went down on the button and has not left it since.
    bool clicked = false;
    // True for exactly one step after a completed click.
    bool complete = false;
    int color = 0xFFFFFF;
    bool isToggle = false;
    // Flipped by every completed click, toggle or not.
    bool toggleOn = true;
    double scaleFactor = 1;
    // Drawn in the highlight colours: the chosen one of a set of buttons.
    bool lit = false;
    // The button the keyboard has reached, marked by a dot on each side.
    bool focused = false;

private:
    std::shared_ptr<cg::Image> _focusMark;
};

} // namespace nb
