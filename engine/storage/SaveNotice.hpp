#pragma once
// A line at the foot of the window while saves fail ("Not saved: <reason>."), as a page in a
// browser shows one: the game plays on on what it holds, and the next save that is kept takes the
// line away. The engine looks once a frame (Engine::step); the reason comes from the store's
// writer (fw::StoreWriter::unsaved), which every save reports to. In a browser the page shows
// its own line instead, under the game.
#include <optional>
#include <string>

namespace cg {

class SaveNotice {
public:
    SaveNotice() = delete;

    // The line for the reason why saves fail; empty when they do not.
    static std::string text(const std::optional<std::string>& reason);
    // Shows, changes or takes away the line, above everything the program draws.
    static void update();
    // The line shown now; empty when none.
    static const std::string& shown();
};

} // namespace cg
