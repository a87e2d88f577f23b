/*
 * Particle emitter graphic: setSource cuts the image into equal frames, as atlas regions for the
 * tile path or as a bitmap sliced at draw time. Named particle types hold motion, gravity, alpha
 * and colour settings, and emit takes a particle from a free list or a new pool entry, randomises
 * it from its type and pushes it onto the front of a doubly linked live list. update ages
 * particles and moves expired ones to the free list; render and renderAtlas walk the live list
 * through walk, which computes each position. All particles are owned by _pool, and both lists
 * link raw pointers into it.
 */
#include "engine/graphics/Emitter.hpp"

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "engine/CGR.hpp"
#include "engine/Screen.hpp"
#include "engine/atlas/AtlasRegion.hpp"
#include "platform/Error.hpp"
#include "platform/Num.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Stage.hpp"

namespace cg {

namespace {

// The platform's unseeded random fraction in [0, 1), for emission in a circle: it must not
// disturb the seeded generator's sequence.
double unseededRandom() {
    // Seeded once from std::random_device on first use.
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

} // namespace

Emitter::Emitter(const ImageType& source, int32_t frameWidth, int32_t frameHeight) {
    _class = "Emitter";
    setSource(source, frameWidth, frameHeight);
    active = true;
    particleCount = 0;
    // Smoothing is off only when the stage quality is LOW.
    smooth = !(CGR::stage && CGR::stage->get_quality() == fw::StageQuality::LOW);
}

Emitter::~Emitter() = default;

double Emitter::get_SIN() { return std::numbers::pi / 2; }

// Built once and chained to Graphic's table; particleCount has a getter only, smooth can also be
// set.
const fw::PropertyTable& Emitter::staticTable() {
    static const fw::PropertyTable table = [] {
        fw::PropertyTable t("Emitter", &Graphic::staticTable());
        t.declare<Emitter>("particleCount", [](const Emitter& e) { return e.particleCount; });
        t.declare<Emitter>("smooth", [](const Emitter& e) { return e.smooth; },
                           [](Emitter& e, bool v) { e.smooth = v; });
        return t;
    }();
    return table;
}

void Emitter::setSource(const ImageType& source, int32_t frameWidth, int32_t frameHeight) {
    const auto& type = source.get_type();
    AtlasRegionPtr region;
    // The right side is an atlas region for the tile path, the left a bitmap for blitting; a null
    // source gives a size of 0.
    if (type.isRight()) {
        region = type.right();
        _width = region ? fw::toInt(region->get_width()) : 0;
        _height = region ? fw::toInt(region->get_height()) : 0;
    } else {
        _width = type.left() ? type.left()->get_width() : 0;
        _height = type.left() ? type.left()->get_height() : 0;
    }
    if (frameWidth < 0 || frameHeight < 0)
        fw::throwError("Frame width and height can't be negative.");
    // A frame size of 0 takes the whole image.
    _frameWidth = frameWidth != 0 ? frameWidth : _width;
    _frameHeight = frameHeight != 0 ? frameHeight : _height;
    // Whole frames per row times rows: a 96 by 64 image with 32 by 32 frames gives 3 × 2 = 6;
    // spare pixels at the edges are not used.
    _frameCount = _frameWidth > 0 && _frameHeight > 0
                      ? (_width / _frameWidth) * (_height / _frameHeight)
                      : 0;
    if (type.isRight()) {
        blit = false;
        _frames.clear();
        if (region) {
            fw::Rectangle r(0, 0, _frameWidth, _frameHeight);
            // Frames are cut left to right and wrap to the next row once x reaches the width; with
            // 96 by 64 and 32 by 32 that is x 0, 32, 64 on row 0 and then row 32.
            for (int32_t i = 0; i < _frameCount; ++i) {
                _frames.push_back(region->clip(r));
                r.x += _frameWidth;
                if (r.x >= _width) {
                    r.y += _frameHeight;
                    r.x = 0;
                }
            }
        }
    } else {
        blit = true;
        _source = type.left();
    }
}

ParticleTypePtr Emitter::newType(const std::string& name, const FrameList& frames) {
    // Types are keyed by name, so a second type with the same name throws.
    if (_types.count(name)) fw::throwError("Cannot add multiple particle types of the same name");
    auto type = std::make_shared<ParticleType>(name, frames, _width, _frameWidth, _frameHeight);
    _types[name] = type;
    return type;
}

ParticleTypePtr Emitter::setMotion(const std::string& name, double angle, double distance,
                                   double duration, double angleRange, double distanceRange,
                                   double durationRange, EaseFunction ease, bool backwards) {
    // Unlike emit, these setters return null for an unknown name instead of throwing.
    auto it = _types.find(name);
    if (it == _types.end()) return nullptr;
    it->second->setMotion(angle, distance, duration, angleRange, distanceRange, durationRange,
                          std::move(ease), backwards);
    return it->second;
}

ParticleTypePtr Emitter::setGravity(const std::string& name, double gravity,
                                    double gravityRange) {
    auto it = _types.find(name);
    if (it == _types.end()) return nullptr;
    it->second->setGravity(gravity, gravityRange);
    return it->second;
}

ParticleTypePtr Emitter::setAlpha(const std::string& name, double start, double finish,
                                  EaseFunction ease) {
    auto it = _types.find(name);
    if (it == _types.end()) return nullptr;
    it->second->setAlpha(start, finish, std::move(ease));
    return it->second;
}

ParticleTypePtr Emitter::setColor(const std::string& name, int32_t start, int32_t finish,
                                  EaseFunction ease) {
    auto it = _types.find(name);
    if (it == _types.end()) return nullptr;
    it->second->setColor(start, finish, std::move(ease));
    return it->second;
}

Particle* Emitter::emit(const std::string& name, double x, double y) {
    auto it = _types.find(name);
    if (it == _types.end())
        fw::throwError("Particle type \"" + name + "\" does not exist.");
    ParticleType& type = *it->second;

    Particle* p;
    // Reuses a particle from the free list, which links through _next only; otherwise a new one is
    // owned by _pool, whose unique_ptrs keep each particle at a fixed address.
    if (_cache) {
        p = _cache;
        _cache = p->_next;
    } else {
        _pool.push_back(std::make_unique<Particle>());
        p = _pool.back().get();
    }
    // The new particle goes onto the front of the live list.
    p->_prev = nullptr;
    p->_next = _particle;
    if (_particle) _particle->_prev = p;
    _particle = p;

    p->_type = &type;
    p->_time = 0;
    // Each value is its type's base plus its range times CGR::random(); the calls come in a fixed
    // order (duration, angle, distance, gravity), so reordering them changes seeded runs.
    p->_duration = type._duration + type._durationRange * CGR::random();
    const double a = type._angle + type._angleRange * CGR::random();
    const double d = type._distance + type._distanceRange * CGR::random();
    // The move vector is the whole travel over the lifetime, with the angle in radians: angle 0
    // and distance 50 give (50, 0).
    p->_moveX = std::cos(a) * d;
    p->_moveY = std::sin(a) * d;
    p->_x = x;
    p->_y = y;
    p->_gravity = type._gravity + type._gravityRange * CGR::random();
    ++particleCount;
    return p;
}

Particle* Emitter::emitInCircle(const std::string& name, double x, double y, double radius) {
    const double b = 2 * std::numbers::pi * unseededRandom();
    const double r = unseededRandom() * radius;
    return emit(name, x + std::cos(b) * r, y + std::sin(b) * r);
}

Particle* Emitter::emitInRectangle(const std::string& name, double x, double y, double width,
                                   double height) {
    // Uses the seeded CGR::random, unlike emitInCircle.
    const double px = x + CGR::random() * width;
    const double py = y + CGR::random() * height;
    return emit(name, px, py);
}

void Emitter::update() {
    // With a fixed step each update counts one nominal frame, e.g. 1/60 s at 60; otherwise the
    // measured elapsed time.
    const double dt = CGR::fixed ? 1 / CGR::assignedFrameRate : CGR::elapsed;
    Particle* p = _particle;
    while (p) {
        // next is saved first because unlinking rewrites p->_next.
        Particle* next = p->_next;
        p->_time += dt;
        // A particle expires once its time reaches its duration, so a duration of 0 or less goes
        // at the first update.
        if (p->_duration <= p->_time) {
            if (p->_prev) p->_prev->_next = p->_next;
            else _particle = p->_next;
            if (p->_next) p->_next->_prev = p->_prev;
            p->_prev = nullptr;
            p->_next = _cache;
            _cache = p;
            --particleCount;
        }
        p = next;
    }
}

// Every live particle moves to the free list; the pool keeps its memory for later emits.
void Emitter::clear() {
    Particle* p = _particle;
    while (p) {
        Particle* next = p->_next;
        p->_prev = nullptr;
        p->_next = _cache;
        _cache = p;
        p = next;
    }
    _particle = nullptr;
    particleCount = 0;
}

// Calls draw(particle, type, t, td) for each live particle, newest first, with _p at its position.
template <class F>
void Emitter::walk(fw::Point& point, fw::Point& camera, F&& draw) {
    // The origin is the emitter's position plus point, minus the camera scaled by the scroll
    // factors.
    const double ox = x + point.x - scrollX * camera.x;
    const double oy = y + point.y - scrollY * camera.y;
    for (Particle* p = _particle; p; p = p->_next) {
        // A particle without a positive life has no progress (0 / 0); it expires at the next
        // update without being drawn.
        if (!(p->_duration > 0)) continue;
        ParticleType& type = *p->_type;
        // t is the linear progress from 0 to 1; td is eased, and backwards runs the path from end
        // to start.
        const double t = p->_time / p->_duration;
        const double td = type._ease ? type._ease(t) : t;
        const double f = type._backwards ? 1 - td : td;
        _p.x = ox + p->_x + p->_moveX * f;
        _p.y = oy + p->_y + p->_moveY * f;
        // While active, each walk adds gravity scaled by eased progress to the vertical travel, so
        // it builds over successive draws.
        if (active) p->_moveY += p->_gravity * td;
        draw(*p, type, t, td);
    }
}

void Emitter::renderParticle(const std::function<void(ParticleType&, double, double)>& fn,
                             fw::Point& point, fw::Point& camera) {
    walk(point, camera, [&](Particle&, ParticleType& type, double t, double td) {
        if (fn) fn(type, t, td);
    });
}

void Emitter::render(fw::BitmapData& target, fw::Point& point, fw::Point& camera) {
    if (!_source) return;
    walk(point, camera, [&](Particle&, ParticleType& type, double t, double td) {
        const auto& frames = *type._frames;
        const int32_t n = static_cast<int32_t>(frames.size());
        // Frame from eased progress: with 4 frames td 0.6 picks index 2; at td 1 the index is n,
        // which falls back to cell 0.
        const int32_t i = fw::toInt(td * n);
        const int32_t c = (i >= 0 && i < n) ? frames[static_cast<size_t>(i)] : 0;
        fw::Rectangle& rect = type._frame;
        // The cell's offset runs along the image and wraps at its width: cell 4 of 32-wide frames
        // in a 96-wide image gives fx 128, so y is one frame height and x is 32.
        double fx = static_cast<double>(c) * rect.width;
        rect.y = std::trunc(fx / _width) * rect.height;
        rect.x = std::fmod(fx, static_cast<double>(_width));
        // The frame is centred on the particle's position.
        _p.x -= rect.width / 2;
        _p.y -= rect.height / 2;
        // Types without a buffer are copied untinted.
        if (!type._buffer) {
            target.copyPixels(*_source, rect, _p, nullptr, nullptr, true);
            return;
        }
        const double ta = type._alphaEase ? type._alphaEase(t) : t;
        const double tc = type._colorEase ? type._colorEase(t) : t;
        _tint.alphaMultiplier = type._alpha + type._alphaRange * ta;
        _tint.redMultiplier = type._red + type._redRange * tc;
        _tint.greenMultiplier = type._green + type._greenRange * tc;
        _tint.blueMultiplier = type._blue + type._blueRange * tc;
        // Tinted path: clear the type's buffer, copy the frame to its corner, apply the colour
        // transform, then copy the result into the target.
        type._buffer->fillRect(type._bufferRect, 0);
        type._buffer->copyPixels(*_source, rect, CGR::zero, nullptr, nullptr, false);
        type._buffer->colorTransform(type._bufferRect, _tint);
        target.copyPixels(*type._buffer, type._bufferRect, _p, nullptr, nullptr, true);
    });
}

void Emitter::renderAtlas(int32_t layer, fw::Point& point, fw::Point& camera) {
    // Positions are scaled by the screen's full scale and floored to whole pixels.
    const double fsx = CGR::screen ? CGR::screen->fullScaleX : 1.0;
    const double fsy = CGR::screen ? CGR::screen->fullScaleY : 1.0;
    walk(point, camera, [&](Particle&, ParticleType& type, double t, double td) {
        const auto& frames = *type._frames;
        const int32_t n = static_cast<int32_t>(frames.size());
        // % n sends td 1 back to the first frame.
        const int32_t i = fw::toInt(n * td) % n;
        const int32_t c = (i >= 0 && i < n) ? frames[static_cast<size_t>(i)] : 0;
        // A cell outside the cut frames throws instead of drawing.
        if (c < 0 || c >= static_cast<int32_t>(_frames.size()))
            fw::throwError("Particle frame \"" + std::to_string(c) + "\" does not exist.");
        const double ta = type._alphaEase ? type._alphaEase(t) : t;
        const double tc = type._colorEase ? type._colorEase(t) : t;
        // Unrotated, like the software path.
        _frames[static_cast<size_t>(c)]->draw(
            std::floor(_p.x * fsx), std::floor(_p.y * fsy), layer, fsx, fsy, 0,
            type._red + type._redRange * tc, type._green + type._greenRange * tc,
            type._blue + type._blueRange * tc, type._alpha + type._alphaRange * ta, smooth);
    });
}

} // namespace cg
