#include "platform/backend/BasePath.hpp"

#include <SDL.h>

namespace fw {

std::string executableFolder() {
    char* base = SDL_GetBasePath();
    if (!base) return "";
    std::string folder = base;
    SDL_free(base);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace fw
