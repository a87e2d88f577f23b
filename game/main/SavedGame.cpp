// Saving and restoring the running game in the store "save". Everything read back is checked:
// a damaged or hostile file gives a sound game, never a crash or a piece off the board.
//
// The game is saved in the background after every move and on a pause, and at once on a focus
// loss and a close; a save that would write what this program last saved or loaded writes
// nothing. Each move also goes into a journal beside the save the moment it is made, durable
// long before the save is; a start plays what the save had not reached back onto it.
#include <algorithm>
#include <cmath>
#include <limits>

#include <cstdio>
#include <random>
#include <sstream>

#include "engine/CGR.hpp"
#include "engine/storage/Data.hpp"
#include "game/main/MainScene.hpp"
#include "game/pieces/Piece.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/Journal.hpp"
#include "platform/storage/StoreWriter.hpp"

namespace nb {

namespace {

constexpr const char* STORE = "save";
// More moves than any game can hold: a save claiming more is not replayed.
constexpr size_t MAX_RECORDED_MOVES = 100000;

// A number 1 to 9, or 0 for anything else.
int cellNumber(const fw::Value& v) {
    if (!v.is_number()) return 0;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || d < 1 || d > 9) return 0;
    return static_cast<int>(d);
}

// "YYYY-MM-DD", as the leaderboard names a daily board's day.
bool isDay(const std::string& s) {
    if (s.size() != 10) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (i == 4 || i == 7 ? s[i] != '-' : (s[i] < '0' || s[i] > '9')) return false;
    return true;
}

bool finiteNumber(const fw::Value& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return std::isfinite(out);
}

// A piece already on the board, or sliding there, has left the tray: the next one is dealt
// from the pile when the game resumes, as it would have been after the slide.
fw::Value trayRecord(const std::shared_ptr<Piece>& p) {
    if (!p || p->hasBeenPlayed || p->isLanding()) return nullptr;
    return fw::Value{{"first", p->firstNumber}, {"second", p->secondNumber}};
}

// One journal line: who wrote it (a random mark of the program), the game's seed, the move's
// place in the game, and the move: "3f2a9c01 1234567 12 v0231".
struct JournalEntry {
    std::string writer;
    uint32_t seed = 0;
    size_t index = 0;
    model::Move move;
};

std::optional<JournalEntry> parseEntry(const std::string& text) {
    std::istringstream in(text);
    JournalEntry e;
    long long seed = 0, index = -1;
    std::string move, extra;
    if (!(in >> e.writer >> seed >> index >> move) || (in >> extra)) return std::nullopt;
    if (seed < 1 || seed >= model::Random::MODULUS || index < 0 || index >= static_cast<long long>(MAX_RECORDED_MOVES))
        return std::nullopt;
    const auto m = model::Move::parse(move);
    if (!m) return std::nullopt;
    e.seed = static_cast<uint32_t>(seed);
    e.index = static_cast<size_t>(index);
    e.move = *m;
    return e;
}

// This program's mark on its journal lines: two windows on one store write apart.
const std::string& writerMark() {
    static const std::string mark = [] {
        std::random_device random;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
        return std::string(hex);
    }();
    return mark;
}

// The seed and moves a save holds; false when it holds no record. `moves` stops before the first
// move that cannot be read, and `whole` says whether every one could (the moves not yet played).
bool savedRecord(uint32_t& seed, std::vector<model::Move>& moves, bool& whole) {
    const fw::Value s = cg::Data::read("seed"), list = cg::Data::read("moves");
    double d = 0;
    if (!finiteNumber(s, d) || d != std::floor(d) || d < 1 || d >= model::Random::MODULUS || !list.is_array() ||
        list.size() > MAX_RECORDED_MOVES)
        return false;
    seed = static_cast<uint32_t>(d);
    moves.clear();
    whole = true;
    for (const auto& v : list) {
        const auto m = v.is_string() ? model::Move::parse(v.get<std::string>()) : std::nullopt;
        if (!m) {
            whole = false;
            break;
        }
        moves.push_back(*m);
    }
    return true;
}

} // namespace

std::string MainScene::journalPath() {
    const std::string store = cg::Data::get_path();
    return store.empty() ? store : store + ".journal";
}

