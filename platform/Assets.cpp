/*
 * Keeps a process-wide registry of named asset libraries and hands out assets through it. Each id
 * is first resolved to a library and a library-local id. The synchronous getters then check that
 * the asset exists and is local before calling the library, and images, fonts, sounds and music
 * are cached under the caller's id. A library reports "change" through the callback installed at
 * registration, which empties the cache and runs the change listeners. The data root, the font
 * list and the two scales are guarded by a mutex or atomics for loader threads; the rest of the
 * registry is not locked.
 */
#include "platform/Assets.hpp"

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <mutex>

#include "platform/ByteArray.hpp"
#include "platform/System.hpp"
#include "platform/Trace.hpp"
#include "platform/Utf8Path.hpp"
#include "platform/backend/BasePath.hpp"

namespace fw {

namespace {

// Indexed by the AssetType value, so the order must match the enum's declaration order;
// assetTypeName and assetTypeFromName both rely on it.
const char* const TYPE_NAMES[] = {"BINARY", "FONT", "IMAGE", "MOVIE_CLIP",
                                  "MUSIC",  "SOUND", "TEMPLATE", "TEXT"};

// All facade state lives in one object, so reset can return each part to its initial value.
struct Registry {
    std::map<std::string, std::shared_ptr<AssetLibrary>> libraries;
    bool cacheEnabled = true;
    // The four caches are keyed by the id exactly as the caller wrote it, prefix included, so
    // "ui:a.png" and a default-library "a.png" never share an entry.
    std::map<std::string, std::shared_ptr<BitmapData>> bitmaps;
    std::map<std::string, std::shared_ptr<FontAsset>> fonts;
    std::map<std::string, std::shared_ptr<SoundAsset>> sounds;
    std::map<std::string, std::shared_ptr<SoundAsset>> music; // the same id may play as either
    // One counter serves all three handler maps and starts at 1, so a key from one map finds
    // nothing when removed from another.
    Assets::ListenerKey nextKey = 1;
    std::map<Assets::ListenerKey, std::function<void()>> changeListeners;
    std::map<Assets::ListenerKey, std::function<void()>> pollHandlers;
    std::map<Assets::ListenerKey, std::function<void()>> shutdownHandlers;
    // Appended to by registerFont and copied by registeredFonts, both under fontMutex.
    std::vector<std::shared_ptr<FontAsset>> registeredFonts;
};

// A function-local static, built on first use.
Registry& registry() {
    static Registry r;
    return r;
}

// The data root is read from loader threads too.
std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}
// Non-empty text set by setDataRoot takes precedence over the discovered root; it is read and
// written under rootMutex.
std::string& rootOverride() {
    static std::string s;
    return s;
}

std::string stripSlash(std::string path) { return withoutTrailingSeparators(std::move(path)); }

// The environment wins over the executable's location. A set variable loses its trailing
// separators, while the defaultDataRoot result is returned as it comes.
std::string findDataRoot() {
    if (const char* env = System::environment("CINDERGRID_DATA_DIR", "NUMBROOK_DATA_DIR"))
        return stripSlash(env);
    return Assets::defaultDataRoot(executableFolder(), executableName());
}

// A resolved id: the library that owns it (null when neither the prefix nor "default" is
// registered) and the id to pass to that library.
struct Target {
    std::shared_ptr<AssetLibrary> library;
    std::string id;
};

// "name:rest" goes to library "name" when it is registered; anything else to "default".
Target resolve(const std::string& id) {
    Registry& r = registry();
    // Only the first colon splits: "ui:icons/a:b.png" with "ui" registered goes to library "ui" as
    // "icons/a:b.png".
    std::size_t colon = id.find(':');
    if (colon != std::string::npos) {
        auto it = r.libraries.find(id.substr(0, colon));
        if (it != r.libraries.end()) return {it->second, id.substr(colon + 1)};
    }
    // The fallback keeps the whole id, colon included: with "ui" unregistered, "ui:a.png" is asked
    // of "default" as "ui:a.png".
    auto it = r.libraries.find(Assets::DEFAULT_LIBRARY);
    return {it == r.libraries.end() ? nullptr : it->second, id};
}

// The common path of the synchronous getters: the library must have the asset as `type`.
std::shared_ptr<AssetLibrary> checked(const Target& t, const std::string& id, AssetType type,
                                      const char* kind) {
    // The three checks run in this order, and each failure traces one warning naming the kind and
    // the caller's id. An asset that exists but is not local yields null here, so it must be
    // fetched through the load functions instead.
    if (!t.library) {
        FW_TRACE("Warning: There is no asset library for the " + std::string(kind) + " asset \"" +
                 id + "\"");
        return nullptr;
    }
    if (!t.library->exists(t.id, type)) {
        FW_TRACE("Warning: There is no " + std::string(kind) + " asset with the id \"" + id + "\"");
        return nullptr;
    }
    if (!t.library->isLocal(t.id, type)) {
        FW_TRACE("Warning: The " + std::string(kind) + " asset \"" + id +
                 "\" is not available synchronously");
        return nullptr;
    }
    return t.library;
}

// Shared body of the cached getters; `get` calls the kind's getter on the resolved library with
// the library-local id.
template <class T, class Get>
std::shared_ptr<T> cachedGet(std::map<std::string, std::shared_ptr<T>>& cache,
                             const std::string& id, bool useCache, AssetType type,
                             const char* kind, Get get) {
    Registry& r = registry();
    // Passing useCache false bypasses the cache both ways: there is no lookup and no store, and an
    // entry already cached stays.
    bool caching = useCache && r.cacheEnabled;
    if (caching) {
        auto it = cache.find(id);
        // A hit returns before resolve, so the cached object is handed out even after its library
        // was unregistered, until clearCache runs.
        if (it != cache.end()) return it->second;
    }
    Target t = resolve(id);
    auto library = checked(t, id, type, kind);
    if (!library) return nullptr;
    std::shared_ptr<T> result = get(*library, t.id);
    // Null results are not stored, so a missing asset is checked again, and warned about again, on
    // every call.
    if (caching && result) cache[id] = result;
    return result;
}

using Handlers = std::map<Assets::ListenerKey, std::function<void()>>;

// Post-increment: the first key handed out is 1.
Assets::ListenerKey addHandler(Handlers& handlers, std::function<void()> handler) {
    Assets::ListenerKey key = registry().nextKey++;
    handlers[key] = std::move(handler);
    return key;
}

// A handler may add or remove handlers: walk a snapshot.
void runEach(const Handlers& handlers) {
    // Because of the copy, a handler added during this pass first runs on the next one, and one
    // removed during it still runs in this pass.
    std::vector<std::function<void()>> snapshot;
    for (auto& [key, fn] : handlers) snapshot.push_back(fn);
    // Empty std::function entries are skipped instead of being called.
    for (auto& fn : snapshot)
        if (fn) fn();
}

// Every event other than "change" is ignored. The cache is emptied before the listeners run, so
// any asset they fetch comes from the changed library.
void onLibraryEvent(AssetLibrary&, const std::string& event) {
    if (event != "change") return;
    Assets::clearCache();
    runEach(registry().changeListeners);
}

} // namespace

