#include "game/Main.hpp"

namespace nb {

void Main::main() {}

}  // namespace nb
