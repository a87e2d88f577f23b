#pragma once
// The rules of a game of Numbrook on their own: the board, the tray, the number pile, the flip
// countdown, flips, clears, the score and the end of the game. No entities, pictures, sound or
// clock: the same seed and the same moves give the same game on every platform, so that a
// finished game can be replayed and checked anywhere. Plain integers throughout.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb::model {

inline constexpr int SIZE = 6;

// Park-Miller's minimal generator (multiplier 16807, modulus 2^31 - 1), in integers only. The
// game's own: the pile's shuffle and the flip countdown draw from it, nothing else.
class Random {
public:
    static constexpr uint32_t MODULUS = 2147483647u;

    // 0 becomes 1 and anything from the modulus up becomes the modulus less one.
    static constexpr uint32_t normalise(uint32_t seed) {
        return seed == 0 ? 1 : seed >= MODULUS ? MODULUS - 1 : seed;
    }
    explicit constexpr Random(uint32_t seed = 1) : _state(normalise(seed)) {}

    constexpr uint32_t next() {
        _state = static_cast<uint32_t>(static_cast<uint64_t>(_state) * 16807u % MODULUS);
        return _state;
    }
    // In [0, n) for n from 1: the next value scaled to n, rounded down.
    constexpr int below(int n) {
        return static_cast<int>(static_cast<uint64_t>(next()) * static_cast<uint64_t>(n) / MODULUS);
    }
    constexpr uint32_t state() const { return _state; }

private:
    uint32_t _state;
};

// A new pile: four each of 2 to 8, two each of 1 and 9, shuffled from the end (Fisher-Yates)
// with one draw per place but the first. Dealt from the end.
std::vector<int> freshPile(Random& random);
// The drops until the next flip, after a flip: 5 to 8, one draw.
inline int nextFlipCountdown(Random& random) { return 5 + random.below(4); }

// One move as the player made it.
struct Move {
    enum class Kind : uint8_t { Place, Clear, Flip };
    Kind kind = Kind::Flip;
    // Place: the tray piece of this shape, with the numbers it showed, its first cell on (col, row).
    bool vertical = false;
    int col = 0;
    int row = 0;
    int first = 0;
    int second = 0;

    static Move place(bool vertical, int col, int row, int first, int second) {
        return {Kind::Place, vertical, col, row, first, second};
    }
    // Clear: a tap on the piece that covers (col, row).
    static Move clear(int col, int row) { return {Kind::Clear, false, col, row, 0, 0}; }
    static Move flip() { return {}; }

    // "v0231" (a vertical piece of 3 over 1 on column 0, row 2), "h4012", "c35", "f".
    std::string text() const;
    static std::optional<Move> parse(std::string_view text);
    bool operator==(const Move&) const = default;
};

// Why a move cannot be played.
enum class Refusal : uint8_t { None, GameOver, BadCell, CellTaken, NotInTray, NoPiece, NotLit, NoFlip };
const char* describe(Refusal r);

struct Piece {
    int col = 0;
    int row = 0;
    bool vertical = false;
    int first = 0;
    int second = 0;
    bool operator==(const Piece&) const = default;
};

// A tray slot's piece; 0 and 0 for an empty slot.
struct Tray {
    int first = 0;
    int second = 0;
    bool empty() const { return first == 0; }
    bool operator==(const Tray&) const = default;
};

// A game as it stands, as a save holds it. Pieces in the order of their first cells, row by row.
struct State {
    std::vector<Piece> pieces;
    Tray vertical;
    Tray horizontal;
    // Dealt from the end.
    std::vector<int> pile;
    int flipCountdown = 5;
    bool hasFlip = false;
    int score = 0;
    bool over = false;
    bool operator==(const State&) const = default;
};

class Game {
public:
    // A new game: a shuffled pile, and the tray dealt from it, the vertical slot first.
    explicit Game(uint32_t seed);
    // A game taken up from its state alone (a save without moves). Pieces off the board or on a
    // taken cell are left out, numbers outside 1 to 9 count as none, an empty slot is dealt from
    // the pile; later piles and countdowns draw from `seed`.
    static Game fromState(const State& state, uint32_t seed);

    // Plays a move; a refused one changes nothing and is not recorded.
    Refusal play(const Move& move);

    uint32_t seed() const { return _seed; }
    // Every move played, in order.
    const std::vector<Move>& moves() const { return _moves; }
    // Whether seed and moves alone give this game (false for one taken up from a state).
    bool replayable() const { return _replayable; }

    int score() const { return _score; }
    bool over() const { return _over; }
    int flipCountdown() const { return _flipCountdown; }
    bool hasFlip() const { return _hasFlip; }
    const Tray& tray(bool vertical) const { return vertical ? _trayV : _trayH; }
    const std::vector<int>& pile() const { return _pile; }
    // Pieces the last clear took (0 before any).
    int lastCleared() const { return _lastCleared; }
    uint32_t generatorState() const { return _random.state(); }

    // The number on a cell, 0 when free; the cell lights when a neighbour of another piece holds
    // a number one higher or lower; a piece lights (and can be cleared) when both its cells do.
    int number(int col, int row) const;
    bool cellLit(int col, int row) const;
    bool pieceLit(int col, int row) const;
    // Whether a piece of that shape fits with its first cell on (col, row); anywhere.
    bool fits(bool vertical, int col, int row) const;
    bool fitsAnywhere(bool vertical) const;

    State state() const;
    // A digest of the state (FNV-1a over its integers), the same on every platform.
    uint64_t hash() const;

private:
    Game() = default;
    static bool onBoard(int col, int row) { return col >= 0 && row >= 0 && col < SIZE && row < SIZE; }
    int draw();
    Tray deal();
    void put(const Piece& p);
    void relight();
    void judge();
    Refusal place(const Move& m);
    Refusal clear(const Move& m);
    Refusal flip();

    uint32_t _seed = 1;
    Random _random;
    std::vector<Move> _moves;
    bool _replayable = true;
    // Each cell's piece (an index into _pieces), -1 when free.
    std::array<int8_t, SIZE * SIZE> _cell{};
    std::array<bool, SIZE * SIZE> _lit{};
    std::vector<Piece> _pieces;
    std::vector<bool> _alive;
    Tray _trayV;
    Tray _trayH;
    std::vector<int> _pile;
    int _flipCountdown = 5;
    bool _hasFlip = false;
    int _score = 0;
    bool _over = false;
    int _lastCleared = 0;
};

// What a replay found: the game's score and end state, or the first move refused and why.
struct Replay {
    bool ok = false;
    // The index of the refused move, or the number of moves when all were played.
    size_t index = 0;
    Refusal refusal = Refusal::None;
    int score = 0;
    bool over = false;
    uint64_t hash = 0;
};
Replay replay(uint32_t seed, const std::vector<Move>& moves);

} // namespace nb::model
