#pragma once
// The application's one asset library. An id resolves to an embedded asset (assets/embedded) or
// to a file listed in the manifest, a JSON list of {"id", "path", "type"} records in the file
// "manifest" of the data root. Listed paths are local relative paths only (no "..", no leading
// slash, no scheme); a record with any other path is skipped with a warning.
//
// Background loads run on one worker thread fed through two blocking queues; the worker exists
// only while loads are pending and every handler runs on the main thread inside poll(). Each
// request goes back with its result, so the library, the handler and the asset are all released
// on the main thread, never on the worker. shutdown() (run by fw::Lib::shutdown once initialize()
// registered the library) stops and joins the worker before the program's statics go.
// With the command-line flag "-livereload" the manifest is re-read when its modification time
// grows (checked every 2000 ms), and "change" is signalled through eventCallback.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "assets/BlockingDeque.hpp"
#include "platform/Assets.hpp"

namespace fw { class Timer; }

namespace cg {

class DefaultAssetLibrary : public fw::AssetLibrary,
                            public std::enable_shared_from_this<DefaultAssetLibrary> {
public:
    static constexpr const char* MANIFEST = "manifest";
    static constexpr const char* LIVE_RELOAD_FLAG = "-livereload";
    static constexpr double LIVE_RELOAD_INTERVAL_MS = 2000;
    // A manifest larger than this, or nested deeper, is refused with the manifest warning.
    static constexpr std::size_t MAX_MANIFEST_BYTES = std::size_t(16) * 1024 * 1024;
    static constexpr int MAX_MANIFEST_DEPTH = 32;
    // While loads are pending, results are also collected by a framework timer of this period,
    // so they arrive even when nothing else calls poll().
    static constexpr double POLL_INTERVAL_MS = 10;
    // Without a worker (no threads, as in a browser), a poll loads requests itself, in order,
    // until this much time went by: at least one, so the queue always moves. The next such batch
    // waits INLINE_REST_MS after it, however often the poll timer catches up meanwhile. A preload
    // of many pictures is spread over frames instead of holding up one frame for all of them.
    // A picture counts as two requests here: decoding, then reducing for the screen.
    static constexpr double INLINE_BUDGET_MS = 8;
    static constexpr double INLINE_REST_MS = 8;
    // About how many pixels of a picture one inline step decodes.
    static constexpr int DECODE_BAND_PIXELS = 1 << 16;

    // A manifest path must be local and relative: not empty, no ".." component, no leading
    // slash or backslash, no scheme or drive ("name:"), no control characters.
    static bool isLocalRelativePath(const std::string& path);

    // Registers the fonts, enters the embedded ids, reads the manifest and sets up the live
    // reload when the command line asks for it.
    DefaultAssetLibrary();
    ~DefaultAssetLibrary() override;
    DefaultAssetLibrary(const DefaultAssetLibrary&) = delete;
    DefaultAssetLibrary& operator=(const DefaultAssetLibrary&) = delete;

    // Start-up's registration: makes the library once and registers it with fw::Assets under
    // "default"; later calls return the same library.
    static std::shared_ptr<DefaultAssetLibrary> initialize();

    // The command-line arguments the live reload looks at. Until set, the process's own
    // arguments are used.
    static void setArguments(std::vector<std::string> args);

    bool exists(const std::string& id, std::optional<fw::AssetType> type) override;
    // Getters never check existence and never cache: each call makes a new object. An embedded
    // id asked as another kind throws "Invalid Cast". A listed file that cannot be read gives
    // null and one warning; an unknown id gives null.
    std::shared_ptr<fw::BitmapData> getBitmapData(const std::string& id) override;
    std::shared_ptr<fw::ByteArray> getBytes(const std::string& id) override;
    std::shared_ptr<fw::FontAsset> getFont(const std::string& id) override;
    std::shared_ptr<fw::SoundAsset> getMusic(const std::string& id) override;
    std::optional<std::string> getPath(const std::string& id) override;
    std::shared_ptr<fw::SoundAsset> getSound(const std::string& id) override;
    std::optional<std::string> getText(const std::string& id) override;
    bool isLocal(const std::string& /*id*/, std::optional<fw::AssetType> /*type*/) override {
        return true;
    }
    std::vector<std::string> list(std::optional<fw::AssetType> type) override;

    // Queue a background load; the handler (may be null) gets the asset on the main thread. The
    // library must be owned by a shared_ptr (it stays alive until the load is delivered). A getter
    // that throws on the worker delivers null and a warning instead of ending the program.
    void loadBitmapData(const std::string& id, Handler<fw::BitmapData> handler) override;
    void loadBytes(const std::string& id, Handler<fw::ByteArray> handler) override;
    void loadFont(const std::string& id, Handler<fw::FontAsset> handler) override;
    void loadMusic(const std::string& id, Handler<fw::SoundAsset> handler) override;
    void loadSound(const std::string& id, Handler<fw::SoundAsset> handler) override;
    // The handler gets the text, or nullopt when the bytes could not be had. A null handler is
    // counted as delivered and dropped, as for the other loads.
    void loadText(const std::string& id, TextHandler handler) override;

    // Reads the manifest into the path and type maps (adding and overwriting; embedded ids are
    // never changed). Problems are traced as "Warning: Could not load asset manifest (...)";
    // records read before a problem stay.
    void loadManifest();
    // The same from the manifest's text.
    void readManifest(const std::string& text);

    // The live-reload check that the timer runs: re-reads the manifest and signals "change" when
    // its modification time has grown.
    void checkManifest();
    double get_lastModified() const { return _lastModified; }
    bool hasLiveReload() const { return _timer != nullptr; }

    // Background loading: a request names the getter, the id and the handler of the asset it
    // makes; the result carries the request back with the asset and the warnings raised.
    using Asset = std::variant<std::monostate, std::shared_ptr<fw::BitmapData>, std::shared_ptr<fw::ByteArray>,
                               std::shared_ptr<fw::FontAsset>, std::shared_ptr<fw::SoundAsset>>;
    using Getter = Asset (*)(DefaultAssetLibrary&, const std::string&);
    using AssetHandler = std::function<void(const Asset&)>;
    struct LoadRequest {
        std::shared_ptr<DefaultAssetLibrary> library;
        Getter getter = nullptr;
        std::string id;
        AssetHandler handler;
    };
    struct LoadResult {
        LoadRequest request;
        Asset asset;
        std::vector<std::string> warnings;
        // Work left before delivery (a picture's decoding and reduction for the screen): loading
        // on the main thread, it runs in later batches than the rest, a step a call, until it
        // returns true. It may set the result's asset and warnings.
        std::function<bool(LoadResult&)> finish;
    };
    void queueLoad(Getter getter, const std::string& id, AssetHandler handler);
    // Main thread: starts the worker while loads are pending, delivers finished results without
    // waiting, and stops the worker once everything was delivered. When no thread can be started,
    // pending requests are loaded right here instead, in order, in batches of INLINE_BUDGET_MS.
    static void poll();
    static int get_loaded();
    static int get_loading();
    static bool get_workerRunning();
    // Waits for the workers already told to stop to end.
    static void joinWorkers();
    // Stops the worker and waits for it: a request under way is finished, nothing queued after it
    // runs. Pending requests and undelivered results are released here without their handlers,
    // and count as delivered. Loads asked for later start a new worker as usual.
    static void shutdown();
    // Without a worker, no new request starts while `hold` says so (the engine still makes the
    // textures of pictures it was given, a band a frame): a large picture's pixels are then never
    // held beside the next one's. A request under way goes on. Null: nothing held.
    static void holdInlineLoadsWhile(bool (*hold)());
    // For tests: with true, starting a worker fails as when the system has no thread to give.
    static void failWorkerStartsForTests(bool fail);
    // For tests: the milliseconds the inline batches are timed by (null: the steady clock).
    static void setClockForTests(double (*clock)());

    // Each worker's own: a stop meant for one worker is never taken by another.
    struct WorkerFlags {
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
    };

private:
    // Runs one request's getter, collecting its warnings (on whichever thread calls it).
    static LoadResult load(LoadRequest request);
    // The same on the main thread, where a picture's reduction is left in the result's finish.
    static LoadResult loadInline(LoadRequest request);
    // The picture at full size; `png` gets the bytes it was decoded from when it was read from a
    // file (then it still has to be reduced for the screen: fw::levels::prepare).
    std::shared_ptr<fw::BitmapData> decodeBitmapData(const std::string& id,
                                                     std::shared_ptr<std::vector<uint8_t>>& png);
    // What the picture is made from: an embedded one at once, or the bytes of its PNG file, read
    // whole (`file` names it). Neither, with a warning, when it cannot be had.
    void readBitmapSource(const std::string& id, std::shared_ptr<fw::BitmapData>& embedded,
                          std::shared_ptr<std::vector<uint8_t>>& png, std::string& file);
    static void doWork(std::shared_ptr<BlockingDeque<LoadRequest>> incoming,
                       std::shared_ptr<BlockingDeque<LoadResult>> results,
                       std::shared_ptr<WorkerFlags> flags);
    std::string listedPath(const std::string& id) const; // "" when not listed
    std::optional<fw::AssetType> typeOf(const std::string& id) const;

    mutable std::shared_mutex _mapsMutex; // the worker reads the maps a reload rewrites
    std::map<std::string, std::string> _className;
    std::map<std::string, std::string> _path;
    std::map<std::string, fw::AssetType> _type;

    double _lastModified = 0;
    std::string _manifestFullPath;
    std::shared_ptr<fw::Timer> _timer;
};

} // namespace cg
