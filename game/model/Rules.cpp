/*
 * Applies the rules to a Game. play refuses every move once the game is over; otherwise it passes
 * the move to place, clear or flip. Each of these that succeeds ends with relight, which
 * recomputes every cell's lit flag, then judge, which may end the game. Cells hold indices into a
 * piece list whose slots are reused after a clear. Numbers come from a pile that freshPile refills
 * when it runs empty. All randomness is drawn from the game's own generator in a fixed order, so
 * replay can rebuild a game from its seed and moves.
 */
#include "game/model/Rules.hpp"

#include <cstdlib>
#include <utility>

namespace nb::model {

namespace {

// The board is stored row by row: (col 2, row 3) is 3 * 6 + 2 = 20.
constexpr int index(int col, int row) { return row * SIZE + col; }
bool digit(char c, int lo, int hi) { return c >= '0' + lo && c <= '0' + hi; }

} // namespace

// One character per field is enough because positions run 0 to 5 and numbers 1 to 9. For example,
// place(true, 0, 2, 3, 1) gives "v0231".
std::string Move::text() const {
    auto d = [](int n) { return static_cast<char>('0' + n); };
    switch (kind) {
    case Kind::Place: return {vertical ? 'v' : 'h', d(col), d(row), d(first), d(second)};
    case Kind::Clear: return {'c', d(col), d(row)};
    case Kind::Flip: break;
    }
    return "f";
}

// Only the exact forms that text produces are accepted. "c36" (row 6), "h4002" (a 0) and strings
// of any other length give nullopt.
std::optional<Move> Move::parse(std::string_view t) {
    if (t == "f") return flip();
    if (t.size() == 3 && t[0] == 'c' && digit(t[1], 0, SIZE - 1) && digit(t[2], 0, SIZE - 1))
        return clear(t[1] - '0', t[2] - '0');
    if (t.size() == 5 && (t[0] == 'v' || t[0] == 'h') && digit(t[1], 0, SIZE - 1) && digit(t[2], 0, SIZE - 1) &&
        digit(t[3], 1, 9) && digit(t[4], 1, 9))
        return place(t[0] == 'v', t[1] - '0', t[2] - '0', t[3] - '0', t[4] - '0');
    return std::nullopt;
}

const char* describe(Refusal r) {
    switch (r) {
    case Refusal::None: return "played";
    case Refusal::GameOver: return "the game is already over";
    case Refusal::BadCell: return "the piece would lie off the board";
    case Refusal::CellTaken: return "a cell the piece needs is taken";
    case Refusal::NotInTray: return "that piece is not in the tray";
    case Refusal::NoPiece: return "no piece covers that cell";
    case Refusal::NotLit: return "that piece is not lit";
    case Refusal::NoFlip: return "no flip has been earned";
    }
    return "unknown";
}

// The draws happen in a fixed order so that one seed gives one game: first the pile shuffle, then
// the vertical slot's deal, then the horizontal's.
Game::Game(uint32_t seed) : _seed(Random::normalise(seed)), _random(seed) {
    _cell.fill(-1);
    _pile = freshPile(_random);
    _trayV = deal();
    _trayH = deal();
}

// Each piece is checked against those already put, so where two overlap, the earlier one in the
// list stays. The countdown, flip and score are copied as given. Whether the game is over is
// worked out by judge, not taken from s.over. A slot with an invalid number is dealt afresh,
// vertical first.
Game Game::fromState(const State& s, uint32_t seed) {
    Game g;
    g._seed = Random::normalise(seed);
    g._random = Random(seed);
    g._replayable = false;
    g._cell.fill(-1);
    auto number = [](int n) { return n >= 1 && n <= 9; };
    for (const Piece& p : s.pieces) {
        if (!number(p.first) || !number(p.second)) continue;
        if (!g.fits(p.vertical, p.col, p.row)) continue;
        g.put(p);
    }
    for (int n : s.pile)
        if (number(n)) g._pile.push_back(n);
    g._flipCountdown = s.flipCountdown;
    g._hasFlip = s.hasFlip;
    g._score = s.score;
    auto tray = [&](const Tray& t) {
        return number(t.first) && number(t.second) ? t : g.deal();
    };
    g._trayV = tray(s.vertical);
    g._trayH = tray(s.horizontal);
    if (g._pile.empty()) g._pile = freshPile(g._random);
    g.relight();
    g.judge();
    return g;
}

// Four each of 2 to 8 make 28 numbers, and two 1s and two 9s bring it to 32. The loop swaps place
// i, from 31 down to 1, with a place below i + 1, using 31 draws.
std::vector<int> freshPile(Random& random) {
    std::vector<int> list;
    list.reserve(32);
    for (int i = 0; i < 4; ++i)
        for (int n = 2; n <= 8; ++n) list.push_back(n);
    for (int n : {1, 9, 1, 9}) list.push_back(n);
    for (size_t i = list.size(); i-- > 1;)
        std::swap(list[i], list[static_cast<size_t>(random.below(static_cast<int>(i + 1)))]);
    return list;
}

// Numbers are taken from the back. An empty pile is replaced before the take, so draw always has a
// number.
int Game::draw() {
    if (_pile.empty()) _pile = freshPile(_random);
    const int n = _pile.back();
    _pile.pop_back();
    return n;
}

Tray Game::deal() {
    Tray t;
    t.first = draw();
    t.second = draw();
    // An emptied pile is renewed at once, before anything else draws.
    if (_pile.empty()) _pile = freshPile(_random);
    return t;
}

// The piece's first cell holds first and its other cell holds second. An off-board or free cell
// reads 0.
int Game::number(int col, int row) const {
    if (!onBoard(col, row)) return 0;
    const int id = _cell[index(col, row)];
    if (id < 0) return 0;
    const Piece& p = _pieces[id];
    return p.col == col && p.row == row ? p.first : p.second;
}

bool Game::cellLit(int col, int row) const { return onBoard(col, row) && _lit[index(col, row)]; }

bool Game::pieceLit(int col, int row) const {
    if (!onBoard(col, row) || _cell[index(col, row)] < 0) return false;
    const Piece& p = _pieces[_cell[index(col, row)]];
    return _lit[index(p.col, p.row)] && _lit[p.vertical ? index(p.col, p.row + 1) : index(p.col + 1, p.row)];
}

// For example, a horizontal piece at column 5 fails, because its second cell would be on column 6.
bool Game::fits(bool vertical, int col, int row) const {
    const int col2 = vertical ? col : col + 1, row2 = vertical ? row + 1 : row;
    return onBoard(col, row) && onBoard(col2, row2) && _cell[index(col, row)] < 0 && _cell[index(col2, row2)] < 0;
}

bool Game::fitsAnywhere(bool vertical) const {
    for (int row = 0; row < SIZE; ++row)
        for (int col = 0; col < SIZE; ++col)
            if (fits(vertical, col, row)) return true;
    return false;
}

// Reuses the lowest slot freed by a clear, otherwise appends a new one. A slot is added only when
// all slots are in use, so the list never exceeds the most pieces on the board at once: 18 on 36
// cells, which fits in int8_t.
void Game::put(const Piece& p) {
    int id = -1;
    for (size_t i = 0; i < _alive.size(); ++i)
        if (!_alive[i]) {
            id = static_cast<int>(i);
            break;
        }
    if (id < 0) {
        id = static_cast<int>(_pieces.size());
        _pieces.push_back(p);
        _alive.push_back(true);
    } else {
        _pieces[id] = p;
        _alive[id] = true;
    }
    _cell[index(p.col, p.row)] = static_cast<int8_t>(id);
    _cell[p.vertical ? index(p.col, p.row + 1) : index(p.col + 1, p.row)] = static_cast<int8_t>(id);
}

// A cell lights when one of its four neighbours belongs to a different piece and differs by
// exactly 1. A 3 beside another piece's 4 lights both cells, but the two numbers of one piece
// never light each other.
void Game::relight() {
    for (int row = 0; row < SIZE; ++row)
        for (int col = 0; col < SIZE; ++col) {
            const int id = _cell[index(col, row)];
            bool lit = false;
            if (id >= 0) {
                const int n = number(col, row);
                const int dc[] = {1, -1, 0, 0}, dr[] = {0, 0, 1, -1};
                for (int k = 0; k < 4 && !lit; ++k) {
                    const int c = col + dc[k], r = row + dr[k];
                    if (!onBoard(c, r)) continue;
                    const int other = _cell[index(c, r)];
                    lit = other >= 0 && other != id && std::abs(number(c, r) - n) == 1;
                }
            }
            _lit[index(col, row)] = lit;
        }
}

// The game ends when nothing is lit and neither tray piece fits anywhere; a flip on offer does
// not keep it going.
void Game::judge() {
    // Once the game is over it stays over. A live lit piece keeps the game going because it can be
    // cleared; failing that, a tray shape that still fits somewhere does.
    if (_over) return;
    for (size_t i = 0; i < _pieces.size(); ++i)
        if (_alive[i] && pieceLit(_pieces[i].col, _pieces[i].row)) return;
    if (fitsAnywhere(true) || fitsAnywhere(false)) return;
    _over = true;
    _hasFlip = false;
}

Refusal Game::place(const Move& m) {
    const Tray& t = m.vertical ? _trayV : _trayH;
    // The tray is checked first, so a move naming numbers its slot does not show is NotInTray
    // whatever cell it names.
    if (t.empty() || t.first != m.first || t.second != m.second) return Refusal::NotInTray;
    const int col2 = m.vertical ? m.col : m.col + 1, row2 = m.vertical ? m.row + 1 : m.row;
    if (!onBoard(m.col, m.row) || !onBoard(col2, row2)) return Refusal::BadCell;
    if (!fits(m.vertical, m.col, m.row)) return Refusal::CellTaken;
    put({m.col, m.row, m.vertical, m.first, m.second});
    // The countdown drops by one for each piece placed and keeps dropping while a flip is held;
    // only a flip resets it.
    _flipCountdown -= 1;
    if (_flipCountdown < 1) _hasFlip = true;
    (m.vertical ? _trayV : _trayH) = deal();
    relight();
    judge();
    return Refusal::None;
}

Refusal Game::clear(const Move& m) {
    if (!onBoard(m.col, m.row)) return Refusal::BadCell;
    if (_cell[index(m.col, m.row)] < 0) return Refusal::NoPiece;
    if (!pieceLit(m.col, m.row)) return Refusal::NotLit;
    // The tapped piece and every lit piece joined to it through lit pieces side by side.
    std::vector<int> group{_cell[index(m.col, m.row)]};
    std::vector<bool> taken(_pieces.size(), false);
    taken[group[0]] = true;
    for (size_t g = 0; g < group.size(); ++g) {
        const Piece& p = _pieces[group[g]];
        const int col2 = p.vertical ? p.col : p.col + 1, row2 = p.vertical ? p.row + 1 : p.row;
        for (const auto& [col, row] : {std::pair{p.col, p.row}, std::pair{col2, row2}}) {
            const int dc[] = {1, -1, 0, 0}, dr[] = {0, 0, 1, -1};
            for (int k = 0; k < 4; ++k) {
                const int c = col + dc[k], r = row + dr[k];
                if (!onBoard(c, r)) continue;
                const int id = _cell[index(c, r)];
                if (id < 0 || taken[id] || !pieceLit(c, r)) continue;
                taken[id] = true;
                group.push_back(id);
            }
        }
    }
    for (int id : group) {
        const Piece& p = _pieces[id];
        _cell[index(p.col, p.row)] = -1;
        _cell[p.vertical ? index(p.col, p.row + 1) : index(p.col + 1, p.row)] = -1;
        _alive[id] = false;
    }
    const int n = static_cast<int>(group.size());
    // The score grows with the square of the group's size: clearing 3 pieces adds 9.
    _score += n * n;
    _lastCleared = n;
    relight();
    judge();
    return Refusal::None;
}

Refusal Game::flip() {
    // Every live piece's two numbers trade cells. The new countdown of 5 to 8 costs one draw.
    if (!_hasFlip) return Refusal::NoFlip;
    for (size_t i = 0; i < _pieces.size(); ++i)
        if (_alive[i]) std::swap(_pieces[i].first, _pieces[i].second);
    _hasFlip = false;
    _flipCountdown = nextFlipCountdown(_random);
    relight();
    judge();
    return Refusal::None;
}

Refusal Game::play(const Move& m) {
    if (_over) return Refusal::GameOver;
    Refusal r = Refusal::None;
    switch (m.kind) {
    case Move::Kind::Place: r = place(m); break;
    case Move::Kind::Clear: r = clear(m); break;
    case Move::Kind::Flip: r = flip(); break;
    }
    // Only accepted moves are recorded, so the move list replays as played.
    if (r == Refusal::None) _moves.push_back(m);
    return r;
}

State Game::state() const {
    State s;
    for (int row = 0; row < SIZE; ++row)
        for (int col = 0; col < SIZE; ++col) {
            const int id = _cell[index(col, row)];
            // A piece is emitted at its first cell during a row-by-row scan, which gives the order
            // State keeps.
            if (id >= 0 && _pieces[id].col == col && _pieces[id].row == row) s.pieces.push_back(_pieces[id]);
        }
    s.vertical = _trayV;
    s.horizontal = _trayH;
    s.pile = _pile;
    s.flipCountdown = _flipCountdown;
    s.hasFlip = _hasFlip;
    s.score = _score;
    s.over = _over;
    return s;
}

uint64_t Game::hash() const {
    // These are FNV-1a's 64-bit offset basis and prime. Each value is fed as eight bytes, lowest
    // first, and a negative value is sign-extended.
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](int64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<uint64_t>(v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    // Each cell's number and the shape that covers it (0 free, 1 vertical, 2 horizontal).
    for (int row = 0; row < SIZE; ++row)
        for (int col = 0; col < SIZE; ++col) {
            const int id = _cell[index(col, row)];
            add(number(col, row));
            add(id < 0 ? 0 : _pieces[id].vertical ? 1 : 2);
            // Flags the piece's first cell. This separates boards with the same numbers and shapes
            // but with pieces split differently.
            add(id >= 0 && _pieces[id].col == col && _pieces[id].row == row);
        }
    for (int n : {_trayV.first, _trayV.second, _trayH.first, _trayH.second}) add(n);
    add(static_cast<int64_t>(_pile.size()));
    for (int n : _pile) add(n);
    add(_flipCountdown);
    add(_hasFlip);
    add(_score);
    add(_over);
    return h;
}

// A refused move stops the replay with ok false and index at that move. A full run sets ok and
// makes index the number of moves.
Replay replay(uint32_t seed, const std::vector<Move>& moves) {
    Game g(seed);
    Replay out;
    for (size_t i = 0; i < moves.size(); ++i) {
        const Refusal r = g.play(moves[i]);
        if (r != Refusal::None) {
            out.index = i;
            out.refusal = r;
            out.score = g.score();
            out.over = g.over();
            out.hash = g.hash();
            return out;
        }
    }
    out.ok = true;
    out.index = moves.size();
    out.score = g.score();
    out.over = g.over();
    out.hash = g.hash();
    return out;
}

} // namespace nb::model
