/*
 * Runs the leaderboard screen, drawn one screen above and to the left of the game view, showing
 * the all-time points board or today's daily board. open asks the GameCenter facade for the board,
 * the player's place and the daily seed. onEvent, subscribed to nine event types in the
 * constructor and unsubscribed in the destructor, fills the top ten rows and the five rows around
 * the player as answers arrive. Without a service, or when the board cannot be reached, it shows
 * scores kept on the device instead. The status field places the status line and decides which
 * buttons show; update turns keys and presses into an Action for its owner.
 */
#include "game/main/LeaderboardScreen.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/CGR.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/input/Input.hpp"
#include "engine/input/Key.hpp"
#include "engine/storage/Data.hpp"
#include "game/Main.hpp"
#include "game/main/MainScene.hpp"
#include "game/ui/Button.hpp"
#include "services/gamecenter/GameCenter.hpp"
#include "services/gamecenter/GameCenterEvent.hpp"

namespace nb {

namespace {

// What the screen says, each once.
constexpr const char* POINTS = "points";
constexpr const char* DAILY = "daily";
constexpr const char* BACK = "back";
constexpr const char* PLAY_TODAY = "play today";
constexpr const char* ALL_TIME = "all time";
constexpr const char* TODAY = "today ";
constexpr const char* PLAYERS = " players";
constexpr const char* ONE_PLAYER = " player";
constexpr const char* LOADING = "loading...";
constexpr const char* UNREACHABLE = "the leaderboard is out of reach";
constexpr const char* NO_SERVICE = "no leaderboard here";
constexpr const char* NO_DAILY = "no daily board here";
constexpr const char* EMPTY_BOARD = "no scores yet";
constexpr const char* NOT_RANKED = "play a game to get on this board";
constexpr const char* YOUR_BEST = "your best";
constexpr const char* YOUR_BEST_TODAY = "your best today";
constexpr const char* YOU = "you: ";

// Row counts: the top of the board and the rows around the player.
constexpr int TOP = 10;
constexpr int AROUND = 5;

// Fractions of the screen's height.
constexpr double TAB_Y = 0.07;
constexpr double HEADING_Y = 0.13;
constexpr double TOP_Y = 0.175;
constexpr double AROUND_Y = 0.575;
constexpr double ROW_STEP = 0.035;
constexpr double NAME_Y = 0.8;
constexpr double BOTTOM_Y = 0.91;

// `t` showing `line` at `size`, or smaller where it would be wider than `room`.
void fit(cg::Text& t, const std::string& line, int size, int room) {
    if (t.get_text() != line) t.set_text(line);
    if (t.get_size() != size) t.set_size(size);
    if (t.textWidth > room) t.set_size(std::max(1, size * room / t.textWidth));
}

// Integers print as they are, other numbers are truncated toward zero (12.7 gives "12"), strings
// pass through, and anything else gives an empty string.
std::string numberText(const fw::Value& v) {
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number()) return std::to_string(static_cast<int64_t>(v.get<double>()));
    return v.is_string() ? v.get<std::string>() : "";
}

} // namespace

