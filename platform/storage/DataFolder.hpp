#pragma once
// The user's data folder, where local shared objects live, and the mapping of shared-object names
// to file names inside it.
//
// The folder is <base>/<company>/<file>/ from Lib::setPackage's company and file (the company is
// left out when empty). <base> depends on the host:
// - Linux and the browser follow the XDG rules (baseFolder): $XDG_DATA_HOME when it is an
//   absolute path, else $HOME/.local/share (HOME from the password database when unset or
//   relative). An empty or relative XDG_DATA_HOME counts as unset.
// - Windows takes the roaming application data (roamingFolder): the known folder RoamingAppData,
//   else %APPDATA%, so the saves are in %APPDATA%\<company>\<file>\ and follow a roaming profile.
// Components are encoded with encodeName, so no identity can point outside <base>. Paths are
// UTF-8 and written with the host's separator ('\' on Windows, which accepts '/' too).
#include <string>

#include "platform/storage/FileSystem.hpp"

namespace fw {

class DataFolder {
public:
    DataFolder() = delete;

    // The folder, with a trailing separator, created (owner-only) on first use and remembered for
    // the current identity. Empty when no folder can be had: then saving is off, and one trace
    // line says why (once per identity).
    static const std::string& path();
    // False when the folder can be read but not written: the saves in it are read, never
    // written (one trace line says so). True for an override.
    static bool writable();

    // Turns saving off until reset(): path() is empty from now on, and one trace line gives the
    // reason (a browser whose lasting storage cannot be opened).
    static void disable(const std::string& reason);

    // Forgets the remembered folder, any override and a disable (tests; a changed identity is
    // noticed without it).
    static void reset();
    // Uses this folder instead of the computed one (tests). It must exist; no trailing separator
    // needed.
    static void setOverride(const std::string& folder);

    // <base> by the XDG rules from the given environment values (either may be null), without a
    // trailing '/'; empty when neither gives an absolute path and the password database has no
    // home.
    static std::string baseFolder(const char* xdgDataHome, const char* home);
    // <base> on Windows from the known folder and %APPDATA% (UTF-8, either may be null): the first
    // that is an absolute path (a drive letter or \\server), without a trailing separator; empty
    // when neither is.
    static std::string roamingFolder(const char* knownFolder, const char* appData);

    // A deterministic, injective mapping of any text to one non-empty file-name component that
    // is never "." or "..", holds no '/', '\' or NUL, and stays readable: letters, digits, '-',
    // '_' and non-leading '.' are kept, every other byte becomes %XX; the empty text becomes
    // "%". Very long names are shortened with a hash of the whole name to stay under the
    // file-name limit. Where the host's names ignore case (Windows), upper-case letters become
    // %XX too; where it refuses device names and a trailing '.', those are escaped as well (the
    // first character of CON, NUL, COM1..., the last '.').
    static std::string encodeName(const std::string& name);
    // The same under the given rules instead of the host's.
    static std::string encodeName(const std::string& name, FileSystem::NameRules rules);
};

} // namespace fw
