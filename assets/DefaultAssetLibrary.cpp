/*
 * Serves the game's assets by id, embedded classes first and then files listed in a JSON manifest,
 * either read at once by the get* methods or queued by the load* methods. A queued request waits
 * in the process-wide WorkerState. poll, run by a timer and by the framework's poll hook, either
 * starts one worker thread that runs the getters, or loads on the main thread within a time budget
 * when no thread can be had or a picture is half decoded. Results are handed to their handlers by
 * poll on the main thread, where their warnings are also traced. The loaded count rises to meet
 * the loading count, and when they meet the worker is stopped and the timer paused. With the
 * live-reload argument, a timer rereads the manifest whenever its modification time grows;
 * shutdown stops and joins the worker and drops what is still queued.
 */
#include "assets/DefaultAssetLibrary.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "assets/embedded/EmbeddedAssets.hpp"
#include "platform/ByteArray.hpp"
#include "platform/Error.hpp"
#include "platform/Excerpt.hpp"
#include "platform/Json.hpp"
#include "platform/Timer.hpp"
#include "platform/Trace.hpp"
#include "platform/Utf8Path.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/image/Png.hpp"
#include "platform/image/TextureLevels.hpp"
#include "platform/events/TimerEvent.hpp"

namespace cg {

namespace {

// Warnings raised by a getter on the worker are carried back and traced on the main thread, so
// the trace hook is only ever called from there.
thread_local std::vector<std::string>* workerWarnings = nullptr;

// While collecting runs on this thread the message goes into that result's list; otherwise it goes
// straight to the trace.
void warn(const std::string& message) {
    if (workerWarnings)
        workerWarnings->push_back(message);
    else
        FW_TRACE(message);
}

// Shared by every library instance. The worker thread is given only the two queues and its own
// flags, as shared_ptr copies; args is guarded by its own mutex; the other fields are used by
// poll, queueLoad and shutdown.
struct WorkerState {
    std::mutex argsMutex;
    std::optional<std::vector<std::string>> args;

