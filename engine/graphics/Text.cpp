/*
 * Builds a text image in two stages: makeSetup fills the options with defaults, measures the
 * string in a new text field and allocates a transparent raster of the fitted size, then prefill
 * turns that raster into the image's source (and, in HARDWARE mode, an atlas region) before the
 * Image base is constructed. After that, every setter that changes layout or format ends in
 * updateTextBuffer, which measures the field again, grows the raster when the box outgrows it and
 * draws the field's glyphs into it. Rich text passes through matchStyles, which strips the tags
 * and applies registered styles as character ranges. _rasterCount counts each redraw, and
 * set_richText uses it to tell whether one already happened.
 */
#include "engine/graphics/Text.hpp"

#include <algorithm>

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/atlas/Atlas.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/atlas/AtlasRegion.hpp"
#include "platform/Assets.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/text/Font.hpp"

namespace cg {

namespace {

// A key counts as set only when it exists and is not null, so an explicit null in the options also
// takes the default.
bool present(const fw::Value& o, const char* key) { return o.contains(key) && !o[key].is_null(); }

// A non-boolean value is true when fw::toNumber gives anything but 0.
bool toBool(const fw::Value& v) { return v.is_boolean() ? v.get<bool>() : fw::toNumber(v) != 0; }

// A string is taken as it is; any other value becomes its dump() text, so a numeric font id still
// reaches fontNameOf as a string.
std::string toText(const fw::Value& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// A string written by name; any other kind is the property system's usual error.
std::string stringValue(const fw::Value& v, const std::string& name) {
    if (!v.is_string()) fw::throwError("Invalid value for field:" + name);
    return v.get<std::string>();
}

} // namespace

// ---- StyleType ----

TextFormatPtr StyleType::fromDynamic(const fw::Value& object) {
    // A null record gives an empty format, that is, a style with no fields set.
    auto format = std::make_shared<fw::TextFormat>();
    if (object.is_null()) return format;
    if (!object.is_object()) throw fw::Error("A style must be a text format or a record");
    // Fields are set in the record's iteration order; the first unknown name throws, and the
    // partly filled format is discarded.
    for (const auto& [name, value] : object.items()) {
        if (!fw::TextFormat::hasField(name)) throw fw::Error("\"" + name + "\" is not a TextFormat property");
        format->setProperty(name, value);
    }
    return format;
}

// ---- Text ----

struct Text::Setup {
    // Holds the options when the caller passed none; options then points here, which is why Setup
    // lives behind a shared pointer until the constructor has read it.
    fw::Value ownOptions;
    fw::Value* options = nullptr;
    std::string text;
    std::shared_ptr<fw::TextField> field;
    TextFormatPtr format;
    int32_t width = 0;
    int32_t height = 0;
    std::shared_ptr<fw::BitmapData> raster;
};

const std::regex& Text::tagRe() {
    static const std::regex re("<([^>]+)>([^(?:</)]+)</[^>]+>");
    return re;
}

std::string Text::fontNameOf(const std::string& id) {
    // Without a library and without any font, the text would draw nothing at all: say what the
    // program forgot instead.
    if (!fw::Assets::hasLibrary(fw::Assets::DEFAULT_LIBRARY) && fw::Font::names().empty())
        fw::throwError("There is no asset library for the font asset \"" + id +
                       "\": call cg::DefaultAssetLibrary::initialize() in the Lib::create callback, "
                       "before the engine starts");
    // With no asset by that id, the id itself is used as a font name.
    auto asset = fw::Assets::getFont(id);
    if (!asset) return id;
    fw::Font::ofAsset(*asset);
    return asset->fontName;
}

std::shared_ptr<Text::Setup> Text::makeSetup(const std::string& text, double width, double height,
                                             fw::Value* options) {
    auto s = std::make_shared<Setup>();
    // Defaults are written into the caller's record when one was given, so the caller sees them
    // afterwards; otherwise they go into ownOptions.
    s->options = options ? options : &s->ownOptions;
    fw::Value& o = *s->options;
    // A null record becomes an empty object; any other kind that is not an object throws.
    if (o.is_null()) o = fw::Value::object();
    if (!o.is_object()) throw fw::Error("Text options must be a record");
    if (!present(o, "font")) o["font"] = CGR::defaultFont;
    if (!present(o, "size")) o["size"] = 16;
    if (!present(o, "align")) o["align"] = fw::TextFormatAlign::LEFT;
    if (!present(o, "color")) o["color"] = 0xFFFFFF;
    if (!present(o, "resizable")) o["resizable"] = true;
    if (!present(o, "wordWrap")) o["wordWrap"] = false;
    if (!present(o, "leading")) o["leading"] = 0;

    // The format starts white whatever the color option says: the constructor applies the colour
    // afterwards through set_color.
    s->format = std::make_shared<fw::TextFormat>(fontNameOf(toText(o["font"])),
                                                 fw::toInt(fw::toNumber(o["size"])), 0xFFFFFF);
    s->format->align = toText(o["align"]);
    s->format->leading = fw::toInt(fw::toNumber(o["leading"]));

    s->field = std::make_shared<fw::TextField>();
    s->field->set_wordWrap(toBool(o["wordWrap"]));
    s->field->set_defaultTextFormat(*s->format);
    s->text = text;
    s->field->set_text(text);
    s->field->set_selectable(false);

    // A width of 0 fits the unwrapped text plus 4 pixels of gutter, e.g. a measured width of 60
    // gives 64.
    s->width = width == 0 ? fw::toInt(s->field->get_textWidth() + 4) : fw::toInt(width);
    // A given width is where the words wrap: a height of 0 fits the lines as wrapped there.
    if (width != 0) s->field->set_width(s->width);
    s->height = height == 0 ? fw::toInt(s->field->get_textHeight() + 4) : fw::toInt(height);
    // Negative sizes become 0 for the bitmap only; s->width and s->height keep the given values.
    s->raster = CGR::createBitmap(std::max(s->width, 0), std::max(s->height, 0), true, 0);
    return s;
}

// Produces what the Image constructor needs, which is why the setup is built by a static step
// before the constructor delegates.
Image::Prefilled Text::prefill(const std::shared_ptr<Setup>& s) {
    Prefilled p;
    p.source = s->raster;
    p.sourceRect = std::make_shared<fw::Rectangle>(s->raster->get_rect());
    if (CGR::renderMode == RenderMode::HARDWARE)
        p.region = Atlas::loadImageAsRegion(AtlasData::create(s->raster));
    // Only the software path shows a buffer; a hardware text would fill and copy one for nothing.
    p.blit = CGR::renderMode == RenderMode::BUFFER;
    return p;
}

Text::Text(const std::string& text, double x, double y, double width, double height, fw::Value* options)
    : Text(makeSetup(text, width, height, options), x, y) {}

Text::Text(const std::shared_ptr<Setup>& s, double x, double y) : Image(prefill(s)) {
    _class = "Text";
    // The raster is redrawn in place, so a flipped text keeps a mirror of its own.
    _privateFlip = true;
    const fw::Value& o = *s->options;
    _format = s->format;
    _field = s->field;
    _text = s->text;
    // resizable is read before updateTextBuffer, which uses it to decide whether the box grows.
    resizable = toBool(o["resizable"]);
    _width = s->width;
    _height = s->height;
    blit = CGR::renderMode == RenderMode::BUFFER;
    // The first raster uses a size of 0 and no colour; set_size then lays the text out again at
    // the requested size (only when it differs from 0), and set_color colours it.
    updateTextBuffer();
    set_size(fw::toInt(fw::toNumber(o["size"])));
    set_color(fw::toInt(fw::toNumber(o["color"])));
    this->x = x;
    this->y = y;
}

Text::~Text() = default;

void Text::addStyle(const std::string& tagName, const StyleType& params) {
    // Replaces any style under the same tag name; plain text is not redrawn until it becomes rich.
    _styles[tagName] = params.get_format();
    if (_richText) updateTextBuffer();
}

void Text::matchStyles() {
    _text = *_richText;
    // The field first gets the whole text with every matched tag pair removed, and the base format
    // over all of it.
    _field->set_text(std::regex_replace(*_richText, tagRe(), "$2"));
    _field->setTextFormat(*_format);
    std::smatch m;
    // Tags are removed from _text one match at a time from the left, so pos is an offset in the
    // already stripped text and begin counts characters before it with TextField::charCount. E.g.
    // "a<b>xy</b>z" matches at 1 with content "xy": _text becomes "axyz" and the style covers
    // characters 1 to 3.
    while (std::regex_search(_text, m, tagRe())) {
        const std::string tag = m[1].str();
        const std::string content = m[2].str();
        const size_t pos = static_cast<size_t>(m.position(0));
        const size_t len = static_cast<size_t>(m.length(0));
        _text = _text.substr(0, pos) + content + _text.substr(pos + len);
        auto style = _styles.find(tag);
        // A tag with no registered style, or with a null format, is still stripped and keeps the
        // base format.
        if (style != _styles.end() && style->second) {
            const int begin = fw::TextField::charCount(_text.substr(0, pos));
            _field->setTextFormat(*style->second, begin, begin + fw::TextField::charCount(content));
        }
    }
}

void Text::updateTextBuffer() {
    if (_richText) {
        // Rich text carries its colour in the base format; plain text is drawn white and coloured
        // by the tint.
        _format->color = static_cast<uint32_t>(_color);
        matchStyles();
    } else {
        _format->color = 0xFFFFFF;
        _field->setTextFormat(*_format);
    }
    // Measuring at the box width first lets the words wrap there; the field is then narrowed to
    // the measured width before the height is measured, e.g. a measured width of 96.2 gives
    // textWidth ceil(100.2) = 101.
    _field->set_width(_width);
    textWidth = fw::ceilInt(_field->get_textWidth() + 4);
    _field->set_width(textWidth);
    textHeight = fw::ceilInt(_field->get_textHeight() + 4);
    _field->set_height(textHeight);
    // When not resizable, the box keeps its size even when textWidth or textHeight exceeds it.
    if (resizable) {
        _width = std::max(_width, textWidth);
        _height = std::max(_height, textHeight);
    }

    // A flipped software text shows a mirror; the text itself is drawn into the unmirrored raster.
    BitmapDataPtr raster = unmirroredSource();
    // A new raster is made only when the box outgrows the current one, and it takes the larger
    // value on each axis, so it never shrinks: a 100x20 raster and an 80x30 box give 100x30.
    if (!raster || _width > raster->get_width() || _height > raster->get_height()) {
        const int w = std::max(_width, raster ? raster->get_width() : 0);
        const int h = std::max(_height, raster ? raster->get_height() : 0);
        raster = CGR::createBitmap(w, h, true, 0);
        // For a flipped text that keeps a mirror, the new raster replaces the unmirrored one held
        // in _flip rather than the shown source.
        if (_flipped && _flip) _flip = raster;
        else _source = raster;
        _sourceRect = std::make_shared<fw::Rectangle>(raster->get_rect());
        // The hardware tile draws the raster itself; only the software path shows a buffer.
        if (blit) createBuffer();
        if (!blit) {
            // Each raster gets its own atlas region, so the region of the old raster is destroyed
            // before a new one is loaded.
            if (_region) _region->destroy();
            _region = Atlas::loadImageAsRegion(AtlasData::create(raster));
        }
    }
    // The field takes the whole box, so alignment and wrapping use the box rather than the
    // measured text.
    _field->set_width(_width);
    _field->set_height(_height);
    // The field's glyphs go straight into the raster: the field makes no bitmap of its own.
    auto drawing = _field->get_drawing();
    if (!blit && !drawing->glyphs.empty()) {
        // The tile's texture keeps what is shown: the raster's pixels are drawn only when
        // something needs them, and may be let go again.
        raster->redrawWith([drawing](uint32_t* p, int w, int h) { drawing->drawOver(p, w, h); });
    } else {
        // The buffer path clears the raster to transparent and draws into it directly; when
        // beginWrite gives no pixels, the raster simply stays cleared.
        raster->fillRect(raster->get_rect(), 0);
        if (!drawing->glyphs.empty())
            if (uint32_t* px = raster->beginWrite()) drawing->drawOver(px, raster->get_width(), raster->get_height());
    }
    // Counted for every redraw, whichever path drew.
    ++_rasterCount;
    // A mirrored text rebuilds its mirror from the new raster; otherwise the buffer is refreshed.
    // The hardware path needs neither, because the tile follows the raster.
    if (blit && _flipped && _flip) refreshMirror();
    else if (blit) updateBuffer(false);
}

std::string Text::set_text(const std::string& value) {
    // Unchanged plain text is skipped. Rich text always goes on, and if the text is laid out
    // again, matchStyles rebuilds _text from the rich text.
    if (value == _text && !_richText) return value;
    _text = value;
    _field->set_text(value);
    if (_richText) updateColorTransform();
    else updateTextBuffer();
    return value;
}

std::optional<std::string> Text::set_richText(const std::optional<std::string>& value) {
    if (value == _richText) return value;
    const bool wasRich = _richText.has_value();
    _richText = value;
    if (value && value->empty()) {
        _text.clear();
        _field->set_text("");
    }
    // On becoming rich, the format and the tint are reset to white so that the tint no longer
    // colours the text. updateColorTransform then lays the text out again only when the format
    // colour differs from _color.
    if (!wasRich && value) {
        _format->color = 0xFFFFFF;
        setTint(1, 1, 1);
        // _rasterCount shows whether that call already redrew; if it only refreshed the buffer,
        // the layout is done here.
        const int64_t before = _rasterCount;
        updateColorTransform();
        // Lay the new rich text out at once even when the colour needed no new raster.
        if (_rasterCount == before) updateTextBuffer();
    } else if (!value) {
        // Back to plain: show the last laid-out text, every tag stripped, in white, and let the
        // tint carry the colour again (rich text had reduced it to the alpha).
        _field->set_text(_text);
        tintFromColor();
        updateTextBuffer();
        // In buffer mode, the base transform is applied again for the tint that tintFromColor has
        // just set.
        if (blit) Image::updateColorTransform();
    } else {
        // Going from one rich text to another lays the text out again with the new tags.
        updateTextBuffer();
    }
    return value;
}

int32_t Text::set_color(int32_t value) {
    Image::set_color(value);
    // In hardware mode rich text keeps a white tint, so the new colour reaches the glyphs through
    // updateColorTransform, which lays the text out again when the format colour differs.
    if (_richText && !blit) {
        setTint(1, 1, 1);
        updateColorTransform();
    }
    return _color;
}

fw::Value Text::getTextProperty(const std::string& name) {
    // A null value from one owner falls through to the next, so a property the text has but leaves
    // null is read from the field or the format.
    if (hasProperty(name)) {
        fw::Value v = getProperty(name);
        if (!v.is_null()) return v;
    }
    if (_field->hasProperty(name)) {
        fw::Value v = _field->getProperty(name);
        if (!v.is_null()) return v;
    }
    if (_format->hasProperty(name)) return _format->getProperty(name);
    return fw::Value();
}

// Each owner is tried in turn, and an fw::Error means it did not accept the write. Only writes to
// the field and the format redraw here, since the text's own setters redraw themselves.
bool Text::setTextProperty(const std::string& name, const fw::Value& value) {
    try {
        setProperty(name, value);
        return true;
    } catch (const fw::Error&) {
    }
    try {
        _field->setProperty(name, value);
        updateTextBuffer();
        return true;
    } catch (const fw::Error&) {
    }
    try {
        _format->setProperty(name, value);
        updateTextBuffer();
        return true;
    } catch (const fw::Error&) {
    }
    return false;
}

std::string Text::set_font(const std::string& value) {
    if (_font && *_font == value) return value;
    // _font stores the resolved font name, and that name is returned.
    std::string name = fontNameOf(value);
    _font = name;
    _format->font = name;
    updateTextBuffer();
    return name;
}

int32_t Text::set_size(int32_t value) {
    // An equal value returns early, as in the other format setters, so repeating a set does not
    // redraw.
    if (value == _size) return value;
    _size = value;
    _format->size = value;
    updateTextBuffer();
    return value;
}

std::string Text::set_align(const std::string& value) {
    if (_align && *_align == value) return value;
    _align = value;
    _format->align = value;
    updateTextBuffer();
    return value;
}

int32_t Text::set_leading(int32_t value) {
    if (value == _leading) return value;
    _leading = value;
    _format->leading = value;
    updateTextBuffer();
    return value;
}

bool Text::set_wordWrap(bool value) {
    if (value == _wordWrap) return value;
    _wordWrap = value;
    _field->set_wordWrap(value);
    updateTextBuffer();
    return value;
}

void Text::destroy() {
    // Releases only the atlas region; the raster stays with the image.
    if (_region) _region->destroy();
}

void Text::updateColorTransform() {
    if (!_richText) {
        Image::updateColorTransform();
        return;
    }
    // Rich text carries its colours in its formats: the tint keeps only the alpha.
    if (Image::get_alpha() == 1) {
        // At full alpha no transform is applied at all.
        _tint = nullptr;
    } else {
        _colorTransform = fw::ColorTransform();
        _colorTransform.alphaMultiplier = Image::get_alpha();
        _tint = &_colorTransform;
    }
    // When the format already holds the current colour, only the buffer is refreshed for the new
    // alpha; otherwise the text is laid out again, which writes _color into the format.
    if (_format->color && *_format->color == static_cast<uint32_t>(_color)) updateBuffer(false);
    else updateTextBuffer();
}

const fw::PropertyTable& Text::staticTable() {
    // Built once on first use and chained to Image's table, so names that Image declares are found
    // as well.
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Text", &Image::staticTable());
        t.declare<Text>("resizable", [](const Text& g) { return g.resizable; },
                        [](Text& g, bool v) { g.resizable = v; });
        // textWidth and textHeight can be written, but the next updateTextBuffer measures them
        // again.
        t.declare<Text>("textWidth", [](const Text& g) { return g.textWidth; },
                        [](Text& g, int32_t v) { g.textWidth = v; });
        t.declare<Text>("textHeight", [](const Text& g) { return g.textHeight; },
                        [](Text& g, int32_t v) { g.textHeight = v; });
        t.declare<Text>("text", [](const Text& g) { return g.get_text(); },
                        [](Text& g, const std::string& v) { g.set_text(v); });
        t.declare<Text>(
            "richText", [](const Text& g) { return g._richText ? fw::Value(*g._richText) : fw::Value(); },
            [](Text& g, const fw::Value& v) {
                // Null turns the text back into plain text, a string sets the rich text, and any
                // other kind throws.
                if (v.is_null()) g.set_richText(std::nullopt);
                else if (v.is_string()) g.set_richText(v.get<std::string>());
                else fw::throwError("Invalid value for field:richText");
            });
        t.declare<Text>("font", [](const Text& g) { return g._font ? fw::Value(*g._font) : fw::Value(); },
                        [](Text& g, const fw::Value& v) { g.set_font(stringValue(v, "font")); });
        t.declare<Text>("size", [](const Text& g) { return g._size; },
                        [](Text& g, int32_t v) { g.set_size(v); });
        t.declare<Text>("align", [](const Text& g) { return g._align ? fw::Value(*g._align) : fw::Value(); },
                        [](Text& g, const fw::Value& v) { g.set_align(stringValue(v, "align")); });
        t.declare<Text>("leading", [](const Text& g) { return g._leading; },
                        [](Text& g, int32_t v) { g.set_leading(v); });
        t.declare<Text>("wordWrap", [](const Text& g) { return g._wordWrap; },
                        [](Text& g, bool v) { g.set_wordWrap(v); });
        return t;
    }();
    return table;
}

} // namespace cg