namespace {

void foldJournalAt(const std::string& path, uint32_t seed, long moves) {
    if (path.empty()) return;
    fw::StoreWriter::fold(path, [seed, moves](const std::string& text) {
        const auto e = parseEntry(text);
        // A line this program cannot read is nothing a save could miss.
        return !e || (e->seed == seed && (moves < 0 || static_cast<long>(e->index) < moves));
    });
}

} // namespace

void MainScene::foldJournal(uint32_t seed, long moves) { foldJournalAt(journalPath(), seed, moves); }

std::function<void()> MainScene::foldWhenWritten(uint32_t seed, long moves) {
    // The path is read here, on the main thread: the store's may change while the writer's
    // thread, which runs the callback, is busy.
    return [path = journalPath(), seed, moves] { foldJournalAt(path, seed, moves); };
}

void MainScene::recoverMoves() {
    const std::string path = journalPath();
    if (path.empty()) return;
    std::vector<JournalEntry> entries;
    for (const std::string& text : fw::Journal::read(path))
        if (auto e = parseEntry(text)) entries.push_back(std::move(*e));
    if (entries.empty()) return;

    // The game of the last line, from the program that wrote it; from the save's moves when the
    // save holds that game, else from its first move.
    const std::string writer = entries.back().writer;
    const uint32_t seed = entries.back().seed;
    model::Game game(seed);
    uint32_t savedSeed = 0;
    std::vector<model::Move> savedMoves;
    bool savedWhole = false;
    if (savedRecord(savedSeed, savedMoves, savedWhole) && savedWhole && savedSeed == seed) {
        for (const model::Move& m : savedMoves)
            if (game.play(m) != model::Refusal::None) return;  // the save's own check refuses it
        if (game.over()) return;
    } else if (!cg::Data::read("pieces").is_null()) {
        return;  // the save holds another game, or one without a record: it stays
    }
    const size_t saved = game.moves().size();
    for (const JournalEntry& e : entries) {
        if (e.writer != writer || e.seed != seed || e.index < game.moves().size()) continue;
        if (e.index > game.moves().size() || game.over() || game.play(e.move) != model::Refusal::None) break;
    }
    const size_t added = game.moves().size() - saved;
    if (added == 0) return;
    fw::trace(fw::traceBaseName(__FILE__), __LINE__,
              std::to_string(added) + " move(s) the save had not reached were taken from its journal");

    if (game.over()) {
        // What the game's end would have done: the run goes to the leaderboard (a second report
        // of one run is refused there as a duplicate), the best is kept, no game is left to resume.
        // A game the save held names its daily board; one wholly in the journal goes to "Points".
        const fw::Value daily = cg::Data::read("daily");
        const std::string day =
            savedSeed == seed && daily.is_string() && isDay(daily.get<std::string>()) ? daily.get<std::string>() : "";
        reportRun(game, day);
        writeDailyBest(day, game.score());
        if (game.score() > cg::Data::readInt("normalScore", 0)) cg::Data::write("normalScore", game.score());
        writeNoGame();
        cg::Data::saveSoon(STORE, true, foldWhenWritten(seed, -1));
        return;
    }
    layoutBoard();
    const model::State st = game.state();
    fw::Value pieces = fw::Value::array();
    for (const model::Piece& p : st.pieces)
        pieces.push_back(fw::Value{{"x", gridOriginX + p.col * cellWidth},
                                   {"y", gridOriginY + p.row * cellHeight},
                                   {"vert", p.vertical},
                                   {"first", p.first}, {"second", p.second}});
    auto tray = [](const model::Tray& t) {
        return t.empty() ? fw::Value(nullptr) : fw::Value{{"first", t.first}, {"second", t.second}};
    };
    fw::Value moves = fw::Value::array();
    for (const model::Move& m : game.moves()) moves.push_back(m.text());
    cg::Data::write("pieces", pieces);
    cg::Data::write("savedScore", st.score);
    cg::Data::write("numberList", fw::Value(st.pile));
    cg::Data::write("currentVPiece", tray(st.vertical));
    cg::Data::write("currentHPiece", tray(st.horizontal));
    cg::Data::write("hasFlip", st.hasFlip);
    cg::Data::write("flipCountdown", st.flipCountdown);
    cg::Data::write("seed", seed);
    cg::Data::write("moves", moves);
    cg::Data::saveSoon(STORE, true, foldWhenWritten(seed, static_cast<long>(game.moves().size())));
}

