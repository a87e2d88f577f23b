#pragma once
// A graphic that spawns, moves, fades and draws many small sprites (particles) cut from one
// source image divided into equal frames. Particle kinds are ParticleType templates registered
// by name. update() only ages particles; motion, alpha and colour are computed at draw time from
// each particle's progress through its life.
//
// Software path (bitmap source): each particle's frame is centred on the particle. Hardware path
// (atlas region source): one unrotated tile per particle with its top-left corner at the particle,
// in window pixels. The game compensates for the difference.
//
// Particles are pooled: expired ones wait in a free list and are reused, so a steady stream
// allocates nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Graphic.hpp"
#include "engine/graphics/Particle.hpp"
#include "engine/graphics/ParticleType.hpp"
#include "platform/geom/ColorTransform.hpp"
#include "platform/geom/Point.hpp"

namespace cg {

class Emitter : public Graphic {
public:
    // source: a bitmap (software) or an atlas region (hardware); frame sizes 0 mean the whole
    // source.
    explicit Emitter(const ImageType& source, int32_t frameWidth = 0, int32_t frameHeight = 0);
    ~Emitter() override;

    // By name: particleCount, smooth.
    static const fw::PropertyTable& staticTable();
    const fw::PropertyTable& propertyTable() const override { return staticTable(); }

    static double get_SIN();  // pi / 2: the turn that makes a cosine a sine

    // Live particles.
    int32_t particleCount = 0;
    // Smoothing of hardware tiles.
    bool smooth = true;

    void update() override;
    void render(fw::BitmapData& target, fw::Point& point, fw::Point& camera) override;
    // Throws "Particle frame \"<n>\" does not exist." for a frame number at or past the number of
    // frames cut from the source.
    void renderAtlas(int32_t layer, fw::Point& point, fw::Point& camera) override;

    // Replaces the source and its frames; registered types and live particles stay.
    virtual void setSource(const ImageType& source, int32_t frameWidth = 0,
                           int32_t frameHeight = 0);
    // Moves every live particle to the free list.
    virtual void clear();
    // Walks the live particles as the draws do and calls fn(type, t, eased t) with the particle's
    // position in get_p(); draws nothing.
    virtual void renderParticle(
        const std::function<void(ParticleType&, double, double)>& fn, fw::Point& point,
        fw::Point& camera);

    // Throws "Cannot add multiple particle types of the same name".
    virtual ParticleTypePtr newType(const std::string& name, const FrameList& frames = nullptr);
    // The four setters return the type, or null when no type has the name. Angles in degrees.
    virtual ParticleTypePtr setMotion(const std::string& name, double angle, double distance,
                                      double duration, double angleRange = 0,
                                      double distanceRange = 0, double durationRange = 0,
                                      EaseFunction ease = nullptr, bool backwards = false);
    // Gravity: pixels added to the downward travel at each draw, times the eased progress (plus
    // a random part up to gravityRange).
    virtual ParticleTypePtr setGravity(const std::string& name, double gravity = 0,
                                       double gravityRange = 0);
    // Fades from `start` to `finish` alpha over the particle's life.
    virtual ParticleTypePtr setAlpha(const std::string& name, double start = 1,
                                     double finish = 0, EaseFunction ease = nullptr);
    // Tints from `start` to `finish` (0xRRGGBB) over the particle's life.
    virtual ParticleTypePtr setColor(const std::string& name, int32_t start = 0xFFFFFF,
                                     int32_t finish = 0, EaseFunction ease = nullptr);

    // Spawn one particle at (x, y) relative to the emitter (four draws of the seeded generator).
    // Throws "Particle type \"<name>\" does not exist." for an unknown name. The pointer stays
    // valid while the emitter lives.
    virtual Particle* emit(const std::string& name, double x = 0, double y = 0);
    // At a random point of the disc (the platform's unseeded random source).
    virtual Particle* emitInCircle(const std::string& name, double x, double y, double radius);
    // At a random point of the rectangle (two more seeded draws, x first).
    virtual Particle* emitInRectangle(const std::string& name, double x, double y, double width,
                                      double height);

    // Newest first; null when none.
    Particle* get_firstParticle() const { return _particle; }
    Particle* get_firstCached() const { return _cache; }  // the first free particle, or null
    const fw::Point& get_p() const { return _p; }  // the position renderParticle reports
    int32_t get_frameCount() const { return _frameCount; }  // frames cut from the source

private:
    template <class F>
    void walk(fw::Point& point, fw::Point& camera, F&& draw);

    std::map<std::string, ParticleTypePtr> _types;
    Particle* _particle = nullptr;
    Particle* _cache = nullptr;
    std::vector<std::unique_ptr<Particle>> _pool;
    BitmapDataPtr _source;
    int32_t _width = 0;
    int32_t _height = 0;
    int32_t _frameWidth = 0;
    int32_t _frameHeight = 0;
    int32_t _frameCount = 0;
    std::vector<AtlasRegionPtr> _frames;
    fw::Point _p;
    fw::ColorTransform _tint;
};

} // namespace cg
