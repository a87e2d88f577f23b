#pragma once
// The framework's asset facade: a registry of asset libraries by name, the library interface
// they implement, and a cache of what the facade handed out.
//
// Ids are relative asset paths ("graphics/1/piece.png"). An id of the form "name:rest" whose
// prefix names a registered library is looked up in that library; every other id goes to the
// library registered as "default". The facade runs on the main thread only.
//
// Fonts and sounds are handed out as plain records (file path and/or bytes) until the text and
// sound classes take them over; FontAsset and SoundAsset are that seam.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fw {

class BitmapData;
class ByteArray;
class MovieClip;

enum class AssetType { BINARY, FONT, IMAGE, MOVIE_CLIP, MUSIC, SOUND, TEMPLATE, TEXT };

// "BINARY", "FONT", ... as written in a manifest.
const char* assetTypeName(AssetType type);
// The member whose name is exactly `name`; nullopt for any other text.
std::optional<AssetType> assetTypeFromName(const std::string& name);

// A font asset: either a file (path set, no bytes) or a font carried in memory (bytes set).
// `fontName` is the name text formats use to pick the font.
struct FontAsset {
    std::string fontName;                  // the name text formats use
    std::string path;                      // "" for an in-memory font
    std::shared_ptr<const ByteArray> bytes; // null for a file font
};

// A sound asset: the file to stream or decode, and whether it plays as music.
struct SoundAsset {
    std::string path;                       // the file, or "" for an in-memory sound
    bool forceMusic = false;                // streamed as music rather than decoded whole
    std::shared_ptr<const ByteArray> bytes; // in-memory sound data, null for a file sound
};

// The interface of one asset library. The defaults answer "nothing here" and deliver
// asynchronous loads at once through the synchronous getters. Getters may be called from a
// loader thread, so an implementation's getters must be safe to call off the main thread.
class AssetLibrary {
public:
    // Receives a library's events (see eventCallback).
    using EventCallback = std::function<void(AssetLibrary& library, const std::string& event)>;
    // Receives a loaded asset, or null when it could not be had.
    template <class T> using Handler = std::function<void(std::shared_ptr<T>)>;
    // Receives a loaded text, or nullopt.
    using TextHandler = std::function<void(std::optional<std::string>)>;

    virtual ~AssetLibrary() = default;

    // Installed by the facade on registration; a library calls it with "change" when its
    // contents changed (the facade then drops its cache and tells its change listeners).
    EventCallback eventCallback;

    // Whether the library has the id as the type; `type` nullopt means "of any kind".
    virtual bool exists(const std::string& /*id*/, std::optional<AssetType> /*type*/) { return false; }
    // The getters: the asset of the id, made or read now; null (nullopt) when there is none.
    virtual std::shared_ptr<BitmapData> getBitmapData(const std::string& /*id*/) { return nullptr; }
    virtual std::shared_ptr<ByteArray> getBytes(const std::string& /*id*/) { return nullptr; }  // (see getBitmapData)
    virtual std::shared_ptr<FontAsset> getFont(const std::string& /*id*/) { return nullptr; }  // (see getBitmapData)
    virtual std::shared_ptr<MovieClip> getMovieClip(const std::string& /*id*/) { return nullptr; }  // (see getBitmapData)
    virtual std::shared_ptr<SoundAsset> getMusic(const std::string& /*id*/) { return nullptr; }  // (see getBitmapData)
    // The file of the id, resolved against the data root.
    virtual std::optional<std::string> getPath(const std::string& /*id*/) { return std::nullopt; }
    virtual std::shared_ptr<SoundAsset> getSound(const std::string& /*id*/) { return nullptr; }  // (see getBitmapData)
    virtual std::optional<std::string> getText(const std::string& /*id*/) { return std::nullopt; }  // (see getBitmapData)
    // Whether the asset can be had at once, without loading (true here).
    virtual bool isLocal(const std::string& /*id*/, std::optional<AssetType> /*type*/) { return true; }
    // The ids of the type (of any kind for nullopt).
    virtual std::vector<std::string> list(std::optional<AssetType> /*type*/) { return {}; }

    // Calls handler(*this) at once.
    virtual void load(const std::function<void(AssetLibrary&)>& handler);
    // The asynchronous loads: the handler receives the asset later (here: at once, from the
    // getter).
    virtual void loadBitmapData(const std::string& id, Handler<BitmapData> handler);
    virtual void loadBytes(const std::string& id, Handler<ByteArray> handler);  // (see loadBitmapData)
    virtual void loadFont(const std::string& id, Handler<FontAsset> handler);  // (see loadBitmapData)
    virtual void loadMovieClip(const std::string& id, Handler<MovieClip> handler);  // (see loadBitmapData)
    virtual void loadMusic(const std::string& id, Handler<SoundAsset> handler);  // (see loadBitmapData)
    virtual void loadSound(const std::string& id, Handler<SoundAsset> handler);  // (see loadBitmapData)
    virtual void loadText(const std::string& id, TextHandler handler);  // (see loadBitmapData)
    virtual void unload() {}  // releases what the library holds; nothing here
};

class Assets {
public:
    static constexpr const char* DEFAULT_LIBRARY = "default";  // the library of ids without a "name:" prefix