bool MainScene::readPile(const fw::Value& saved, std::vector<int>& into) {
    if (!saved.is_array()) return false;
    std::vector<int> pile;
    pile.reserve(saved.size());
    for (const auto& v : saved) {
        const int n = cellNumber(v);
        if (n == 0) return false;
        pile.push_back(n);
    }
    into = std::move(pile);
    return true;
}

void MainScene::readTrayRecords() {
    auto record = [](const fw::Value& v) -> fw::Value {
        if (!v.is_object() || !v.contains("first") || !v.contains("second")) return nullptr;
        const int first = cellNumber(v["first"]), second = cellNumber(v["second"]);
        if (first == 0 || second == 0) return nullptr;
        return fw::Value{{"first", first}, {"second", second}};
    };
    savedVPiece = record(cg::Data::read("currentVPiece"));
    savedHPiece = record(cg::Data::read("currentHPiece"));
}

void MainScene::writePieces() {
    fw::Value pieces = fw::Value::array();
    auto write = [&](const Piece& p) {
        // A landing piece is saved on the cell it slides to; its move has already been counted.
        const bool landing = p.isLanding();
        pieces.push_back(fw::Value{{"x", landing ? p.get_slideTargetX() : p.x},
                                   {"y", landing ? p.get_slideTargetY() : p.y},
                                   {"vert", p.isVertical},
                                   {"first", p.firstNumber}, {"second", p.secondNumber}});
    };
    std::vector<std::shared_ptr<Piece>> members;
    getClass<Piece>(members);
    for (const auto& p : members)
        if ((p->hasBeenPlayed || p->isLanding()) &&
            std::find(_leaving.begin(), _leaving.end(), p.get()) == _leaving.end())
            write(*p);
    for (const auto& p : _restoredPending)
        if (!p->get_scene()) write(*p);
    cg::Data::write("pieces", pieces);
    cg::Data::write("hasFlip", hasFlip);
    cg::Data::write("flipCountdown", flipCountdown);
}

int MainScene::pendingPoints() const {
    int points = currentCombo * currentCombo;
    for (int n : comboList) points += n * n;
    return points;
}

// A clear's points reach the score only when its effect ends; a save made before then counts
// them already, so that the cleared pieces are never saved gone without their points.
void MainScene::writeScore() { cg::Data::write("savedScore", score + pendingPoints()); }

void MainScene::writeNumberList() {
    cg::Data::write("numberList", fw::Value(numberList));
    cg::Data::write("currentVPiece", trayRecord(vPiece));
    cg::Data::write("currentHPiece", trayRecord(hPiece));
}

// The seed and the moves of the running game; null and null for a game without a record.
void MainScene::writeRecord() {
    if (!record) {
        cg::Data::write("seed", nullptr);
        cg::Data::write("moves", nullptr);
        cg::Data::write("daily", nullptr);
        return;
    }
    fw::Value moves = fw::Value::array();
    for (const model::Move& m : record->moves()) moves.push_back(m.text());
    cg::Data::write("seed", record->seed());
    cg::Data::write("moves", moves);
    // A daily game resumed after a restart still goes to its day's board.
    cg::Data::write("daily", dailyDay.empty() ? fw::Value() : fw::Value(dailyDay));
}

// One save for every key, so the file never holds half a running game.
void MainScene::writeGame() {
    _saveDue = false;
    writePieces();
    writeScore();
    writeNumberList();
    writeRecord();
}

uint32_t MainScene::takeSeed() {
    const uint32_t seed = model::Random::normalise(static_cast<uint32_t>(cg::CGR::_seed));
    cg::CGR::random();
    return seed;
}

void MainScene::startRecord() {
    uint32_t seed = 0;
    if (_nextDaily) {
        dailyDay = _nextDaily->first;
        seed = dailySeed = model::Random::normalise(_nextDaily->second);
        _nextDaily.reset();
    } else {
        dailyDay.clear();
        dailySeed = 0;
        seed = takeSeed();
    }
    gameRandom = model::Random(seed);
    record.emplace(seed);
}

