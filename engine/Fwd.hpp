#pragma once
// Forward declarations of the engine's classes, so headers can name each other without pulling
// in the heavy definitions. Every engine type below is defined with the `class` key; define it
// the same way (clang warns on a class/struct mismatch).
#include <functional>
#include <memory>

namespace fw {
class DisplayObject;
class DisplayObjectContainer;
class Sprite;
class Stage;
class Bitmap;
class BitmapData;
class Graphics;
class Event;
class EventDispatcher;
} // namespace fw

namespace cg {

// Core (engine/).
class CGR;
class Engine;
class Screen;
class Scene;
class Entity;
class Graphic;
class Mask;
class Tween;
class Tweener;
class Position;
enum class RenderMode;   // defined in engine/RenderMode.hpp: BUFFER = 0, HARDWARE = 1
enum class TweenType;    // defined in engine/TweenType.hpp: Persist = 0, Looping = 1, OneShot = 2

// Tween kinds and events (engine/tweens/).
class Ease;
class TweenEvent;
class VarTween;
class NumTween;
class MultiVarTween;
class Alarm;
struct TweenOptions;     // defined in engine/Tween.hpp
class PropertyTarget;    // defined in engine/tweens/PropertyTarget.hpp

// Graphics (engine/graphics/, engine/graphics/atlas/).
class Draw;
class Image;
class Spritemap;
class Text;
class Emitter;
class Graphiclist;
class AtlasData;
class AtlasRegion;
class TileAtlas;
class TextureAtlas;

// Masks (engine/masks/).
class Hitbox;
class Masklist;
class Circle;
class Polygon;
class Pixelmask;
class Grid;
class SlopedGrid;

// Input, audio, storage, debug.
class Input;
class Key;
class Sfx;
class Data;
class Console;

// An easing function: maps a time fraction in [0, 1] to a progress value. Empty means linear.
using EaseFunction = std::function<double(double)>;

// A tween's completion listener; it receives the "finish" event.
using TweenCallback = std::function<void(TweenEvent&)>;

using EnginePtr = std::shared_ptr<Engine>;
using ScenePtr = std::shared_ptr<Scene>;
using EntityPtr = std::shared_ptr<Entity>;
using GraphicPtr = std::shared_ptr<Graphic>;
using MaskPtr = std::shared_ptr<Mask>;
using TweenPtr = std::shared_ptr<Tween>;
using TweenerPtr = std::shared_ptr<Tweener>;

} // namespace cg
