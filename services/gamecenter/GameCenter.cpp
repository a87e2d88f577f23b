#include "services/gamecenter/GameCenter.hpp"

namespace cg {

namespace {
bool initializedFlag = false;
} // namespace

fw::EventDispatcher& GameCenter::dispatcher() {
    static fw::EventDispatcher d;
    return d;
}

fw::ListenerId GameCenter::addEventListener(const std::string& type, Listener listener,
                                            bool useCapture, int priority) {
    return dispatcher().addEventListener(type, std::move(listener), useCapture, priority);
}

bool GameCenter::removeEventListener(const std::string& type, fw::ListenerId listener) {
    return dispatcher().removeEventListener(type, listener);
}

bool GameCenter::dispatchEvent(fw::Event& event) { return dispatcher().dispatchEvent(event); }

bool GameCenter::hasEventListener(const std::string& type) {
    return dispatcher().hasEventListener(type);
}

void GameCenter::initialize() {
    if (!initializedFlag) initializedFlag = true;
}

bool GameCenter::get_initialized() { return initializedFlag; }

void GameCenter::authenticate() { initialize(); }

std::optional<std::string> GameCenter::getPlayerName() {
    initialize();
    return std::nullopt;
}

std::optional<std::string> GameCenter::getPlayerID() {
    initialize();
    return std::nullopt;
}

void GameCenter::notifyListeners(const std::string&) {}

void GameCenter::reportAchievement(const std::string&, double, bool) { initialize(); }
void GameCenter::reportScore(const std::string&, int) { initialize(); }
void GameCenter::resetAchievements() { initialize(); }
void GameCenter::showAchievements() { initialize(); }
void GameCenter::showLeaderboard(const std::string&) { initialize(); }
void GameCenter::getAchievementProgress(const std::string&) { initialize(); }
void GameCenter::getAchievementStatus(const std::string&) { initialize(); }
void GameCenter::getPlayerScore(const std::string&) { initialize(); }

void GameCenter::reset() {
    initializedFlag = false;
    dispatcher().removeAllEventListeners();
}

} // namespace cg