const char* assetTypeName(AssetType type) {
    auto i = static_cast<std::size_t>(type);
    // Out-of-range values give "" rather than reading past the table.
    return i < std::size(TYPE_NAMES) ? TYPE_NAMES[i] : "";
}

std::optional<AssetType> assetTypeFromName(const std::string& name) {
    for (std::size_t i = 0; i < std::size(TYPE_NAMES); ++i)
        if (name == TYPE_NAMES[i]) return static_cast<AssetType>(i);
    return std::nullopt;
}

// Library defaults -------------------------------------------------------------------------

void AssetLibrary::load(const std::function<void(AssetLibrary&)>& handler) {
    if (handler) handler(*this);
}
// The default delivers synchronously: the getter runs and the handler is called before this
// returns; with an empty handler the getter still runs.
void AssetLibrary::loadBitmapData(const std::string& id, Handler<BitmapData> handler) {
    auto v = getBitmapData(id);
    if (handler) handler(v);
}
void AssetLibrary::loadBytes(const std::string& id, Handler<ByteArray> handler) {
    auto v = getBytes(id);
    if (handler) handler(v);
}
void AssetLibrary::loadFont(const std::string& id, Handler<FontAsset> handler) {
    auto v = getFont(id);
    if (handler) handler(v);
}
void AssetLibrary::loadMovieClip(const std::string& id, Handler<MovieClip> handler) {
    auto v = getMovieClip(id);
    if (handler) handler(v);
}
void AssetLibrary::loadMusic(const std::string& id, Handler<SoundAsset> handler) {
    auto v = getMusic(id);
    if (handler) handler(v);
}
void AssetLibrary::loadSound(const std::string& id, Handler<SoundAsset> handler) {
    auto v = getSound(id);
    if (handler) handler(v);
}
void AssetLibrary::loadText(const std::string& id, TextHandler handler) {
    auto v = getText(id);
    if (handler) handler(v);
}

