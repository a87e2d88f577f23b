// A game's scores on its own leaderboard server, through cg::GameCenter. The game: four lamps, one
// lit at a time in an order its seed decides; press the lit lamp's number, ten points a hit, eight
// presses a run. At the end the run (its seed and the lamps pressed) goes to the server with
// reportRun, which replays it and ranks the score it computed itself; then the board's top ten is
// asked for. Every answer of the facade is shown as it comes. With no server configured (the
// environment variable NUMBROOK_LEADERBOARD_URL, or the build's default) the facade says nothing,
// and the screen says so.
//
// 1-4: press a lamp. R: a new run, another seed.
//
// With --check it runs on the headless backend with no server, plays a run of six hits and two
// misses, and exits 0 only when the score and the recorded moves are those played, the run was
// reported, the facade sent no event at all and the screen says no server is configured.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <cindergrid/Cindergrid.hpp>

namespace {

constexpr int WIDTH = 480, HEIGHT = 360, LAMPS = 4, PRESSES = 8;
constexpr const char* BOARD = "Points";

// The lamp lit for each press, from the seed alone: the server's replay makes the same list.
std::vector<int> lampsOf(uint32_t seed) {
    std::minstd_rand random(seed);
    std::vector<int> lamps;
    for (int i = 0; i < PRESSES; ++i) lamps.push_back(static_cast<int>(random() % LAMPS));
    return lamps;
}

class LampScene : public cg::Scene {
public:
    void begin() override {
        for (int i = 0; i < LAMPS; ++i) {
            lamps.push_back(cg::Image::createCircle(36, 0xF0C040));
            addGraphic(lamps.back(), 0, 52 + i * 100, 150);
            auto number = std::make_shared<cg::Text>(std::to_string(i + 1));
            addGraphic(number, 0, 84 + i * 100, 236);
        }
        info = std::make_shared<cg::Text>("");
        addGraphic(info, 0, 12, 12);
        answers = std::make_shared<cg::Text>("");
        addGraphic(answers, 0, 12, 270);

        // Every answer the facade gives is shown; none comes without a server.
        for (const char* type : {cg::GameCenterEvent::AUTH_SUCCESS, cg::GameCenterEvent::AUTH_ALREADY,
                                 cg::GameCenterEvent::AUTH_FAILURE, cg::GameCenterEvent::SCORE_SUCCESS,
                                 cg::GameCenterEvent::SCORE_FAILURE, cg::GameCenterEvent::LEADERBOARD_SUCCESS,
                                 cg::GameCenterEvent::LEADERBOARD_FAILURE}) {
            cg::GameCenter::addEventListener(
                type, [this](fw::Event& e) { answered(static_cast<cg::GameCenterEvent&>(e)); });
        }
        cg::GameCenter::authenticate();
        if (!cg::GameCenter::get_available()) log = "no leaderboard server configured";
        newRun(2026);
    }

    void newRun(uint32_t runSeed) {
        seed = runSeed;
        order = lampsOf(seed);
        moves = fw::Value::array();
        score = 0;
        reported = false;
    }

    void update() override {
        cg::Scene::update();
        const int pressed = static_cast<int>(moves.size());
        if (pressed < PRESSES) {
            for (int i = 0; i < LAMPS; ++i) {
                if (!cg::Input::pressed(cg::Key::DIGIT_1 + i)) continue;
                moves.push_back(i);
                if (i == order[static_cast<size_t>(pressed)]) score += 10;
                break;
            }
        }
        if (static_cast<int>(moves.size()) == PRESSES && !reported) {
            // The seed as decimal text and the moves as the server's replay reads them; the facade
            // keeps the run until the server has it.
            cg::GameCenter::reportRun(BOARD, std::to_string(seed), moves);
            cg::GameCenter::showLeaderboard(BOARD);
            reported = true;
        }
        if (cg::Input::pressed(cg::Key::R)) newRun(seed + 1);

        const int next = static_cast<int>(moves.size());
        const int lit = next < PRESSES ? order[static_cast<size_t>(next)] : -1;
        for (int i = 0; i < LAMPS; ++i) lamps[i]->set_alpha(i == lit ? 1.0 : 0.2);
        info->set_text("seed " + std::to_string(seed) + "   press " + std::to_string(next) + " of " +
                       std::to_string(PRESSES) + "   score " + std::to_string(score) +
                       (reported ? "\nrun reported   R: a new run" : "\n1-4: the lit lamp"));
        answers->set_text(log);
    }