// The system clock's current date, formatted year-month-day with zero padding. showLocalBests
// compares it with the day saved with dailyBest.
std::string LeaderboardScreen::today() {
    using namespace std::chrono;
    const year_month_day day{floor<days>(system_clock::now())};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

// Every text is made once at the screen's origin and only moved and retyped later. _rowHeight is
// measured from a throwaway "0" at row size and later used to centre shrunk names.
LeaderboardScreen::LeaderboardScreen(MainScene& scene) : _scene(scene) {
    const int w = cg::CGR::width;
    const int sh = Main::screenHeight;
    const double x0 = left(), y0 = top();
    const int rowSize = Main::perScale(32, 37, 64);

    auto text = [&](int size) {
        auto t = Main::text("", x0, y0, size);
        t->smooth = false;
        _scene.addGraphic(t, -100);
        return t;
    };
    auto rows = [&](std::vector<Row>& list, int n) {
        for (int i = 0; i < n; ++i) list.push_back({text(rowSize), text(rowSize), text(rowSize)});
    };
    rows(topRows, TOP);
    rows(aroundRows, AROUND);
    heading = text(Main::perScale(40, 47, 80));
    statusLine = text(Main::perScale(40, 47, 80));
    nameLine = text(rowSize);
    _rowHeight = Main::text("0", 0, 0, rowSize)->textHeight;

    auto button = [&](double fx, double fy, const char* image, const std::string& overlay, const char* caption) {
        // Buttons are placed at fractions of the screen from this screen's origin; an empty
        // overlay name gives no overlay image.
        auto b = std::make_shared<Button>(Main::floorInt(x0 + w * fx), Main::floorInt(y0 + sh * fy), Main::graphic(image),
                                          false, overlay.empty() ? "" : Main::graphic(overlay), "", caption);
        _scene.add(b);
        return b;
    };
    pointsTab = button(0.29, TAB_Y, "retry_button.png", "", POINTS);
    dailyTab = button(0.71, TAB_Y, "retry_button.png", "", DAILY);
    rerollButton = button(0.87, NAME_Y, "small_button_bg.png", "reroll_button.png", "");
    backButton = button(0.27, BOTTOM_Y, "menu_button.png", "", BACK);
    playButton = button(0.68, BOTTOM_Y, "new_game_button.png", "", PLAY_TODAY);
    // The longest caption keeps a margin inside its button.
    if (auto& t = playButton->overlayText; t && t->textWidth > playButton->width * 0.86) {
        // Scaled so the caption fills at most 86% of the button's width.
        t->set_size(std::max(1, static_cast<int>(t->get_size() * playButton->width * 0.86 / t->textWidth)));
        t->centerOrigin();
    }

    using E = cg::GameCenterEvent;
    for (const char* type : {E::LEADERBOARD_SUCCESS, E::LEADERBOARD_FAILURE, E::ON_GET_PLAYER_SCORE_SUCESS,
                             E::ON_GET_PLAYER_SCORE_FAILURE, E::DAILY_SUCCESS, E::DAILY_FAILURE, E::NAME_SUCCESS,
                             E::NAME_FAILURE, E::SCORE_SUCCESS})
        _listeners.emplace_back(type, cg::GameCenter::addEventListener(type, [this](fw::Event& e) { onEvent(e); }));

    setStatus(Status::NoService, "");
    layoutButtons();
    updateColors();
}

LeaderboardScreen::~LeaderboardScreen() {
    for (const auto& [type, id] : _listeners) cg::GameCenter::removeEventListener(type, id);
}

double LeaderboardScreen::left() const { return -cg::CGR::width; }
double LeaderboardScreen::top() const { return -Main::screenHeight; }

std::string LeaderboardScreen::boardId() const { return board == Board::Points ? "Points" : "daily"; }

// The order is the keyboard focus order. The back button is last, which layoutButtons falls back
// to because it is always visible.
std::array<std::shared_ptr<Button>, 5> LeaderboardScreen::buttons() const {
    return {pointsTab, dailyTab, rerollButton, playButton, backButton};
}

// Shows a board. Rows are cleared first, so nothing from the other board lingers. Offline, the
// local bests appear at once. Online, the status reads loading and the player score and daily seed
// are requested, their answers arriving through onEvent.
void LeaderboardScreen::open(Board which) {
    board = which;
    clearRows(topRows);
    clearRows(aroundRows);
    // The facade is asked even without a service: it notes the request as it always has.
    cg::GameCenter::showLeaderboard(boardId());
    if (!cg::GameCenter::get_available()) {
        setStatus(Status::NoService, NO_SERVICE);
        showLocalBests();
    } else {
        setStatus(Status::Loading, LOADING);
        cg::GameCenter::getPlayerScore(boardId());
        cg::GameCenter::getDailySeed();
        setHeading(board == Board::Points ? ALL_TIME : TODAY);
    }
    showName();
    layoutButtons();
    updateColors();
}

void LeaderboardScreen::setStatus(Status s, const std::string& line) {
    status = s;
    const int w = cg::CGR::width;
    fit(*statusLine, line, Main::perScale(40, 47, 80), Main::floorInt(w * 0.9));
    statusLine->x = left() + w / 2.0 - statusLine->textWidth / 2.0;
    // Over the rows while they load or when there are none; in the heading's place offline.
    const bool overRows = s == Status::Loading || s == Status::Shown;
    // Example: over the rows it sits at 0.175 + 4 × 0.035 = 0.315 of the screen height. Otherwise
    // it takes the heading's place, and the heading is emptied so the two do not overlap.
    statusLine->y = top() + Main::screenHeight * (overRows ? TOP_Y + 4 * ROW_STEP : HEADING_Y);
    if (!overRows) setHeading("");
}

void LeaderboardScreen::setHeading(const std::string& line) {
    const int w = cg::CGR::width;
    fit(*heading, line, Main::perScale(40, 47, 80), Main::floorInt(w * 0.9));
    heading->x = left() + w / 2.0 - heading->textWidth / 2.0;
    heading->y = top() + Main::screenHeight * HEADING_Y;
}

void LeaderboardScreen::clearRows(std::vector<Row>& rows) {
    for (Row& r : rows) setRow(r, "", "", "", false);
}

// Rank and score are retyped only when they change. The name is fitted to 56% of the width, and
// the player's own row takes the highlight colour.
void LeaderboardScreen::setRow(Row& row, const std::string& rank, const std::string& name, const std::string& score,
                               bool mine) {
    const int w = cg::CGR::width;
    const int size = Main::perScale(32, 37, 64);
    if (row.rank->get_text() != rank) row.rank->set_text(rank);
    if (row.score->get_text() != score) row.score->set_text(score);
    // A long name shrinks to stay clear of the score.
    fit(*row.name, name, size, Main::floorInt(w * 0.56));
    row.mine = mine;
    const int color = mine ? Main::highlightColor : Main::numberColor;
    for (const auto& t : {row.rank, row.name, row.score}) t->set_color(color);
}

void LeaderboardScreen::showEntries(std::vector<Row>& rows, const fw::Value& entries) {
    const int w = cg::CGR::width;
    const int sh = Main::screenHeight;
    // The list's identity picks its first row's height.
    const double first = &rows == &topRows ? TOP_Y : AROUND_Y;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        // A missing or non-object entry blanks its row, so a short answer also clears rows left
        // from before.
        const fw::Value e = entries.is_array() && i < entries.size() && entries[i].is_object() ? entries[i] : fw::Value();
        if (e.is_null()) {
            setRow(row, "", "", "", false);
            continue;
        }
        const std::string id = e.value("player", "");
        const std::string rank = numberText(e.value("rank", fw::Value()));
        setRow(row, rank.empty() ? "" : rank + ".", e.value("name", ""),
               numberText(e.value("score", fw::Value())), !_playerId.empty() && id == _playerId);
        // Example: the third top row, i = 2, sits at 0.175 + 2 × 0.035 = 0.245 of the screen
        // height. Ranks and scores are right-aligned at 17% and 93% of the width; names start at
        // 20%.
        const double y = top() + sh * (first + static_cast<double>(i) * ROW_STEP);
        row.rank->x = left() + w * 0.17 - row.rank->textWidth;
        row.name->x = left() + w * 0.2;
        row.score->x = left() + w * 0.93 - row.score->textWidth;
        row.rank->y = row.score->y = y;
        // A shrunk name keeps the row's middle.
        row.name->y = y + (_rowHeight - row.name->textHeight) / 2.0;
    }
}

