#pragma once
// SDL's software renderer on a 4 x 4 surface: everything a benchmark draws lies outside it, so
// rasterising costs next to nothing and what is measured is the CPU work before it.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

namespace benchsupport {

class SoftwareTarget {
public:
    SoftwareTarget() {
        _surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        _renderer = _surface != nullptr ? SDL_CreateSoftwareRenderer(_surface) : nullptr;
        if (_renderer == nullptr) {
            std::fprintf(stderr, "no software renderer: %s\n", SDL_GetError());
            std::exit(1);
        }
    }
    ~SoftwareTarget() {
        SDL_DestroyRenderer(_renderer);
        SDL_FreeSurface(_surface);
    }
    SoftwareTarget(const SoftwareTarget&) = delete;
    SoftwareTarget& operator=(const SoftwareTarget&) = delete;

    SDL_Renderer* renderer() const { return _renderer; }

private:
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _renderer = nullptr;
};

} // namespace benchsupport
