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
    std::string fontName;
    std::string path;                      // "" for an in-memory font
    std::shared_ptr<const ByteArray> bytes; // null for a file font
};

// A sound asset: the file to stream or decode, and whether it plays as music.
struct SoundAsset {
    std::string path;
    bool forceMusic = false;
    std::shared_ptr<const ByteArray> bytes; // in-memory sound data, null for a file sound
};

// The interface of one asset library. The defaults answer "nothing here" and deliver
// asynchronous loads at once through the synchronous getters. Getters may be called from a
// loader thread, so an implementation's getters must be safe to call off the main thread.
class AssetLibrary {
public:
    using EventCallback = std::function<void(AssetLibrary& library, const std::string& event)>;
    template <class T> using Handler = std::function<void(std::shared_ptr<T>)>;
    using TextHandler = std::function<void(std::optional<std::string>)>;

    virtual ~AssetLibrary() = default;

    // Installed by the facade on registration; a library calls it with "change" when its
    // contents changed (the facade then drops its cache and tells its change listeners).
    EventCallback eventCallback;

    // `type` nullopt means "of any kind".
    virtual bool exists(const std::string& /*id*/, std::optional<AssetType> /*type*/) { return false; }
    virtual std::shared_ptr<BitmapData> getBitmapData(const std::string& /*id*/) { return nullptr; }
    virtual std::shared_ptr<ByteArray> getBytes(const std::string& /*id*/) { return nullptr; }
    virtual std::shared_ptr<FontAsset> getFont(const std::string& /*id*/) { return nullptr; }
    virtual std::shared_ptr<MovieClip> getMovieClip(const std::string& /*id*/) { return nullptr; }
    virtual std::shared_ptr<SoundAsset> getMusic(const std::string& /*id*/) { return nullptr; }
    virtual std::optional<std::string> getPath(const std::string& /*id*/) { return std::nullopt; }
    virtual std::shared_ptr<SoundAsset> getSound(const std::string& /*id*/) { return nullptr; }
    virtual std::optional<std::string> getText(const std::string& /*id*/) { return std::nullopt; }
    virtual bool isLocal(const std::string& /*id*/, std::optional<AssetType> /*type*/) { return true; }
    virtual std::vector<std::string> list(std::optional<AssetType> /*type*/) { return {}; }

    // Calls handler(*this) at once.
    virtual void load(const std::function<void(AssetLibrary&)>& handler);
    virtual void loadBitmapData(const std::string& id, Handler<BitmapData> handler);
    virtual void loadBytes(const std::string& id, Handler<ByteArray> handler);
    virtual void loadFont(const std::string& id, Handler<FontAsset> handler);
    virtual void loadMovieClip(const std::string& id, Handler<MovieClip> handler);
    virtual void loadMusic(const std::string& id, Handler<SoundAsset> handler);
    virtual void loadSound(const std::string& id, Handler<SoundAsset> handler);
    virtual void loadText(const std::string& id, TextHandler handler);
    virtual void unload() {}
};

class Assets {
public:
    static constexpr const char* DEFAULT_LIBRARY = "default";

    // Registers (or replaces) a library under `name` and installs the facade's change handler as
    // its eventCallback. A null library unregisters the name.
    static void registerLibrary(const std::string& name, std::shared_ptr<AssetLibrary> library);
    static std::shared_ptr<AssetLibrary> getLibrary(const std::string& name);
    static bool hasLibrary(const std::string& name);

    // Each getter asks the library `exists` with the kind's type, then `isLocal`, and only then
    // calls the library's getter. A missing asset gives null (and one warning trace line).
    // With useCache and the cache enabled, results are kept and handed out again (same object).
    static bool exists(const std::string& id, std::optional<AssetType> type = std::nullopt);
    static std::shared_ptr<BitmapData> getBitmapData(const std::string& id, bool useCache = true);
    static std::shared_ptr<ByteArray> getBytes(const std::string& id);
    static std::shared_ptr<FontAsset> getFont(const std::string& id, bool useCache = true);
    static std::shared_ptr<SoundAsset> getSound(const std::string& id, bool useCache = true);
    static std::shared_ptr<SoundAsset> getMusic(const std::string& id, bool useCache = true);
    static std::optional<std::string> getText(const std::string& id);
    static std::optional<std::string> getPath(const std::string& id);
    // Ids of the default library (or of `library`) that exist as `type`.
    static std::vector<std::string> list(std::optional<AssetType> type = std::nullopt,
                                         const std::string& library = DEFAULT_LIBRARY);

    // Asynchronous forms: the handler runs later on the main thread (or at once for libraries
    // that load synchronously). An unknown library gives the handler null.
    static void loadBitmapData(const std::string& id, AssetLibrary::Handler<BitmapData> handler);
    static void loadText(const std::string& id, AssetLibrary::TextHandler handler);

    // The facade's cache switch (on by default) and its contents.
    static bool get_cacheEnabled();
    static void set_cacheEnabled(bool enabled);
    static void clearCache();
    static bool isCached(const std::string& id);

    // Told (on the main thread) when a library signals "change", after the cache was cleared.
    using ListenerKey = int;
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
    static void shutdown();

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

    // The framework's font registry until the text classes own it: registering appends the font
    // to the list that font enumeration reports (a font registered twice is listed twice).
    // Safe from any thread.
    static void registerFont(std::shared_ptr<FontAsset> font);
    static std::vector<std::shared_ptr<FontAsset>> registeredFonts();

    // How images will be drawn, so that libraries make them ready for it while they load them,
    // off the main thread when loading in the background (see platform/image/TextureLevels). A
    // backend that draws bitmaps through textures sets its output pixels per stage pixel; the
    // engine sets the stage pixels per image pixel of its screen. 0 (the default) is unknown.
    // Safe from any thread.
    static void set_outputScale(double scale);
    static void set_imageScale(double scale);
    // Output pixels per image pixel: the product of the two, 0 while either is unknown.
    static double get_textureScale();

    // For tests: drops every library, cache entry, listener, poll and shutdown handler and
    // registered font, and forgets both scales.
    static void reset();
};

} // namespace fw
