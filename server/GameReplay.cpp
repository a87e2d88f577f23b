#include "Replay.hpp"

namespace numbrook::server {

// The game's rules are wired in here. Until the model is linked, every run is refused: a server
// that cannot check a run must not record one.
ReplayFn gameReplay() {
  return [](uint64_t, const std::vector<Move>&) {
    ReplayResult r;
    r.error = "this server was built without the game's rules";
    return r;
  };
}

}  // namespace numbrook::server