void MainScene::resumeRecord() {
    record.reset();
    uint32_t seed = 0;
    std::vector<model::Move> moves;
    bool whole = false;
    if (savedRecord(seed, moves, whole)) {
        model::Game replayed(seed);
        for (const model::Move& m : moves)
            if (replayed.play(m) != model::Refusal::None) {
                whole = false;
                break;
            }
        // The board the save holds, with an empty tray slot dealt from its pile as the game will
        // deal it, must be the one the moves give.
        model::State saved;
        for (const auto& p : _restoredPending) {
            const auto [col, row] = cellAt(p->startX, p->startY);
            saved.pieces.push_back({col, row, p->isVertical, p->firstNumber, p->secondNumber});
        }
        auto tray = [](const fw::Value& r) {
            return r.is_null() ? model::Tray{} : model::Tray{r.value("first", 0), r.value("second", 0)};
        };
        saved.vertical = tray(savedVPiece);
        saved.horizontal = tray(savedHPiece);
        saved.pile = numberList;
        saved.flipCountdown = flipCountdown;
        saved.hasFlip = hasFlip;
        saved.score = score;
        if (whole && !replayed.over() && model::Game::fromState(saved, 1).state() == replayed.state()) {
            gameRandom = model::Random(replayed.generatorState());
            const fw::Value daily = cg::Data::read("daily");
            dailyDay = daily.is_string() && isDay(daily.get<std::string>()) ? daily.get<std::string>() : "";
            dailySeed = dailyDay.empty() ? 0 : replayed.seed();
            record.emplace(std::move(replayed));
            return;
        }
        fw::trace(fw::traceBaseName(__FILE__), __LINE__,
                  "the saved game's moves do not give its board: it plays on without a record");
    }
    // A save from before records were kept, or one whose record is unusable: the game goes on
    // with a generator of its own and cannot be replayed.
    dailyDay.clear();
    dailySeed = 0;
    gameRandom = model::Random(takeSeed());
}

void MainScene::recordMove(const model::Move& move) {
    if (!record) return;
    const model::Refusal r = record->play(move);
    if (r == model::Refusal::None) {
        // Durable moments from now, on a thread of its own; where there is none (a page) the
        // save at the end of this frame is all there is, and reaches the disk as soon.
        const std::string path = journalPath();
        if (path.empty()) return;
        if (auto why = fw::StoreWriter::failure(path)) fw::trace(fw::traceBaseName(__FILE__), __LINE__, *why);
        fw::StoreWriter::append(path, writerMark() + " " + std::to_string(record->seed()) + " " +
                                          std::to_string(record->moves().size() - 1) + " " + move.text());
        return;
    }
    fw::trace(fw::traceBaseName(__FILE__), __LINE__,
              std::string("the rules refused the move ") + move.text() + " (" + model::describe(r) +
                  "): this game is no longer recorded");
    dropRecord();
}

// From here on the saves alone keep the game: its moves must not come back from the journal
// over a board they no longer give.
void MainScene::dropRecord() {
    if (record) foldJournal(record->seed(), -1);
    record.reset();
}

void MainScene::checkRecord(bool agree, const char* what) {
    if (agree || !record) return;
    fw::trace(fw::traceBaseName(__FILE__), __LINE__,
              std::string("the board and the rules differ on ") + what + ": this game is no longer recorded");
    dropRecord();
}

std::pair<int, int> MainScene::cellAt(double x, double y) const {
    if (cellWidth <= 0 || cellHeight <= 0) return {-1, -1};
    const double cx = (x - gridOriginX) / cellWidth, cy = (y - gridOriginY) / cellHeight;
    if (cx != std::floor(cx) || cy != std::floor(cy) || cx < 0 || cy < 0 || cx >= gridWidth || cy >= gridHeight)
        return {-1, -1};
    return {static_cast<int>(cx), static_cast<int>(cy)};
}

void MainScene::saveGame() {
    writeGame();
    if (cg::Data::saveChanged(STORE) && record) foldJournal(record->seed(), static_cast<long>(record->moves().size()));
}

// The journal is emptied of what each save holds once that save is on the disk.
std::function<void()> MainScene::savedRecordFold() const {
    if (!record) return {};
    return foldWhenWritten(record->seed(), static_cast<long>(record->moves().size()));
}