// Facade ------------------------------------------------------------------------------------

void Assets::registerLibrary(const std::string& name, std::shared_ptr<AssetLibrary> library) {
    Registry& r = registry();
    // A null library only erases the name; erasing a name that was never registered does nothing.
    if (!library) {
        r.libraries.erase(name);
        return;
    }
    // Overwrites whatever eventCallback the library had.
    library->eventCallback = onLibraryEvent;
    r.libraries[name] = std::move(library);
}

std::shared_ptr<AssetLibrary> Assets::getLibrary(const std::string& name) {
    auto& libs = registry().libraries;
    auto it = libs.find(name);
    return it == libs.end() ? nullptr : it->second;
}

bool Assets::hasLibrary(const std::string& name) { return getLibrary(name) != nullptr; }

bool Assets::exists(const std::string& id, std::optional<AssetType> type) {
    Target t = resolve(id);
    // Unlike the getters, this asks only exists, not isLocal, and traces nothing.
    return t.library && t.library->exists(t.id, type);
}

std::shared_ptr<BitmapData> Assets::getBitmapData(const std::string& id, bool useCache) {
    return cachedGet(registry().bitmaps, id, useCache, AssetType::IMAGE, "image",
                     [](AssetLibrary& l, const std::string& i) { return l.getBitmapData(i); });
}

std::shared_ptr<ByteArray> Assets::getBytes(const std::string& id) {
    Target t = resolve(id);
    auto library = checked(t, id, AssetType::BINARY, "binary");
    // Bytes and text are never cached: each call reaches the library's getter again.
    return library ? library->getBytes(t.id) : nullptr;
}

std::shared_ptr<FontAsset> Assets::getFont(const std::string& id, bool useCache) {
    return cachedGet(registry().fonts, id, useCache, AssetType::FONT, "font",
                     [](AssetLibrary& l, const std::string& i) { return l.getFont(i); });
}

std::shared_ptr<SoundAsset> Assets::getSound(const std::string& id, bool useCache) {
    return cachedGet(registry().sounds, id, useCache, AssetType::SOUND, "sound",
                     [](AssetLibrary& l, const std::string& i) { return l.getSound(i); });
}

std::shared_ptr<SoundAsset> Assets::getMusic(const std::string& id, bool useCache) {
    return cachedGet(registry().music, id, useCache, AssetType::MUSIC, "music",
                     [](AssetLibrary& l, const std::string& i) { return l.getMusic(i); });
}

std::optional<std::string> Assets::getText(const std::string& id) {
    Target t = resolve(id);
    auto library = checked(t, id, AssetType::TEXT, "text");
    return library ? library->getText(t.id) : std::nullopt;
}

std::optional<std::string> Assets::getPath(const std::string& id) {
    Target t = resolve(id);
    // No exists or isLocal check here; the library alone decides.
    return t.library ? t.library->getPath(t.id) : std::nullopt;
}

std::vector<std::string> Assets::list(std::optional<AssetType> type, const std::string& library) {
    auto lib = getLibrary(library);
    return lib ? lib->list(type) : std::vector<std::string>{};
}

void Assets::loadBitmapData(const std::string& id, AssetLibrary::Handler<BitmapData> handler) {
    Target t = resolve(id);
    // An unregistered target calls the handler at once with null. Otherwise the library decides
    // when the handler runs, and the facade neither checks existence nor consults the cache.
    if (!t.library) {
        if (handler) handler(nullptr);
        return;
    }
    t.library->loadBitmapData(t.id, std::move(handler));
}

void Assets::loadText(const std::string& id, AssetLibrary::TextHandler handler) {
    Target t = resolve(id);
    if (!t.library) {
        if (handler) handler(std::nullopt);
        return;
    }
    t.library->loadText(t.id, std::move(handler));
}

bool Assets::get_cacheEnabled() { return registry().cacheEnabled; }
void Assets::set_cacheEnabled(bool enabled) { registry().cacheEnabled = enabled; }

// Only the four asset caches are emptied; libraries, listeners and the cache switch are kept.
void Assets::clearCache() {
    Registry& r = registry();
    r.bitmaps.clear();
    r.fonts.clear();
    r.sounds.clear();
    r.music.clear();
}

bool Assets::isCached(const std::string& id) {
    Registry& r = registry();
    // True if the id is in any of the four caches, whatever its kind.
    return r.bitmaps.count(id) || r.fonts.count(id) || r.sounds.count(id) || r.music.count(id);
}

