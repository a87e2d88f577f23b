#pragma once
// The leaderboard screen, left of the title in the main scene's world: the "points" and daily
// boards' top ten, the player's rank with the players around it, their name with a button that
// draws a new one, and a button that starts today's daily game. Without a leaderboard service, or
// when it cannot be reached, one line says so and the best scores kept on this device stand in.
//
// It asks the game-centre facade and shows what its events bring; an answer for a board no longer
// shown is dropped. Mouse, touch and keys: the arrows and Tab move between the buttons, Enter or
// Space presses one, Escape or Backspace goes back. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Value.hpp"
#include "platform/events/EventDispatcher.hpp"

namespace cg {
class Text;
}
namespace fw {
class Event;
}

namespace nb {

class Button;
class MainScene;

class LeaderboardScreen {
public:
    enum class Board { Points, Daily };
    enum class Status { Loading, Shown, Unreachable, NoService };
    // What the scene does after an update.
    enum class Action { None, Back, PlayDaily };

    // Builds the screen's texts and buttons into `scene`, which outlives it.
    explicit LeaderboardScreen(MainScene& scene);
    ~LeaderboardScreen();
    LeaderboardScreen(const LeaderboardScreen&) = delete;
    LeaderboardScreen& operator=(const LeaderboardScreen&) = delete;

    // Shows `board` afresh: asks the service, or shows the local bests without one.
    void open(Board board = Board::Points);
    // `here`: the camera rests on the screen, so that its buttons and keys act.
    Action update(bool here);
    void updateColors();

    // Today in UTC, "YYYY-MM-DD", as the leaderboard names days.
    static std::string today();
    // The world position of the screen's top left corner.
    double left() const;
    double top() const;

    Board board = Board::Points;
    Status status = Status::NoService;
    // Today's daily board as the service handed it out; empty until it did.
    std::string dailyDay;
    uint32_t dailySeed = 0;
    // The top ten, then the player with the players around them; a row is rank, name, score.
    struct Row {
        std::shared_ptr<cg::Text> rank, name, score;
        // The player's own row, drawn in the highlight colour.
        bool mine = false;
    };
    std::vector<Row> topRows;
    std::vector<Row> aroundRows;
    std::shared_ptr<cg::Text> heading;
    std::shared_ptr<cg::Text> statusLine;
    std::shared_ptr<cg::Text> nameLine;
    std::shared_ptr<Button> pointsTab;
    std::shared_ptr<Button> dailyTab;
    std::shared_ptr<Button> rerollButton;
    std::shared_ptr<Button> playButton;
    std::shared_ptr<Button> backButton;
    // The button the keys have reached (an index into buttons()), -1 before a key was used.
    int focus = -1;
    // The buttons in the order the keys go through them, shown or not.
    // An array, not a vector: asked every frame, it allocates nothing.
    std::array<std::shared_ptr<Button>, 5> buttons() const;

private:
    // The facade's leaderboard id of the board shown.
    std::string boardId() const;
    void onEvent(fw::Event& e);
    void showEntries(std::vector<Row>& rows, const fw::Value& entries);
    void showLocalBests();
    void clearRows(std::vector<Row>& rows);
    void setRow(Row& row, const std::string& rank, const std::string& name, const std::string& score, bool mine);
    void layoutButtons();
    void showName();
    void setStatus(Status s, const std::string& line);
    void setHeading(const std::string& line);

    MainScene& _scene;
    std::vector<std::pair<std::string, fw::ListenerId>> _listeners;
    std::string _playerId;
    // The camera rested on the screen at the last update.
    bool _here = false;
    // The height of a row's text at its full size.
    int _rowHeight = 0;
    // The top ten as last answered, shown again once the player is known.
    fw::Value _topEntries;
};

} // namespace nb