// Fills the top rows from the device's save and empties the rows around the player. The daily line
// appears only when the saved day is today.
void LeaderboardScreen::showLocalBests() {
    // The scores this device keeps: the best, and today's best daily game. Read as the scene
    // holds them: a load would drop what it wrote and has not saved yet.
    const int best = cg::Data::readInt("normalScore", 0);
    // They start a row down, clear of the line above.
    fw::Value entries = fw::Value::array({fw::Value()});
    entries.push_back({{"rank", ""}, {"name", YOUR_BEST}, {"score", best}});
    const fw::Value daily = cg::Data::read("dailyBest");
    if (daily.is_object() && daily.value("day", "") == today() && daily.contains("score"))
        entries.push_back({{"rank", ""}, {"name", YOUR_BEST_TODAY}, {"score", daily["score"]}});
    showEntries(topRows, entries);
    clearRows(aroundRows);
}

void LeaderboardScreen::showName() {
    const auto id = cg::GameCenter::getPlayerID();
    // The id is kept for marking the player's rows in showEntries; with no id, no row is marked.
    _playerId = id.value_or("");
    const auto name = cg::GameCenter::getPlayerName();
    const std::string line = status == Status::NoService || !name ? "" : YOU + *name;
    fit(*nameLine, line, Main::perScale(32, 37, 64), Main::floorInt(cg::CGR::width * 0.66));
    nameLine->x = left() + cg::CGR::width * 0.08;
    nameLine->y = top() + Main::screenHeight * NAME_Y - nameLine->textHeight / 2.0;
}

