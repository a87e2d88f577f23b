#include "platform/storage/DataFolder.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/Lib.hpp"
#include "platform/Trace.hpp"

namespace fw {

namespace {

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

std::string homeFromPasswd() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result) return "";
    return isAbsolute(result->pw_dir) ? result->pw_dir : "";
}

std::string stripSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// mkdir -p for the part below base; base itself may be created too. Returns an error text.
std::string makeFolders(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t next = path.find('/', pos + 1);
        if (next == std::string::npos) next = path.size();
        partial = path.substr(0, next);
        pos = next;
        if (partial.empty() || partial == "/") continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create " + partial + ": " + std::strerror(errno);
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "cannot open " + path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
    if (access(path.c_str(), R_OK | X_OK) != 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    return "";
}

} // namespace

std::string DataFolder::baseFolder(const char* xdgDataHome, const char* home) {
    if (isAbsolute(xdgDataHome)) return stripSlashes(xdgDataHome);
    std::string h = isAbsolute(home) ? std::string(home) : homeFromPasswd();
    if (h.empty()) return "";
    h = stripSlashes(h);
    return (h == "/" ? "" : h) + "/.local/share";
}

std::string DataFolder::encodeName(const std::string& name) {
    static const char* HEX = "0123456789ABCDEF";
    if (name.empty()) return "%";
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || (c == '.' && i > 0);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    // Room for ".json.bak", ".json.tmp" and ".corrupt-<time>-n" under the usual 255-byte limit.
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

    std::string base = baseFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (base.empty()) {
        FW_TRACE("Saving is off: no data folder (neither XDG_DATA_HOME nor HOME is an absolute path)");
        return s.folder;
    }
    std::string folder = base;
    if (!s.company.empty()) folder += "/" + encodeName(s.company);
    folder += "/" + encodeName(s.file.empty() ? std::string("app") : s.file);
    std::string error = makeFolders(folder);
    if (!error.empty()) {
        FW_TRACE("Saving is off: " + error);
        return s.folder;
    }
    s.folder = folder + "/";
    // Saves in a folder that can be read but not written are still opened, never replaced.
    if (access(folder.c_str(), W_OK) != 0) {
        s.writable = false;
        FW_TRACE("Saving is off: cannot write into " + folder + ": " + std::strerror(errno) +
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
    folderState().override = folder.empty() ? "" : stripSlashes(folder) + "/";
}

} // namespace fw