    void answered(const cg::GameCenterEvent& e) {
        ++events;
        auto text = [](const std::optional<std::string>& value) { return value.value_or("-"); };
        std::string line = e.get_type() + ": ";
        if (e.get_type() == cg::GameCenterEvent::AUTH_SUCCESS) line += "player " + text(e.data2);
        else if (e.get_type() == cg::GameCenterEvent::SCORE_SUCCESS)
            line += "the server's score " + text(e.data2) + ", rank " + text(e.data3);
        else if (e.get_type() == cg::GameCenterEvent::LEADERBOARD_SUCCESS) line += topOf(text(e.data3));
        else line += text(e.data1) + (e.data2 ? " " + *e.data2 : "");
        // The last few, as many as fit under the lamps.
        lines.push_back(line);
        if (lines.size() > 4) lines.erase(lines.begin());
        log.clear();
        for (const std::string& l : lines) log += (log.empty() ? "" : "\n") + l;
    }

    // The first names and scores of the board's answer, as the server sends them.
    static std::string topOf(const std::string& json) {
        const fw::Value board = fw::Value::parse(json, nullptr, false);
        if (!board.is_object() || !board.contains("entries") || !board["entries"].is_array()) return "top ten";
        std::string top;
        for (const fw::Value& entry : board["entries"]) {
            if (top.size() > 40 || !entry.is_object()) break;
            const fw::Value name = entry.contains("name") ? entry["name"] : fw::Value("?");
            const fw::Value points = entry.contains("score") ? entry["score"] : fw::Value();
            top += (name.is_string() ? name.get<std::string>() : "?") + " " +
                   std::to_string(static_cast<long long>(fw::toNumber(points))) + "  ";
        }
        return top.empty() ? "the board is empty" : top;
    }

    std::vector<cg::ImagePtr> lamps;
    std::shared_ptr<cg::Text> info, answers;
    std::string log;
    std::vector<std::string> lines;
    uint32_t seed = 0;
    std::vector<int> order;
    fw::Value moves = fw::Value::array();
    int score = 0, events = 0;
    bool reported = false;
};

class Game : public cg::Engine {
public:
    Game() : cg::Engine(WIDTH, HEIGHT) {}

    void init() override { set_scene(scene); }

    void onEnterFrame(fw::Event& e) override {
        cg::Engine::onEnterFrame(e);
        if (play) play(frame++);
    }

    std::shared_ptr<LampScene> scene = std::make_shared<LampScene>();
    std::function<void(int)> play;  // the self-playing run, called after every frame
    int frame = 0;
};

} // namespace

int main(int argc, char** argv) {
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    std::shared_ptr<Game> game;  // made by cg::App::run, kept for the checks
    std::function<void(int)> selfPlay;
    std::vector<int> played;  // what the check pressed
    if (check) {
        // The check's answer must not depend on a server the environment names.
        cg::GameCenter::configure("");
        fw::HeadlessBackend::Options quiet;
        quiet.renderFrames = false;
        auto headless = std::make_unique<fw::HeadlessBackend>(quiet);
        fw::HeadlessBackend* backend = headless.get();
        fw::setBackend(std::move(headless));
        auto tap = [backend](int digit) {
            fw::InputRecord key;
            key.kind = fw::InputKind::KeyDown;
            key.keyCode = cg::Key::DIGIT_1 + digit;
            key.charCode = '1' + digit;
            backend->feed(key);
            key.kind = fw::InputKind::KeyUp;
            backend->feed(key);
        };
        // A press every ten frames: the lit lamp, but the wrong one on the third and sixth.
        selfPlay = [&, tap](int frame) {
            if (frame == 10 + 10 * PRESSES + 60) {  // a second past the end, for any late answer
                fw::Lib::close();
                return;
            }
            if (frame < 10 || frame % 10 != 0 || static_cast<int>(played.size()) == PRESSES) return;
            const size_t i = played.size();
            const int lit = game->scene->order[i];
            const int press = i == 2 || i == 5 ? (lit + 1) % LAMPS : lit;
            played.push_back(press);
            tap(press);
        };
    }

    const int status = cg::App::run({.width = WIDTH, .height = HEIGHT, .color = 0x182028, .title = "Leaderboard",
                                     .company = "Cindergrid Examples", .application = "Leaderboard"},
                                    [&] {
                                        game = std::make_shared<Game>();
                                        game->play = selfPlay;
                                        return game;
                                    });
    if (status != 0 || !check) return status;

    const LampScene& s = *game->scene;
    const fw::Value expected(played);
    if (s.score != 60 || s.moves != expected || !s.reported || s.events != 0 || cg::GameCenter::get_available() ||
        s.log != "no leaderboard server configured" || s.answers->get_text() != s.log) {
        std::printf("leaderboard: score %d, moves %s of %s, %s, %d events, facade %s; screen: %s\n", s.score,
                    s.moves.dump().c_str(), expected.dump().c_str(), s.reported ? "reported" : "not reported",
                    s.events, cg::GameCenter::get_available() ? "available" : "off", s.answers->get_text().c_str());
        return 1;
    }
    std::printf("leaderboard: a run of 60 played and reported; no server, no answer, and the screen says so\n");
    return 0;
}