Assets::ListenerKey Assets::addChangeListener(std::function<void()> listener) {
    return addHandler(registry().changeListeners, std::move(listener));
}

void Assets::removeChangeListener(ListenerKey key) { registry().changeListeners.erase(key); }

Assets::ListenerKey Assets::addPollHandler(std::function<void()> handler) {
    return addHandler(registry().pollHandlers, std::move(handler));
}

void Assets::removePollHandler(ListenerKey key) { registry().pollHandlers.erase(key); }

void Assets::poll() { runEach(registry().pollHandlers); }

Assets::ListenerKey Assets::addShutdownHandler(std::function<void()> handler) {
    return addHandler(registry().shutdownHandlers, std::move(handler));
}

void Assets::removeShutdownHandler(ListenerKey key) { registry().shutdownHandlers.erase(key); }

void Assets::shutdown() { runEach(registry().shutdownHandlers); }

std::string Assets::defaultDataRoot(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    // An empty folder gives ".", the current directory.
    if (folder.empty()) return ".";
    std::error_code ec;
    // The error_code overloads turn filesystem errors into false instead of exceptions. For folder
    // "/opt/g/bin" and name "game", this gives the folder when "/opt/g/bin/manifest" is a file,
    // else "/opt/g/share/game" when that holds a manifest, else the folder. An empty name skips
    // the share lookup.
    if (fs::is_regular_file(utf8Path(folder) / "manifest", ec) || name.empty()) return folder;
    const fs::path installed = utf8Path(folder).parent_path() / "share" / utf8Path(name);
    if (fs::is_regular_file(installed / "manifest", ec)) return utf8Text(installed);
    return folder;
}

std::string Assets::dataRoot() {
    std::lock_guard<std::mutex> lock(rootMutex());
    // The override is checked on each call, so setDataRoot takes effect at once. The default is
    // found only on the first call made without an override and kept even if the environment
    // changes later.
    if (!rootOverride().empty()) return rootOverride();
    static const std::string root = findDataRoot();
    return root;
}

void Assets::setDataRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(rootMutex());
    // "" is stored as is and means "use the default"; any other root loses its trailing
    // separators, so "/data/" becomes "/data".
    rootOverride() = root.empty() ? root : stripSlash(root);
}

bool Assets::isAbsolutePath(const std::string& path) {
    // Windows counts "C:\x", "\\server\share" and "\x" (either separator) and "C:x"; none of
    // them is below the data root.
    const std::filesystem::path p = utf8Path(path);
    // Either root part marks a path absolute; "C:x" has a root name but no root directory.
    return p.has_root_name() || p.has_root_directory();
}

std::string Assets::resolvePath(const std::string& path) {
    if (isAbsolutePath(path)) return path;
    std::string root = dataRoot();
    // Root "/data" and "img/a.png" give "/data/img/a.png"; an empty path gives the root itself.
    return path.empty() ? root : root + "/" + path;
}

// Fonts may be registered from a loader thread.
static std::mutex& fontMutex() {
    static std::mutex m;
    return m;
}

void Assets::registerFont(std::shared_ptr<FontAsset> font) {
    // Null fonts are dropped without a trace; duplicates are kept.
    if (!font) return;
    std::lock_guard<std::mutex> lock(fontMutex());
    registry().registeredFonts.push_back(std::move(font));
}

std::vector<std::shared_ptr<FontAsset>> Assets::registeredFonts() {
    std::lock_guard<std::mutex> lock(fontMutex());
    // Returns a copy taken under the lock, so callers can iterate while other threads register
    // fonts.
    return registry().registeredFonts;
}

namespace {
std::atomic<double> outputScale{0};
std::atomic<double> imageScale{0};
} // namespace

// Zero, negative and NaN all fail "> 0" and store 0, the "unknown" value.
void Assets::set_outputScale(double scale) { outputScale = scale > 0 ? scale : 0; }
void Assets::set_imageScale(double scale) { imageScale = scale > 0 ? scale : 0; }
// Output 2 and image 1.5 give 3; either left at 0 gives 0.
double Assets::get_textureScale() { return outputScale * imageScale; }

// The data-root override and the key counter are not touched here.
void Assets::reset() {
    outputScale = 0;
    imageScale = 0;
    Registry& r = registry();
    r.libraries.clear();
    r.cacheEnabled = true;
    clearCache();
    r.changeListeners.clear();
    r.pollHandlers.clear();
    r.shutdownHandlers.clear();
    std::lock_guard<std::mutex> lock(fontMutex());
    r.registeredFonts.clear();
}

} // namespace fw