    // Requests delivered (or dropped at shutdown) and requests queued; poll keeps working while
    // loading > loaded. Three queued and one delivered gives 3 > 1, so polling goes on.
    int loaded = 0;
    int loading = 0;
    // Shared by every worker in turn and by inline loading, so a stopped worker's untaken requests
    // stay for whoever takes requests next.
    std::shared_ptr<BlockingDeque<DefaultAssetLibrary::LoadRequest>> incoming =
        std::make_shared<BlockingDeque<DefaultAssetLibrary::LoadRequest>>();
    std::shared_ptr<BlockingDeque<DefaultAssetLibrary::LoadResult>> results =
        std::make_shared<BlockingDeque<DefaultAssetLibrary::LoadResult>>();
    struct Worker {
        std::thread thread;
        std::shared_ptr<DefaultAssetLibrary::WorkerFlags> flags;
    };
    // The one worker taking requests, or null. A stopped worker moves to retired and is joined
    // later, once its done flag is set, so poll does not block on it.
    std::unique_ptr<Worker> current;
    std::vector<Worker> retired; // told to stop, not yet joined
    std::shared_ptr<fw::Timer> pollTimer;
    std::weak_ptr<DefaultAssetLibrary> instance;
    bool failStarts = false;
    // clock replaces the steady clock in nowMs; hold, when it returns true, ends an inline batch
    // before the next request is taken.
    double (*clock)() = nullptr;
    bool (*hold)() = nullptr;
    // Neither inline loading nor a new worker starts before this time; minus infinity lets the
    // first poll begin at once.
    double inlineRestUntil = -std::numeric_limits<double>::infinity();
    std::optional<DefaultAssetLibrary::LoadResult> unfinished; // loaded inline, its finish to run
};

// Never destroyed: the framework's timer registry may already be gone when the process exits.
WorkerState& state() {
    static WorkerState* s = new WorkerState();
    return *s;
}

// Joins and erases every worker whose done flag is set, or every worker when `all` is set; i only
// moves past a worker that is kept, because erase shifts the next one into its place. With `all`,
// join waits for each thread to leave doWork, so its stop flag must already be set.
void joinFinished(std::vector<WorkerState::Worker>& workers, bool all) {
    for (std::size_t i = 0; i < workers.size();) {
        if (all || workers[i].flags->done.load()) {
            if (workers[i].thread.joinable()) workers[i].thread.join();
            workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The arguments come NUL separated, each ending in a terminator. "game\0--x\0" gives "game" and
// "--x": the last terminator moves start to the size and ends the loop. When the file cannot be
// opened nothing is read and the list is empty.
std::vector<std::string> processArguments() {
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// Modification time in ms since the epoch; 0 when the file's status cannot be read. Not every
// standard library has file_clock::to_sys: the file clock's epoch is a whole number of seconds
// from the system clock's, found once from both clocks' present.
double modificationTime(const std::string& path) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(fw::utf8Path(path), ec);
    if (ec) return 0;
    using std::chrono::duration;
    using std::chrono::seconds;
    // Found on the first call only. The clocks' present times differ by the gap between their
    // epochs plus the moment between the two reads, so rounding to whole seconds drops that
    // moment: 2.0003 s apart gives 2000 ms.
    static const double epochOffsetMs = [] {
        const duration<double> apart = std::chrono::system_clock::now().time_since_epoch() -
                                       std::filesystem::file_time_type::clock::now().time_since_epoch();
        return std::round(apart.count()) * 1000.0;
    }();
    // The file time's own count, in ms, plus the offset gives ms since the system clock's epoch.
    return duration<double, std::milli>(time.time_since_epoch()).count() + epochOffsetMs;
}

// A handler for one type becomes one for the variant; any other alternative, or no asset at all,
// reaches it as null. A null handler stays null, and poll then calls nothing for that request.
template <class T>
DefaultAssetLibrary::AssetHandler typed(fw::AssetLibrary::Handler<T> handler) {
    if (!handler) return nullptr;
    return [handler = std::move(handler)](const DefaultAssetLibrary::Asset& asset) {
        const auto* v = std::get_if<std::shared_ptr<T>>(&asset);
        handler(v ? *v : nullptr);
    };
}

// Makes each member getter a plain function returning the variant, so a request can carry it as a
// Getter and loadInline can tell the bitmap getter by its address.
template <class T, std::shared_ptr<T> (DefaultAssetLibrary::*get)(const std::string&)>
DefaultAssetLibrary::Asset getAsset(DefaultAssetLibrary& library, const std::string& id) {
    return (library.*get)(id);
}

} // namespace

// Construction -----------------------------------------------------------------------------

DefaultAssetLibrary::DefaultAssetLibrary() {
    // Both fonts are registered before the manifest is read: the default font's class and the
    // game's own.
    fw::Assets::registerFont(EmbeddedAssets::newFont(
        EmbeddedAssets::classNameForId(EmbeddedAssets::DEFAULT_FONT_ID)));
    fw::Assets::registerFont(EmbeddedAssets::newFont(EmbeddedAssets::GAME_FONT_CLASS));
    {
        std::unique_lock lock(_mapsMutex);
        // Embedded classes fill the maps first; readManifest then skips every record whose id is
        // already an embedded class, so the embedded asset wins.
        for (const EmbeddedClass& c : EmbeddedAssets::classes()) {
            _className[c.id] = c.className;
            _type[c.id] = c.type;
        }
    }
    loadManifest();

    std::vector<std::string> args;
    {
        WorkerState& s = state();
        std::lock_guard<std::mutex> lock(s.argsMutex);
        // Arguments given through setArguments win over the process's own; they count only if set
        // before this library is made.
        args = s.args ? *s.args : processArguments();
    }
    bool live = false;
    for (const std::string& a : args)
        if (a == LIVE_RELOAD_FLAG) live = true;
    // The manifest's present time is recorded, so the first tick reloads only after the file
    // actually changes.
    if (live) {
        _manifestFullPath = fw::Assets::resolvePath(MANIFEST);
        _lastModified = modificationTime(_manifestFullPath);
        _timer = std::make_shared<fw::Timer>(LIVE_RELOAD_INTERVAL_MS);
        // The timer belongs to this library and dies with it, so `this` stays valid.
        _timer->addEventListener(fw::TimerEvent::TIMER, [this](fw::Event&) { checkManifest(); });
        _timer->start();
    }
}

DefaultAssetLibrary::~DefaultAssetLibrary() {
    // The timer's listener holds `this`, so the timer is stopped first.
    if (_timer) _timer->stop();
}

// The live instance is kept while it is still the registered default library; otherwise a new one
// is made and registered. The poll and shutdown handlers are registered again each time, with any
// earlier key removed first, so each stays registered once; a key of 0 means none was registered
// yet.
std::shared_ptr<DefaultAssetLibrary> DefaultAssetLibrary::initialize() {
    WorkerState& s = state();
    auto existing = s.instance.lock();
    if (existing && fw::Assets::getLibrary(fw::Assets::DEFAULT_LIBRARY) == existing) return existing;
    auto library = std::make_shared<DefaultAssetLibrary>();
    fw::Assets::registerLibrary(fw::Assets::DEFAULT_LIBRARY, library);
    s.instance = library;
    static fw::Assets::ListenerKey pollKey = 0;
    if (pollKey) fw::Assets::removePollHandler(pollKey);
    pollKey = fw::Assets::addPollHandler(&DefaultAssetLibrary::poll);
    static fw::Assets::ListenerKey shutdownKey = 0;
    if (shutdownKey) fw::Assets::removeShutdownHandler(shutdownKey);
    shutdownKey = fw::Assets::addShutdownHandler(&DefaultAssetLibrary::shutdown);
    return library;
}

// Read by the next constructor, under the same mutex.
void DefaultAssetLibrary::setArguments(std::vector<std::string> args) {
    WorkerState& s = state();
    std::lock_guard<std::mutex> lock(s.argsMutex);
    s.args = std::move(args);
}

// Lookups ----------------------------------------------------------------------------------

std::string DefaultAssetLibrary::listedPath(const std::string& id) const {
    std::shared_lock lock(_mapsMutex);
    auto it = _path.find(id);
    return it == _path.end() ? std::string() : it->second;
}

std::optional<fw::AssetType> DefaultAssetLibrary::typeOf(const std::string& id) const {
    std::shared_lock lock(_mapsMutex);
    auto it = _type.find(id);
    if (it == _type.end()) return std::nullopt;
    return it->second;
}

// An unknown id is false and no asked type is true. Otherwise MUSIC and SOUND answer for each
// other, every asset can be asked for as BINARY, and a BINARY asset can be asked for as TEXT: a
// MUSIC asked as SOUND is true, a TEXT asked as SOUND is false.
bool DefaultAssetLibrary::exists(const std::string& id, std::optional<fw::AssetType> asked) {
    using T = fw::AssetType;
    auto t = typeOf(id);
    if (!t) return false;
    if (!asked) return true;
    if (*t == *asked) return true;
    if ((*asked == T::SOUND || *asked == T::MUSIC) && (*t == T::MUSIC || *t == T::SOUND)) return true;
    if (*asked == T::BINARY) return true;
    return *t == T::BINARY && *asked == T::TEXT;
}

std::optional<std::string> DefaultAssetLibrary::getPath(const std::string& id) {
    std::shared_lock lock(_mapsMutex);
    auto it = _path.find(id);
    if (it == _path.end()) return std::nullopt;
    return it->second;
}

// exists takes the shared lock again through typeOf, so the ids are copied and the lock released
// before filtering; they come in the map's own order.
std::vector<std::string> DefaultAssetLibrary::list(std::optional<fw::AssetType> type) {
    std::vector<std::string> keys;
    {
        std::shared_lock lock(_mapsMutex);
        for (const auto& [id, t] : _type) keys.push_back(id);
    }
    std::vector<std::string> result;
    for (const std::string& id : keys)
        if (!type || exists(id, type)) result.push_back(id);
    return result;
}

// Getters ------------------------------------------------------------------------------------

std::shared_ptr<fw::BitmapData> DefaultAssetLibrary::getBitmapData(const std::string& id) {
    std::shared_ptr<std::vector<uint8_t>> png;
    std::shared_ptr<fw::BitmapData> bitmap = decodeBitmapData(id, png);
    // Reduced for the screen here, so that a background load spares the main thread that work.
    if (bitmap && png) fw::levels::prepare(*bitmap, fw::Assets::get_textureScale(), std::move(png));
    return bitmap;
}

// An embedded picture comes back with png null. A listed file is decoded and png left set, for
// getBitmapData to hand to the levels preparation; on a failed decode png is cleared, so that
// preparation is skipped.
std::shared_ptr<fw::BitmapData> DefaultAssetLibrary::decodeBitmapData(const std::string& id,
                                                                      std::shared_ptr<std::vector<uint8_t>>& png) {
    std::shared_ptr<fw::BitmapData> embedded;
    std::string file;
    readBitmapSource(id, embedded, png, file);
    if (!png) return embedded;
    fw::BitmapDataResult result = fw::BitmapData::fromPngBytes(*png);
    if (!result) {
        // The decoder's "PNG data: " prefix is cut off so the message names the id and the file
        // instead.
        warn("Warning: Could not load image \"" + id + "\": " + file + ": " +
             result.error.substr(std::strlen("PNG data: ")));
        png.reset();
        return nullptr;
    }
    return result.bitmapData;
}

// Leaves at most one source set: embedded for an embedded class, png when a listed file was read,
// or neither after a warning. file is set for every listed id, even when its read fails.
void DefaultAssetLibrary::readBitmapSource(const std::string& id, std::shared_ptr<fw::BitmapData>& embedded,
                                           std::shared_ptr<std::vector<uint8_t>>& png, std::string& file) {
    embedded.reset();
    png.reset();
    std::string className;
    {
        std::shared_lock lock(_mapsMutex);
        auto it = _className.find(id);
        if (it != _className.end()) className = it->second;
    }
    if (!className.empty()) {
        embedded = EmbeddedAssets::newBitmap(className);
        return;
    }
    std::string path = listedPath(id);
    if (path.empty()) {
        warn("Warning: Could not load image \"" + id + "\": the id is not listed in the manifest");
        return;
    }
    file = fw::Assets::resolvePath(path);
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    std::string error;
    if (!fw::png::readFile(file, *bytes, error)) {
        warn("Warning: Could not load image \"" + id + "\": " + error);
        return;
    }
    png = std::move(bytes);
}

// An embedded id throws; an unlisted id is null with no warning; a failed read warns and is null.
std::shared_ptr<fw::ByteArray> DefaultAssetLibrary::getBytes(const std::string& id) {
    {
        std::shared_lock lock(_mapsMutex);
        // Embedded assets are images and fonts, never raw bytes.
        if (_className.count(id)) throw fw::Error("Invalid Cast");
    }
    std::string path = listedPath(id);
    if (path.empty()) return nullptr;
    std::string error;
    auto bytes = fw::ByteArray::readFile(fw::Assets::resolvePath(path), &error);
    if (!bytes) warn("Warning: Could not load asset \"" + id + "\": " + error);
    return bytes;
}

// For an embedded class one instance is registered with Assets and another is returned. A listed
// font is only described by its listed and resolved paths; nothing is read here.
std::shared_ptr<fw::FontAsset> DefaultAssetLibrary::getFont(const std::string& id) {
    std::string className;
    {
        std::shared_lock lock(_mapsMutex);
        auto it = _className.find(id);
        if (it != _className.end()) className = it->second;
    }
    if (!className.empty()) {
        auto font = EmbeddedAssets::newFont(className);
        fw::Assets::registerFont(EmbeddedAssets::newFont(className));
        return font;
    }
    std::string path = listedPath(id);
    if (path.empty()) return nullptr;
    auto font = std::make_shared<fw::FontAsset>();
    font->fontName = path;
    font->path = fw::Assets::resolvePath(path);
    return font;
}

// Only a description with the resolved path and forceMusic set; the file is not opened here.
// Embedded ids throw, as in getBytes.
std::shared_ptr<fw::SoundAsset> DefaultAssetLibrary::getMusic(const std::string& id) {
    {
        std::shared_lock lock(_mapsMutex);
        if (_className.count(id)) throw fw::Error("Invalid Cast");
    }
    std::string path = listedPath(id);
    if (path.empty()) return nullptr;
    auto sound = std::make_shared<fw::SoundAsset>();
    sound->path = fw::Assets::resolvePath(path);
    sound->forceMusic = true;
    return sound;
}

// forceMusic stays set only when the manifest's type is MUSIC; SOUND, or no type at all, clears
// it.
std::shared_ptr<fw::SoundAsset> DefaultAssetLibrary::getSound(const std::string& id) {
    auto sound = getMusic(id);
    if (sound) sound->forceMusic = typeOf(id) == fw::AssetType::MUSIC;
    return sound;
}

// Built on getBytes, so an embedded id throws and an unlisted or unreadable one gives nullopt.
std::optional<std::string> DefaultAssetLibrary::getText(const std::string& id) {
    auto bytes = getBytes(id);
    if (!bytes) return std::nullopt;
    return bytes->toString();
}

// Manifest -----------------------------------------------------------------------------------

bool DefaultAssetLibrary::isLocalRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) return false;
    std::size_t start = 0;
    bool first = true;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") return false;
        // "http:", "file:", "C:" and the like: only plain names are local.
        if (first && part.find(':') != std::string::npos) return false;
        first = false;
        start = end + 1;
    }
    return true;
}

// A missing file is silent, any other read failure warns, and an empty one is ignored. The maps
// are never cleared here, so a reload adds and overwrites entries but keeps ids no longer in the
// file.
void DefaultAssetLibrary::loadManifest() {
    try {
        std::string error;
        const std::string path = fw::Assets::resolvePath(MANIFEST);
        auto bytes = fw::ByteArray::readFile(path, &error);
        if (!bytes) {
            // A program with no assets has no manifest: only one that is there and unreadable warns.
            std::error_code ec;
            if (std::filesystem::status(fw::utf8Path(path), ec).type() == std::filesystem::file_type::not_found)
                return;
            warn("Warning: Could not load asset manifest (bytes was null): " + error);
            return;
        }
        // Reading starts from the first byte whatever position the read left.
        bytes->set_position(0);
        if (bytes->get_length() < 1) return;
        if (bytes->get_length() > MAX_MANIFEST_BYTES)
            throw fw::Error("the manifest is larger than " + std::to_string(MAX_MANIFEST_BYTES) +
                            " bytes");
        readManifest(bytes->readUTFBytes(bytes->get_length()));
    } catch (const std::exception& e) {
        warn(std::string("Warning: Could not load asset manifest (") + e.what() + ")");
    }
}

// Records are taken in order. A malformed record throws, which ends the rest of the list, but
// entries already stored stay: if the third record has no id, the first two remain. A path that is
// not local only skips its own record, with a warning.
void DefaultAssetLibrary::readManifest(const std::string& text) {
    try {
        if (text.empty()) return;
        if (text.size() > MAX_MANIFEST_BYTES)
            throw fw::Error("the manifest is larger than " + std::to_string(MAX_MANIFEST_BYTES) +
                            " bytes");

        fw::JsonLimits limits;
        limits.maxDepth = MAX_MANIFEST_DEPTH;
        limits.maxBytes = MAX_MANIFEST_BYTES;
        fw::Value records = fw::parseJson(text, limits);
        if (!records.is_array()) throw fw::Error("the manifest is not a list of records");

        for (std::size_t i = 0; i < records.size(); ++i) {
            const fw::Value& r = records[i];
            if (!r.is_object())
                throw fw::Error("record " + std::to_string(i) + " is not a record");
            auto idField = r.find("id");
            if (idField == r.end() || !idField->is_string())
                throw fw::Error("record " + std::to_string(i) + " has no text id");
            std::string id = idField->get<std::string>();
            {
                std::shared_lock lock(_mapsMutex);
                if (_className.count(id)) continue;
            }
            auto pathField = r.find("path");
            if (pathField == r.end() || !pathField->is_string())
                throw fw::Error("record \"" + fw::excerpt(id) + "\" has no text path");
            std::string path = pathField->get<std::string>();
            if (!isLocalRelativePath(path)) {
                warn("Warning: Ignoring asset \"" + fw::excerpt(id) + "\": \"" + fw::excerpt(path) +
                     "\" is not a local relative path");
                continue;
            }
            {
                std::unique_lock lock(_mapsMutex);
                // The path is stored before the type is checked, so a record with an unknown type
                // keeps its path but has no type; getBytes can still read it while exists and list
                // do not see it.
                _path[id] = path;
            }
            auto typeField = r.find("type");
            // A missing or non-text type is passed on as the empty name, for assetTypeFromName to
            // accept or reject.
            std::string typeName =
                typeField != r.end() && typeField->is_string() ? typeField->get<std::string>() : "";
            auto type = fw::assetTypeFromName(typeName);
            if (!type)
                throw fw::Error("unknown asset type \"" + fw::excerpt(typeName) + "\" for \"" +
                                fw::excerpt(id) + "\"");
            std::unique_lock lock(_mapsMutex);
            _type[id] = *type;
        }
    } catch (const std::exception& e) {
        warn(std::string("Warning: Could not load asset manifest (") + e.what() + ")");
    }
}

// Reloads only when the modification time grows. A status that cannot be read gives 0, and the
// negated comparison also treats NaN as unchanged, so neither reloads. The "change" event follows
// the reload.
void DefaultAssetLibrary::checkManifest() {
    double m = modificationTime(_manifestFullPath.empty() ? fw::Assets::resolvePath(MANIFEST)
                                                          : _manifestFullPath);
    if (!(_lastModified < m)) return;
    _lastModified = m;
    loadManifest();
    if (eventCallback) eventCallback(*this, "change");
}

// Background loading -------------------------------------------------------------------------

void DefaultAssetLibrary::queueLoad(Getter getter, const std::string& id, AssetHandler handler) {
    WorkerState& s = state();
    LoadRequest request;
    // The request holds the library until its result is delivered or dropped, so the library must
    // already be owned by a shared_ptr, as initialize makes it.
    request.library = shared_from_this();
    request.getter = getter;
    request.id = id;
    request.handler = std::move(handler);
    s.incoming->add(std::move(request));
    ++s.loading;
    // The poll timer is made once and started again by every request, since poll stops it whenever
    // all are delivered.
    if (!s.pollTimer) {
        s.pollTimer = std::make_shared<fw::Timer>(POLL_INTERVAL_MS);
        s.pollTimer->addEventListener(fw::TimerEvent::TIMER, [](fw::Event&) { poll(); });
    }
    s.pollTimer->start();
}

void DefaultAssetLibrary::loadBitmapData(const std::string& id, Handler<fw::BitmapData> handler) {
    queueLoad(&getAsset<fw::BitmapData, &DefaultAssetLibrary::getBitmapData>, id, typed(std::move(handler)));
}

void DefaultAssetLibrary::loadBytes(const std::string& id, Handler<fw::ByteArray> handler) {
    queueLoad(&getAsset<fw::ByteArray, &DefaultAssetLibrary::getBytes>, id, typed(std::move(handler)));
}

void DefaultAssetLibrary::loadFont(const std::string& id, Handler<fw::FontAsset> handler) {
    queueLoad(&getAsset<fw::FontAsset, &DefaultAssetLibrary::getFont>, id, typed(std::move(handler)));
}

void DefaultAssetLibrary::loadMusic(const std::string& id, Handler<fw::SoundAsset> handler) {
    queueLoad(&getAsset<fw::SoundAsset, &DefaultAssetLibrary::getMusic>, id, typed(std::move(handler)));
}

void DefaultAssetLibrary::loadSound(const std::string& id, Handler<fw::SoundAsset> handler) {
    queueLoad(&getAsset<fw::SoundAsset, &DefaultAssetLibrary::getSound>, id, typed(std::move(handler)));
}

// The bytes are turned into text at delivery, on the main thread; a null handler stays null.
void DefaultAssetLibrary::loadText(const std::string& id, TextHandler handler) {
    Handler<fw::ByteArray> convert;
    if (handler) {
        convert = [handler = std::move(handler)](std::shared_ptr<fw::ByteArray> bytes) {
            if (bytes)
                handler(bytes->toString());
            else
                handler(std::nullopt);
        };
    }
    loadBytes(id, std::move(convert));
}

namespace {

// Runs `get`, collecting the warnings it gives into `result`; an exception leaves no asset and
// one warning more.
template <class Get>
void collecting(DefaultAssetLibrary::LoadResult& result, const std::string& id, Get&& get) {
    // The thread_local pointer sends warn's messages into this result only while `get` runs; it is
    // cleared after success and after a caught exception alike, and an exception also replaces any
    // asset with monostate.
    workerWarnings = &result.warnings;
    try {
        get();
    } catch (const std::exception& e) {
        result.asset = std::monostate();
        result.warnings.push_back("Warning: Could not load asset \"" + id + "\" (" + e.what() + ")");
    }
    workerWarnings = nullptr;
}

} // namespace

// The getter runs on the calling thread, the worker or the main thread inline. A request with no
// getter or no library gives monostate and no warning.
DefaultAssetLibrary::LoadResult DefaultAssetLibrary::load(LoadRequest request) {
    LoadResult result;
    collecting(result, request.id, [&] {
        if (request.getter && request.library) result.asset = request.getter(*request.library, request.id);
    });
    // The request goes back whole: its library and handler must die on the main thread.
    result.request = std::move(request);
    return result;
}

// Only bitmap requests are split: the file is read now and the decode and reduction are left to
// finish, one step per call, which returns true once the result is complete. Every other request
// loads whole.
DefaultAssetLibrary::LoadResult DefaultAssetLibrary::loadInline(LoadRequest request) {
    constexpr Getter bitmaps = &getAsset<fw::BitmapData, &DefaultAssetLibrary::getBitmapData>;
    if (request.getter != bitmaps || !request.library) return load(std::move(request));
    LoadResult result;
    std::shared_ptr<fw::BitmapData> embedded;
    std::shared_ptr<std::vector<uint8_t>> png;
    std::string file;
    collecting(result, request.id, [&] { request.library->readBitmapSource(request.id, embedded, png, file); });
    result.asset = std::move(embedded);
    if (png) {
        // Decoded a band a step, then reduced a band a step: a large picture decoded in one go
        // held a frame for a tenth of a second on a phone.
        struct Steps {
            Steps(std::string id, std::string file, std::shared_ptr<const std::vector<uint8_t>> png)
                : id(std::move(id)), file(std::move(file)), png(png), decoder(std::move(png), fw::BitmapData::MAX_SIZE) {}
            std::string id, file;
            std::shared_ptr<const std::vector<uint8_t>> png;
            fw::png::Decoder decoder;
            std::unique_ptr<fw::levels::Preparation> preparation;
        };
        auto steps = std::make_shared<Steps>(request.id, std::move(file), std::move(png));
        // Returns false after each decode band; the band that completes the decode builds the
        // bitmap, starts the preparation and still returns false; the preparation's steps then run
        // until it reports the end. A failed decode warns and ends with the asset a null bitmap,
        // since embedded is null whenever png was read.
        result.finish = [steps](LoadResult& r) {
            Steps& k = *steps;
            if (k.preparation) return k.preparation->step();
            if (!k.decoder.step(DECODE_BAND_PIXELS)) return false;
            if (k.decoder.failed()) {
                r.warnings.push_back("Warning: Could not load image \"" + k.id + "\": " + k.file + ": " +
                                     k.decoder.error());
                return true;
            }
            fw::png::Image image = k.decoder.take();
            auto bitmap = fw::BitmapData::fromDecoded(image.width, image.height, std::move(image.pixels));
            k.preparation = std::make_unique<fw::levels::Preparation>(bitmap, fw::Assets::get_textureScale(), k.png);
            r.asset = std::move(bitmap);
            return false;
        };
    }
    result.request = std::move(request);
    return result;
}

// pop gives nullopt only once stop is set, so the loop runs until the worker is told to stop; a
// request being loaded then still finishes and its result is queued. done lets joinFinished join
// without waiting.
void DefaultAssetLibrary::doWork(std::shared_ptr<BlockingDeque<LoadRequest>> incoming,
                                 std::shared_ptr<BlockingDeque<LoadResult>> results,
                                 std::shared_ptr<WorkerFlags> flags) {
    while (std::optional<LoadRequest> request = incoming->pop(flags->stop))
        results->add(load(std::move(*request)));
    flags->done.store(true);
}

namespace {

// Milliseconds from the test clock when one is set, else from the steady clock.
double nowMs(const WorkerState& s) {
    if (s.clock) return s.clock();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a step of the finish of a result loaded inline, and queues the result for delivery once
// that was the last; false when there is none.
bool finishUnfinished(WorkerState& s) {
    // True means a step ran, or the result was completed and queued behind earlier results. An
    // exception counts as the end, with monostate and one warning more.
    if (!s.unfinished) return false;
    DefaultAssetLibrary::LoadResult& result = *s.unfinished;
    try {
        if (!result.finish(result)) return true;
    } catch (const std::exception& e) {
        result.asset = std::monostate();
        result.warnings.push_back("Warning: Could not load asset \"" + result.request.id + "\" (" + e.what() + ")");
    }
    result.finish = nullptr;
    s.results->add(std::move(result));
    s.unfinished.reset();
    return true;
}

// The flag is set before wake, so a worker waiting in pop sees it and leaves. The worker moves to
// retired instead of being joined here, so the main thread does not wait for a load in progress.
void stopWorker(WorkerState& s) {
    if (!s.current) return;
    s.current->flags->stop.store(true);
    s.incoming->wake();
    s.retired.push_back(std::move(*s.current));
    s.current.reset();
}

} // namespace

void DefaultAssetLibrary::poll() {
    WorkerState& s = state();
    joinFinished(s.retired, false);
    if (s.loading > s.loaded) {
        bool batched = false;
        // While a worker runs, or during the rest after a batch, this poll only delivers results.
        if (!s.current && nowMs(s) >= s.inlineRestUntil) {
            const double start = nowMs(s);
            // Loads here, in order, as many requests as the budget allows, a picture left half
            // reduced first.
            const auto loadHere = [&s, start, &batched] {
                batched = true;
                bool progressed = false;
                // Runs until at least one thing progressed, then on while within INLINE_BUDGET_MS
                // of start; it also ends when the queue is empty, when hold says so, or when a
                // picture has just finished.
                while (!progressed || nowMs(s) - start < INLINE_BUDGET_MS) {
                    if (finishUnfinished(s)) {
                        progressed = true;
                        // A picture finished: its texture may be made as it is delivered, so the
                        // next one waits for the next batch.
                        if (!s.unfinished) break;
                        continue;
                    }
                    // hold is asked only before a new request is taken; a half-done picture's
                    // steps go on regardless.
                    if (s.hold && s.hold()) break;
                    std::optional<LoadRequest> request = s.incoming->tryPop();
                    if (!request) break;
                    progressed = true;
                    LoadResult result = loadInline(std::move(*request));
                    if (result.finish)
                        s.unfinished = std::move(result);
                    else
                        s.results->add(std::move(result));
                }
                s.inlineRestUntil = nowMs(s) + INLINE_REST_MS;
            };
            if (s.unfinished) {
                // Its result goes before any a worker would load from what was queued after it.
                loadHere();
            } else {
                // The thread receives copies of the queue pointers and its flags, so it never
                // reads WorkerState itself.
                auto worker = std::make_unique<WorkerState::Worker>();
                worker->flags = std::make_shared<WorkerFlags>();
                try {
                    if (s.failStarts)
                        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                    worker->thread = std::thread(&DefaultAssetLibrary::doWork, s.incoming, s.results, worker->flags);
                    s.current = std::move(worker);
                } catch (const std::system_error&) {
                    // No thread to be had. No other worker takes requests now, so the results
                    // keep their order.
                    loadHere();
                }
            }
        }
        // Each delivered result is counted, its warnings traced and its handler called with the
        // asset, all on the main thread.
        while (std::optional<LoadResult> result = s.results->tryPop()) {
            ++s.loaded;
            for (const std::string& w : result->warnings) FW_TRACE(w);
            if (result->request.handler) result->request.handler(result->asset);
        }
        // The handlers' work (a texture made of a picture) belongs to the batch: the rest starts
        // after it, or a timer catching up would run batch after batch in one frame.
        if (batched) s.inlineRestUntil = std::max(s.inlineRestUntil, nowMs(s) + INLINE_REST_MS);
    } else {
        // Everything has been delivered: a worker waiting in pop is told to stop, and the timer
        // pauses until the next queueLoad starts it again.
        stopWorker(s);
        if (s.pollTimer) s.pollTimer->stop();
    }
}

int DefaultAssetLibrary::get_loaded() { return state().loaded; }
int DefaultAssetLibrary::get_loading() { return state().loading; }
// True from the start of a worker until a poll finds nothing left to deliver, or until shutdown.
bool DefaultAssetLibrary::get_workerRunning() { return state().current != nullptr; }

// Waits for every retired thread to end; the current worker is left running.
void DefaultAssetLibrary::joinWorkers() {
    WorkerState& s = state();
    joinFinished(s.retired, true);
}

// The worker is stopped and joined before the queues are emptied, so its last result lands in
// results and is dropped with the rest. Counting the dropped requests as loaded brings loaded up
// to loading.
void DefaultAssetLibrary::shutdown() {
    WorkerState& s = state();
    stopWorker(s);
    joinFinished(s.retired, true);
    // Released here, on the main thread, with the libraries and handlers they hold.
    const std::size_t dropped =
        s.incoming->takeAll().size() + s.results->takeAll().size() + (s.unfinished ? 1 : 0);
    s.unfinished.reset();
    s.loaded += static_cast<int>(dropped);
    if (s.pollTimer) s.pollTimer->stop();
}

// hold is checked by inline batches only; a running worker ignores it.
void DefaultAssetLibrary::holdInlineLoadsWhile(bool (*hold)()) { state().hold = hold; }

// Makes poll's thread start throw, so every load goes inline.
void DefaultAssetLibrary::failWorkerStartsForTests(bool fail) { state().failStarts = fail; }

// The rest time is reset so that times from the new clock are not compared with ones from the old.
void DefaultAssetLibrary::setClockForTests(double (*clock)()) {
    WorkerState& s = state();
    s.clock = clock;
    s.inlineRestUntil = -std::numeric_limits<double>::infinity();
}

} // namespace cg