void MainScene::saveGameSoon() {
    writeGame();
    cg::Data::saveSoon(STORE, true, savedRecordFold());
}

void MainScene::savePieces() {
    writePieces();
    cg::Data::saveSoon(STORE, true, savedRecordFold());
}

void MainScene::saveScore() {
    writeScore();
    cg::Data::saveSoon(STORE, true, savedRecordFold());
}

void MainScene::saveNumberList() {
    writeNumberList();
    cg::Data::saveSoon(STORE, true, savedRecordFold());
}

void MainScene::loadScore() {
    const fw::Value v = cg::Data::read("savedScore");
    double d = 0;
    score = finiteNumber(v, d) && d >= 0 && d <= std::numeric_limits<int>::max() / 2
                ? static_cast<int>(d)
                : 0;
}

void MainScene::populatePiecesFromSave() {
    const fw::Value saved = cg::Data::read("pieces");
    if (!saved.is_array()) {
        hasFlip = false;
        return;
    }
    // Cells already taken, by column and row, so that no two restored pieces overlap.
    bool taken[6][6] = {};
    for (const auto& r : saved) {
        if (!r.is_object()) continue;
        double x = 0, y = 0;
        if (!finiteNumber(r.value("x", fw::Value()), x) || !finiteNumber(r.value("y", fw::Value()), y)) continue;
        const fw::Value vert = r.value("vert", fw::Value(false));
        if (!vert.is_boolean()) continue;
        const bool vertical = vert.get<bool>();
        const int first = cellNumber(r.value("first", fw::Value()));
        const int second = cellNumber(r.value("second", fw::Value()));
        if (first == 0 || second == 0) continue;
        const double cx = (x - gridOriginX) / cellWidth, cy = (y - gridOriginY) / cellHeight;
        if (cx != std::floor(cx) || cy != std::floor(cy)) continue;
        if (cx < 0 || cy < 0 || cx > gridWidth - (vertical ? 1 : 2) || cy > gridHeight - (vertical ? 2 : 1))
            continue;
        const int col = static_cast<int>(cx), row = static_cast<int>(cy);
        const int col2 = vertical ? col : col + 1, row2 = vertical ? row + 1 : row;
        if (taken[col][row] || taken[col2][row2]) continue;
        taken[col][row] = taken[col2][row2] = true;
        auto piece = std::make_shared<Piece>(x, y, vertical, first, second);
        piece->hasBeenPlayed = true;
        add(piece);
        _restoredPending.push_back(piece);
    }
    const fw::Value flip = cg::Data::read("hasFlip");
    hasFlip = flip.is_boolean() && flip.get<bool>();
    const fw::Value countdown = cg::Data::read("flipCountdown");
    double d = 5;
    flipCountdown = finiteNumber(countdown, d) && d >= -100 && d <= 100 ? static_cast<int>(d) : 5;
}

void MainScene::writeDailyBest(const std::string& day, int score) {
    if (day.empty()) return;
    const fw::Value kept = cg::Data::read("dailyBest");
    if (kept.is_object() && kept.value("day", "") == day && kept.value("score", fw::Value(0)).is_number() &&
        kept["score"].get<double>() >= score)
        return;
    cg::Data::write("dailyBest", fw::Value{{"day", day}, {"score", score}});
}

void MainScene::nullCurrentSave() {
    writeNoGame();
    // Once no game is saved, none of the finished one's moves may come back from the journal.
    cg::Data::saveSoon(STORE, true, record ? foldWhenWritten(record->seed(), -1) : std::function<void()>());
}

void MainScene::writeNoGame() {
    cg::Data::write("pieces", nullptr);
    cg::Data::write("savedScore", 0);
    cg::Data::write("currentHPiece", nullptr);
    cg::Data::write("currentVPiece", nullptr);
    cg::Data::write("numberList", nullptr);
    cg::Data::write("hasFlip", false);
    cg::Data::write("flipCountdown", 0);
    cg::Data::write("seed", nullptr);
    cg::Data::write("moves", nullptr);
    cg::Data::write("daily", nullptr);
    _saveDue = false;
}

} // namespace nb
