/*
 * Finds the executable's folder through SDL and its file name through the host. Trailing
 * separators are trimmed from the folder, and an ".exe" extension, in any case, is dropped from
 * the name.
 */
#include "platform/backend/BasePath.hpp"

#include <SDL.h>

#include <cctype>

#include "platform/Host.hpp"
#include "platform/Utf8Path.hpp"

namespace fw {

std::string executableFolder() {
    char* base = SDL_GetBasePath();
    if (!base) return "";
    std::string folder = base;
    // The SDL string is copied first, because it must be released with SDL_free.
    SDL_free(base);
    return withoutTrailingSeparators(folder);
}

std::string executableName() {
    const std::string exe = host::executablePath();
    if (exe.empty()) return "";
    std::filesystem::path name = utf8Path(exe).filename();
    // The program's name on Windows is "numbrook.exe"; its installed data is under "numbrook".
    std::string extension = utf8Text(name.extension());
    // Only the extension is lower-cased, so ".EXE" is dropped as well while the name keeps its own
    // case.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".exe") name.replace_extension();
    return utf8Text(name);
}

} // namespace fw
