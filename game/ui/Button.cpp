/*
 * Implements a click button. update turns pointer press and release into the one-step complete
 * flag and the pressed look. render draws the shadow, face, focus dots and overlays, tinted from
 * the palette every frame. When followCamera is set, both hit testing and drawing add the camera
 * offset.
 */
#include "game/ui/Button.hpp"

#include "engine/CGR.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Draw.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/input/Input.hpp"
#include "game/Main.hpp"
#include "platform/Value.hpp"

namespace nb {

namespace {

std::shared_ptr<cg::Image> overlay(const std::string& path) {
    // An empty path means no overlay, and render skips a null image.
    if (path.empty()) return nullptr;
    auto image = std::make_shared<cg::Image>(cg::ImageType::fromString(path));
    image->centerOrigin();
    image->smooth = false;
    return image;
}

} // namespace

Button::Button(int x, int y, const std::string& image, bool isToggle_,
               const std::string& overlayPath, const std::string& overlayTogglePath,
               const std::string& caption)
    : cg::Entity(x, y) {
    _class = "Button";
    normalImage = std::make_shared<cg::Image>(cg::ImageType::fromString(image));
    normalImage->smooth = false;
    overlayImage = overlay(overlayPath);
    overlayImageToggle = overlay(overlayTogglePath);
    if (!caption.empty()) {
        overlayText = Main::text(caption, 0, 0, Main::perScale(50, 58, 100));
        overlayText->centerOrigin();
        overlayText->smooth = false;
    }
    width = normalImage->get_width();
    height = normalImage->get_height();
    // The origin is at the centre, matching the centred image, so the hitbox centres on (x, y): a
    // 200 by 100 image gives an origin of (100, 50).
    originX = Main::floorInt(width * 0.5);
    originY = Main::floorInt(height * 0.5);
    isToggle = isToggle_;
    normalImage->scrollX = 0;
    normalImage->scrollY = 0;
    normalImage->centerOrigin();
}

void Button::update() {
    complete = false;
    const double mx = cg::Input::get_mouseX();
    const double my = cg::Input::get_mouseY();
    double tx = x, ty = y;
    if (followCamera) {
        tx += cg::CGR::camera->x;
        ty += cg::CGR::camera->y;
    }
    const bool hit = collidePoint(tx, ty, mx, my);
    // A click needs both the press and the release on the button; moving off in between cancels
    // it.
    if (hit && cg::Input::mousePressed) clicked = true;
    if (!hit) clicked = false;
    if (cg::Input::mouseReleased) {
        if (hit && clicked) {
            complete = true;
            toggleOn = !toggleOn;
            // The press sound plays only for visible buttons.
            if (visible && Main::sfxButtonPress) Main::sfxButtonPress->play(1, 0);
        }
        clicked = false;
    }
    updateImage();
}

void Button::updateImage() {
    // A held button shrinks to 90%, overlays included.
    scaleFactor = clicked ? 0.9 : 1;
    normalImage->set_scale(scaleFactor);
    if (overlayImage) overlayImage->set_scale(scaleFactor);
    if (overlayImageToggle) overlayImageToggle->set_scale(scaleFactor);
    if (overlayText) overlayText->set_scale(scaleFactor);
}

void Button::render() {
    double fx = x, fy = y;
    if (followCamera) {
        fx += cg::CGR::camera->x;
        fy += cg::CGR::camera->y;
    }
    const int px = Main::floorInt(fx);
    const int py = Main::floorInt(fy);
    normalImage->set_color(lit ? Main::highlightColorShadow : Main::numberColorShadow);
    // The shadow is drawn 12 pixels lower; shadow, face and marks use layers -10000, -10001 and
    // -10002 in that order.
    cg::Draw::graphic(*normalImage, px, py + 12, -10000);
    normalImage->set_color(lit ? Main::highlightColor : Main::numberColor);
    cg::Draw::graphic(*normalImage, px, py, -10001);
    if (focused) {
        // The dot image is loaded on first focus and kept.
        if (!_focusMark) _focusMark = overlay(Main::graphic("dot.png"));
        _focusMark->set_color(Main::highlightColor);
        // The dots sit half the button's width plus one dot's width from the centre on each side.
        const int gap = Main::floorInt(width * 0.5 + _focusMark->get_width());
        cg::Draw::graphic(*_focusMark, px - gap, py, -10002);
        cg::Draw::graphic(*_focusMark, px + gap, py, -10002);
    }
    const int c = Main::dark ? Main::bgColor : Main::numberColorShadow;
    // A non-toggle button always shows overlayImage; a toggle shows it while on and
    // overlayImageToggle while off.
    if (!isToggle || toggleOn) {
        if (overlayImage) {
            overlayImage->set_color(c);
            cg::Draw::graphic(*overlayImage, px, py, -10002);
        }
    } else if (overlayImageToggle) {
        overlayImageToggle->set_color(c);
        cg::Draw::graphic(*overlayImageToggle, px, py, -10002);
    }
    if (overlayText) {
        overlayText->set_color(c);
        cg::Draw::graphic(*overlayText, px, py, -10002);
    }
    cg::Entity::render();
}

} // namespace nb
