#pragma once
// The engine's identity as a distributable package. Nothing in the engine reads it.
//
// The text values are constants. The four collections can also be read and replaced by name
// (getField / setField); the texts cannot.
#include <string>

#include "platform/Value.hpp"

namespace cg {

class ParcelryInfo {
public:
    ParcelryInfo() = delete;

    static constexpr const char* name = "Cindergrid";
    static constexpr const char* license = "MIT";
    static fw::Value tags;          // array of texts
    static constexpr const char* description =
        "A small 2D game engine: scenes, entities, tweens, masks, input, sound and storage.";
    static fw::Value contributors;  // array of two handles
    static constexpr const char* releasenote = "See CHANGELOG.md";
    static constexpr const char* version = "2.5.5";
    static constexpr const char* url = "https://cindergrid.example.org/";
    static fw::Value install;       // record of name -> text (empty texts)
    static fw::Value dependencies;  // record of name -> text (empty texts)

    // Builds the four collections afresh, as at process start.
    static void staticInit();

    // The collection of that name; null for any other name (the texts included).
    static fw::Value getField(const std::string& field);
    // Replaces the collection of that name; any other name throws "Invalid field:" + name.
    static void setField(const std::string& field, const fw::Value& value);
};

// Registered like every class; it has no fields and no operations.
class ParcelryInfoBuilder {};

} // namespace cg
