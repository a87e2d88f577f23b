#include "platform/storage/DataFolder.hpp"

#include <cstdint>
#include <cstdio>

#include "platform/Lib.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/FileSystem.hpp"

namespace fw {

namespace {

using FS = FileSystem;

struct FolderState {
    bool resolved = false;
    std::string company, file;  // identity the folder was resolved for
    std::string folder;
    bool writable = true;
    std::string override;
    bool disabled = false;
};

FolderState& folderState() {
    static FolderState s;
    return s;
}

bool isAbsolute(const char* p) { return p && p[0] == '/'; }

// A drive-letter path ("C:\", "C:/") or a network one ("\\server\share").
bool isWindowsAbsolute(const char* p) {
    if (!p) return false;
    auto sep = [](char c) { return c == '/' || c == '\\'; };
    bool letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
    return (letter && p[1] == ':' && sep(p[2])) || (sep(p[0]) && sep(p[1]));
}

std::string stripSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The device names Windows opens whatever the extension (CON, NUL, COM1...), in any case.
bool isDeviceName(const std::string& stem) {
    std::string u;
    for (char c : stem) u += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (u == "CON" || u == "PRN" || u == "AUX" || u == "NUL") return true;
    return u.size() == 4 && (u.rfind("COM", 0) == 0 || u.rfind("LPT", 0) == 0) && u[3] >= '0' && u[3] <= '9';
}

// Without the separators that end it, but never shorter than its root ("/", "C:\").
std::string stripSeparators(std::string s) {
    const size_t root = FS::rootLength(s);
    while (s.size() > 1 && s.size() > root && FS::isSeparator(s.back())) s.pop_back();
    return s;
}

// mkdir -p; base itself may be created too. Returns an error text.
std::string makeFolders(const std::string& path) {
    size_t pos = FS::rootLength(path);
    while (pos < path.size()) {
        size_t next = pos;
        while (next < path.size() && !FS::isSeparator(path[next])) ++next;
        if (next > pos) {
            const std::string partial = path.substr(0, next);
            if (!FS::makeFolder(partial))
                return "cannot create " + partial + ": " + FS::describe(FS::error());
        }
        pos = next + 1;
    }
    switch (FS::kindOf(path, true)) {
    case FS::Kind::MISSING:
        return "cannot open " + path + ": " + FS::describe(FS::error());
    case FS::Kind::FOLDER:
        break;
    default:
        return path + " is not a folder";
    }
    if (!FS::canList(path)) return "cannot read " + path + ": " + FS::describe(FS::error());
    return "";
}

// Upper-case letters are escaped where case is ignored, so that no two names meet; a trailing '.'
// (which Windows drops) and a device name before the first '.' (which Windows opens as the
// device) are escaped where those rules hold. The escapes decode back to the name, so the mapping
// stays injective.
std::string encode(const std::string& name, FS::NameRules rules) {
    static const char* HEX = "0123456789ABCDEF";
    if (name.empty()) return "%";
    auto escape = [](unsigned char c) { return std::string{'%', HEX[c >> 4], HEX[c & 15]}; };
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z' && !rules.caseBlind) || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || (c == '.' && i > 0 && !(rules.windowsNames && i + 1 == name.size()));
        if (keep) out += static_cast<char>(c);
        else out += escape(c);
    }
    if (rules.windowsNames && isDeviceName(out.substr(0, out.find('.'))))
        out = escape(static_cast<unsigned char>(out[0])) + out.substr(1);
    // Room under the usual 255-byte limit for the longest name made from it, a backup's temporary
    // file, ".json.bak.tmp-<pid>-<16 hex digits>-<count>" (at most 62 bytes), and for
    // ".json.corrupt-<time>-n".
    constexpr size_t MAX = 180;
    if (out.size() > MAX) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a of the whole name
        for (unsigned char c : name) {
            h ^= c;
            h *= 1099511628211ull;
        }
        char tail[20];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
        out.resize(MAX - 17);
        // Never cut an escape in half.
        size_t pct = out.rfind('%');
        if (pct != std::string::npos && pct + 3 > out.size()) out.resize(pct);
        out += tail;  // '~' is always escaped elsewhere, so shortened names cannot meet plain ones
    }
    return out;
}

} // namespace

std::string DataFolder::baseFolder(const char* xdgDataHome, const char* home) {
    if (isAbsolute(xdgDataHome)) return stripSlashes(xdgDataHome);
    std::string h = isAbsolute(home) ? std::string(home) : FS::homeFromAccount();
    if (!isAbsolute(h.c_str())) return "";
    h = stripSlashes(h);
    return (h == "/" ? "" : h) + "/.local/share";
}

std::string DataFolder::roamingFolder(const char* knownFolder, const char* appData) {
    for (const char* p : {knownFolder, appData}) {
        if (!isWindowsAbsolute(p)) continue;
        std::string s = p;
        const size_t root = s.size() >= 3 && s[1] == ':' ? 3 : 2;
        while (s.size() > root && (s.back() == '/' || s.back() == '\\')) s.pop_back();
        return s;
    }
    return "";
}

std::string DataFolder::encodeName(const std::string& name) { return encode(name, FS::nameRules()); }

std::string DataFolder::encodeName(const std::string& name, FileSystem::NameRules rules) {
    return encode(name, rules);
}

const std::string& DataFolder::path() {
    auto& s = folderState();
    if (s.disabled) {
        static const std::string none;
        return none;
    }
    if (!s.override.empty()) return s.override;
    if (s.resolved && s.company == Lib::company() && s.file == Lib::file()) return s.folder;
    s.resolved = true;
    s.company = Lib::company();
    s.file = Lib::file();
    s.folder.clear();
    s.writable = true;

    std::string whyNone;
    std::string base = FS::userDataBase(whyNone);
    if (base.empty()) {
        FW_TRACE("Saving is off: no data folder (" + whyNone + ")");
        return s.folder;
    }
    // The identity keeps its case: it names the application's folder as the user sees it.
    FS::NameRules rules = FS::nameRules();
    rules.caseBlind = false;
    const char sep = FS::separator();
    std::string folder = stripSeparators(base);
    if (!FS::isSeparator(folder.back())) folder += sep;
    if (!s.company.empty()) folder += encode(s.company, rules) + sep;
    folder += encode(s.file.empty() ? std::string("app") : s.file, rules);
    std::string error = makeFolders(folder);
    if (!error.empty()) {
        FW_TRACE("Saving is off: " + error);
        return s.folder;
    }
    s.folder = folder + sep;
    // Saves in a folder that can be read but not written are still opened, never replaced.
    if (!FS::canWriteInto(folder)) {
        s.writable = false;
        FW_TRACE("Saving is off: cannot write into " + folder + ": " + FS::describe(FS::error()) +
                 "; the saves there are only read");
    }
    return s.folder;
}

bool DataFolder::writable() {
    const auto& s = folderState();
    return !s.override.empty() || path().empty() || s.writable;
}

void DataFolder::disable(const std::string& reason) {
    auto& s = folderState();
    if (!s.disabled) FW_TRACE("Saving is off: " + reason);
    s.disabled = true;
}

void DataFolder::reset() { folderState() = FolderState{}; }

void DataFolder::setOverride(const std::string& folder) {
    if (folder.empty()) {
        folderState().override.clear();
        return;
    }
    std::string f = stripSeparators(folder);
    if (!FS::isSeparator(f.back())) f += FS::separator();
    folderState().override = f;
}

} // namespace fw