// Tabs stay while the board is unreachable so the player can ask again. Reroll needs a shown name,
// and play needs a valid daily seed and day. If the focused button is hidden, focus moves to the
// always-visible back button.
void LeaderboardScreen::layoutButtons() {
    const bool online = status != Status::NoService && status != Status::Unreachable;
    auto show = [](Button& b, bool on) {
        b.visible = on;
        b.active = on;
    };
    show(*pointsTab, online || status == Status::Unreachable);
    show(*dailyTab, online || status == Status::Unreachable);
    show(*rerollButton, online && !nameLine->get_text().empty());
    show(*playButton, online && dailySeed != 0 && !dailyDay.empty());
    show(*backButton, true);
    // The board shown is the lit tab.
    pointsTab->lit = board == Board::Points;
    dailyTab->lit = board == Board::Daily;
    const auto list = buttons();
    for (size_t i = 0; i < list.size(); ++i) list[i]->focused = focus == static_cast<int>(i);
    if (focus >= 0 && !list[static_cast<size_t>(focus)]->visible) focus = static_cast<int>(list.size()) - 1;
}

void LeaderboardScreen::onEvent(fw::Event& event) {
    auto& e = static_cast<cg::GameCenterEvent&>(event);
    using E = cg::GameCenterEvent;
    const std::string type = e.get_type();
    // Board answers carry the board id in data1; those for the other board are dropped.
    const bool forThisBoard = e.data1.value_or("") == boardId();
    if (type == E::LEADERBOARD_SUCCESS && forThisBoard) {
        const fw::Value answer = fw::Value::parse(e.data3.value_or(""), nullptr, false);
        // An answer that does not parse to an object leaves the screen as it was.
        if (!answer.is_object()) return;
        setStatus(Status::Shown, "");
        showName();
        const int total = answer.value("total", 0);
        // Example heading: "all time, 1 player", or "today " plus the day from data2, then the
        // count.
        std::string line = board == Board::Points ? ALL_TIME : TODAY + e.data2.value_or("");
        line += ", " + std::to_string(total) + (total == 1 ? ONE_PLAYER : PLAYERS);
        setHeading(line);
        _topEntries = answer.value("entries", fw::Value::array());
        showEntries(topRows, _topEntries);
        // An empty board still counts as shown, with its notice placed over the rows.
        if (total == 0) setStatus(Status::Shown, EMPTY_BOARD);
    } else if (type == E::LEADERBOARD_FAILURE && forThisBoard) {
        clearRows(topRows);
        clearRows(aroundRows);
        // A missing daily board is a shown notice, not a failure, so local bests are not put in
        // its place.
        if (e.data2.value_or("") == "daily_unavailable") {
            setStatus(Status::Shown, NO_DAILY);
        } else {
            setStatus(Status::Unreachable, UNREACHABLE);
            showLocalBests();
        }
    } else if (type == E::ON_GET_PLAYER_SCORE_SUCESS && forThisBoard) {
        showName();
        const fw::Value answer = fw::Value::parse(e.data4.value_or(""), nullptr, false);
        showEntries(aroundRows, answer.is_object() ? answer.value("entries", fw::Value::array()) : fw::Value());
        // The top ten may have come before the player was known.
        if (status == Status::Shown) showEntries(topRows, _topEntries);
    } else if (type == E::ON_GET_PLAYER_SCORE_FAILURE && forThisBoard) {
        showName();
        clearRows(aroundRows);
        // The hint row appears only while the board itself is reachable.
        if (e.data2.value_or("") == "not_ranked" && status != Status::Unreachable) {
            fw::Value one = fw::Value::array();
            one.push_back({{"rank", ""}, {"name", NOT_RANKED}, {"score", ""}});
            showEntries(aroundRows, one);
        }
    } else if (type == E::DAILY_SUCCESS) {
        dailyDay = e.data1.value_or("");
        const std::string seed = e.data2.value_or("");
        dailySeed = 0;
        // Only 1 to 10 digits are read, so stoull cannot overflow. The value must lie in 1 to
        // 2147483646: "0" and "4000000000" both leave dailySeed 0, which hides the play button.
        const bool digits = std::all_of(seed.begin(), seed.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!seed.empty() && seed.size() <= 10 && digits) {
            const uint64_t n = std::stoull(seed);
            if (n >= 1 && n < 2147483647u) dailySeed = static_cast<uint32_t>(n);
        }
    } else if (type == E::DAILY_FAILURE) {
        dailySeed = 0;
    } else if (type == E::NAME_SUCCESS) {
        showName();
        // The new name shows in the rows as well.
        open(board);
        return;
    } else if (type == E::SCORE_SUCCESS && _here && status == Status::Shown) {
        // A run recorded while the screen is looked at may move the player: the rows are asked for again.
        open(board);
        return;
    } else {
        return;
    }
    // Reached only by handled events that did not reopen the board, since open lays out and
    // colours itself.
    layoutButtons();
    updateColors();
}

