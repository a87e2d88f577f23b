#pragma once
// A string in a font, shown as an image. The text keeps its own text field and base format,
// rasterises the field into its source bitmap whenever the text or a format changes, and is drawn
// like any image: by the buffer copy in BUFFER mode, or as the tile of an atlas over that same
// bitmap in HARDWARE mode (the texture follows the bitmap's changes).
//
// Plain text is rasterised in white and coloured by the image tint, so colour and alpha changes
// never lay it out again. Rich text marks segments as <name>content</name>; a style registered
// with addStyle under that name formats the content. Tagged content may not contain "(", "?",
// ":", "<", "/" or ")"; such a segment keeps its tags in the text.
//
// The box (`width` x `height`) only grows while `resizable` is set, and the raster never shrinks:
// a score that changes every frame reuses one bitmap (and one atlas). A font id that names no
// font asset is used as a font name, which falls back to any registered font. With no asset
// library and no font at all, making a text or setting its font throws fw::Error naming
// cg::DefaultAssetLibrary::initialize(), the call that registers both. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "engine/graphics/Image.hpp"
#include "platform/Value.hpp"
#include "platform/text/TextField.hpp"
#include "platform/text/TextFormat.hpp"

namespace cg {

class Text;
using TextPtr = std::shared_ptr<Text>;
using TextFormatPtr = std::shared_ptr<fw::TextFormat>;

// The value of a style: a text format. A format is used as it is (shared); a record (options
// object or any object) becomes a new format with the record's fields set by name.
class StyleType {
public:
    StyleType(TextFormatPtr format) : _format(std::move(format)) {}  // the format itself, shared
    // A copy of the format.
    StyleType(const fw::TextFormat& format) : _format(std::make_shared<fw::TextFormat>(format)) {}
    // Throws fw::Error "\"<name>\" is not a TextFormat property" for a field a format lacks.
    StyleType(const fw::Value& object) : _format(fromDynamic(object)) {}

    // A new format with the record's fields set by name (see the record constructor).
    static TextFormatPtr fromDynamic(const fw::Value& object);

    const TextFormatPtr& get_format() const { return _format; }  // the style's format

private:
    TextFormatPtr _format;
};

class Text : public Image {
public:
    // options (may be null): a record with any of font (asset id), size, align ("left", "right",
    // "center", "justify"), color (0xRRGGBB), resizable, wordWrap, leading. Missing fields are
    // added to the caller's record with their defaults (CGR::defaultFont, 16, "left", 0xFFFFFF,
    // true, false, 0). Width or height 0 fits the text. Throws fw::Error when options is not a
    // record.
    Text(const std::string& text = "", double x = 0, double y = 0, double width = 0, double height = 0,
         fw::Value* options = nullptr);
    ~Text() override;

    // By name: resizable, textWidth, textHeight (fields); text, richText, font, size, align,
    // leading, wordWrap (through their accessors).
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    // The raster grows to fit the text.
    bool resizable = true;
    // Size of the text as last measured, gutter included: ceil(field text size + 4).
    int32_t textWidth = 0;
    int32_t textHeight = 0;

    // Styles the parts of the rich text marked <tagName>...</tagName> with the format (redrawn
    // at once when the text is rich).
    virtual void addStyle(const std::string& tagName, const StyleType& params);
    // Applies the styles to the tagged parts of the rich text and strips the tags.
    virtual void matchStyles();
    // Lays the text out again and redraws it (and resizes it when resizable).
    virtual void updateTextBuffer();

    // The text shown, without tags.
    virtual std::string get_text() const { return _text; }
    virtual std::string set_text(const std::string& value);
    // The rich text with its tags, or the plain text when there is none.
    virtual std::string get_richText() const { return _richText ? *_richText : _text; }
    // nullopt turns the text back into plain text.
    virtual std::optional<std::string> set_richText(const std::optional<std::string>& value);
    bool isRich() const { return _richText.has_value(); }  // set_richText gave it a rich text

    // Reads a property of the text, else of its field, else of its format; null when none has it.
    virtual fw::Value getTextProperty(const std::string& name);
    // Writes a property on the text, else on its field, else on its format (re-rasterising for
    // the last two). False, with nothing changed, when none accepts it.
    virtual bool setTextProperty(const std::string& name, const fw::Value& value);

    // The font's asset id. Setting any of these redraws the text.
    const std::optional<std::string>& get_font() const { return _font; }
    virtual std::string set_font(const std::string& value);
    int32_t get_size() const { return _size; }  // the font size in pixels
    virtual int32_t set_size(int32_t value);
    // "left", "right", "center" or "justify".
    const std::optional<std::string>& get_align() const { return _align; }
    virtual std::string set_align(const std::string& value);
    int32_t get_leading() const { return _leading; }  // extra pixels between lines
    virtual int32_t set_leading(int32_t value);
    bool get_wordWrap() const { return _wordWrap; }  // lines break at the width
    virtual bool set_wordWrap(bool value);

    void destroy() override;
    void updateColorTransform() override;
    // Rich text takes the colour as its base format colour in both render paths (the hardware
    // tint stays white, so styles keep their own colours).
    int32_t set_color(int32_t value) override;
    int32_t get_width() const override { return _width; }
    int32_t get_height() const override { return _height; }

    // For tests and tools.
    const std::shared_ptr<fw::TextField>& get_field() const { return _field; }
    const TextFormatPtr& get_format() const { return _format; }  // the base format
    // How many times the text was rasterised.
    int64_t get_rasterCount() const { return _rasterCount; }

    // The tag pattern: group 1 the tag name, group 2 the content.
    static const std::regex& tagRe();

private:
    struct Setup;
    Text(const std::shared_ptr<Setup>& setup, double x, double y);
    static std::shared_ptr<Setup> makeSetup(const std::string& text, double width, double height,
                                            fw::Value* options);
    static Prefilled prefill(const std::shared_ptr<Setup>& setup);
    // The font name of the font asset `id` (the id itself when there is no such asset).
    static std::string fontNameOf(const std::string& id);

    std::optional<std::string> _font;
    int32_t _size = 0;
    std::optional<std::string> _align;
    int32_t _leading = 0;
    bool _wordWrap = false;
    int32_t _width = 0;
    int32_t _height = 0;
    std::string _text;
    std::optional<std::string> _richText;
    std::shared_ptr<fw::TextField> _field;
    TextFormatPtr _format;
    std::map<std::string, TextFormatPtr> _styles;
    int64_t _rasterCount = 0;
};

} // namespace cg
