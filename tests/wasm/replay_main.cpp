// The recorded games (tests/model/recorded-games.txt, embedded) replayed by the rules built for
// WebAssembly: each must give the score, end and state digest it gives on the desktop and under
// Wine. Prints one line per game that differs and a count; exits 1 when any does.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/model/Rules.hpp"

int main() {
    std::ifstream in("recorded-games.txt");
    std::string line;
    int games = 0, differ = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        uint32_t seed = 0;
        int score = 0, over = 0;
        std::string hash, text;
        fields >> seed >> score >> over >> hash;
        std::vector<nb::model::Move> moves;
        bool parsed = true;
        while (fields >> text) {
            const auto m = nb::model::Move::parse(text);
            parsed = parsed && m.has_value();
            if (m) moves.push_back(*m);
        }
        const auto r = nb::model::replay(seed, moves);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r.hash));
        ++games;
        if (!parsed || !r.ok || r.score != score || r.over != (over != 0) || hash != hex) {
            ++differ;
            std::printf("seed %u: score %d, over %d, hash %s\n", seed, r.score, r.over ? 1 : 0, hex);
        }
    }
    std::printf("%d recorded games replayed, %d differ\n", games, differ);
    return games == 0 || differ != 0;
}