// Returns what the owner should do this call. Away from the screen, it clears every button's
// complete flag so an old press cannot act on return. Focus steps wrap and skip hidden buttons.
// Example: with no focus, a step back lands on index 4, the back button.
LeaderboardScreen::Action LeaderboardScreen::update(bool here) {
    _here = here;
    if (!here) {
        for (const auto& b : buttons()) b->complete = false;
        return Action::None;
    }
    const auto list = buttons();
    const int n = static_cast<int>(list.size());
    auto step = [&](int by) {
        int f = focus < 0 ? (by > 0 ? -1 : 0) : focus;
        for (int i = 0; i < n; ++i) {
            f = (f + by + n) % n;
            if (list[static_cast<size_t>(f)]->visible) break;
        }
        focus = f;
        layoutButtons();
    };
    using cg::Input;
    using cg::Key;
    // Escape and backspace leave before any focus or press is looked at.
    if (Input::pressed(Key::ESCAPE) || Input::pressed(Key::BACKSPACE)) return Action::Back;
    if (Input::pressed(Key::TAB)) step(Input::check(Key::SHIFT) ? -1 : 1);
    if (Input::pressed(Key::RIGHT) || Input::pressed(Key::DOWN)) step(1);
    if (Input::pressed(Key::LEFT) || Input::pressed(Key::UP)) step(-1);
    std::shared_ptr<Button> pressed;
    // A clicked button wins over the keyboard; if several completed, the last in focus order is
    // taken.
    for (const auto& b : list)
        if (b->visible && b->complete) pressed = b;
    if (!pressed && focus >= 0 && (Input::pressed(Key::ENTER) || Input::pressed(Key::SPACE))) {
        pressed = list[static_cast<size_t>(focus)];
        if (Main::sfxButtonPress) Main::sfxButtonPress->play(1, 0);
    }
    if (!pressed) return Action::None;
    if (pressed == backButton) return Action::Back;
    if (pressed == playButton) return Action::PlayDaily;
    if (pressed == pointsTab) open(Board::Points);
    else if (pressed == dailyTab) open(Board::Daily);
    else if (pressed == rerollButton) cg::GameCenter::rerollPlayerName();
    return Action::None;
}

void LeaderboardScreen::updateColors() {
    // Colours follow each row's mine flag, so the player's rows stay highlighted after a colour
    // change.
    for (auto* rows : {&topRows, &aroundRows})
        for (Row& r : *rows)
            for (const auto& t : {r.rank, r.name, r.score})
                t->set_color(r.mine ? Main::highlightColor : Main::numberColor);
    heading->set_color(Main::highlightColor);
    statusLine->set_color(Main::highlightColor);
    nameLine->set_color(Main::numberColor);
}

} // namespace nb