    // Registers (or replaces) a library under `name` and installs the facade's change handler as
    // its eventCallback. A null library unregisters the name.
    static void registerLibrary(const std::string& name, std::shared_ptr<AssetLibrary> library);
    static std::shared_ptr<AssetLibrary> getLibrary(const std::string& name);  // null when none
    static bool hasLibrary(const std::string& name);  // a library is registered under the name

    // Each getter asks the library `exists` with the kind's type, then `isLocal`, and only then
    // calls the library's getter. A missing asset gives null (and one warning trace line).
    // With useCache and the cache enabled, results are kept and handed out again (same object).
    static bool exists(const std::string& id, std::optional<AssetType> type = std::nullopt);
    static std::shared_ptr<BitmapData> getBitmapData(const std::string& id, bool useCache = true);  // an image
    static std::shared_ptr<ByteArray> getBytes(const std::string& id);  // a file's bytes
    static std::shared_ptr<FontAsset> getFont(const std::string& id, bool useCache = true);  // a font
    static std::shared_ptr<SoundAsset> getSound(const std::string& id, bool useCache = true);  // a sound
    static std::shared_ptr<SoundAsset> getMusic(const std::string& id, bool useCache = true);  // a music track
    static std::optional<std::string> getText(const std::string& id);  // a text file's contents
    static std::optional<std::string> getPath(const std::string& id);  // the asset's file
    // Ids of the default library (or of `library`) that exist as `type`.
    static std::vector<std::string> list(std::optional<AssetType> type = std::nullopt,
                                         const std::string& library = DEFAULT_LIBRARY);

    // Asynchronous forms: the handler runs later on the main thread (or at once for libraries
    // that load synchronously). An unknown library gives the handler null.
    static void loadBitmapData(const std::string& id, AssetLibrary::Handler<BitmapData> handler);
    static void loadText(const std::string& id, AssetLibrary::TextHandler handler);  // (see loadBitmapData)

    // The facade's cache switch (on by default) and its contents.
    static bool get_cacheEnabled();
    static void set_cacheEnabled(bool enabled);
    static void clearCache();  // drops every cached asset
    static bool isCached(const std::string& id);  // the id's asset is cached

    // The key that removes a listener or a handler.
    using ListenerKey = int;
    // Told (on the main thread) when a library signals "change", after the cache was cleared.
    static ListenerKey addChangeListener(std::function<void()> listener);
    static void removeChangeListener(ListenerKey key);

    // Background work that must run on the main thread each time the framework polls its timers
    // (after the due timers). Libraries with loader threads register their delivery here.
    static ListenerKey addPollHandler(std::function<void()> handler);
    static void removePollHandler(ListenerKey key);
    // Runs every poll handler once; the framework's timer poll calls it.
    static void poll();
    // Work to end before the program does, such as loader threads that read the framework's
    // statics. Lib::shutdown runs every shutdown handler, before it closes the window.
    static ListenerKey addShutdownHandler(std::function<void()> handler);
    static void removeShutdownHandler(ListenerKey key);
    static void shutdown();  // runs every shutdown handler (they stay registered)

    // The program's data root, found once: the environment variable CINDERGRID_DATA_DIR (or the
    // game's NUMBROOK_DATA_DIR) when set, else defaultDataRoot() of the running executable. Ends
    // without a slash.
    static std::string dataRoot();
    // Where a program `name` in `folder` keeps its data: that folder while it holds a manifest
    // (a build tree, an unpacked game); else, for a program installed as <prefix>/bin/<name>,
    // <prefix>/share/<name> when that holds a manifest; else the folder itself ("." for none).
    static std::string defaultDataRoot(const std::string& folder, const std::string& name);
    // For tests: use `root` from now on ("" returns to the default).
    static void setDataRoot(const std::string& root);
    // An asset path against the data root; absolute paths are returned unchanged.
    static std::string resolvePath(const std::string& path);
    // True for a path that names its place without the data root: one with a root directory or,
    // on Windows, a drive or a server (C:\x, \\server\x, C:x, \x, with either separator).
    static bool isAbsolutePath(const std::string& path);

    // The framework's font registry until the text classes own it: registering appends the font
    // to the list that font enumeration reports (a font registered twice is listed twice).
    // Safe from any thread.
    static void registerFont(std::shared_ptr<FontAsset> font);
    static std::vector<std::shared_ptr<FontAsset>> registeredFonts();  // the fonts registered, in order

    // How images will be drawn, so that libraries make them ready for it while they load them,
    // off the main thread when loading in the background (see platform/image/TextureLevels). A
    // backend that draws bitmaps through textures sets its output pixels per stage pixel; the
    // engine sets the stage pixels per image pixel of its screen. 0 (the default) is unknown.
    // Safe from any thread.
    static void set_outputScale(double scale);
    static void set_imageScale(double scale);  // (see set_outputScale)
    // Output pixels per image pixel: the product of the two, 0 while either is unknown.
    static double get_textureScale();

    // For tests: drops every library, cache entry, listener, poll and shutdown handler and
    // registered font, and forgets both scales.
    static void reset();
};

} // namespace fw
