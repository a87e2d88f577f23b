#include "app/Statics.hpp"

namespace nb {

void initStatics() {
    // The layers' static initialisers are called from here, lowest layer first, as they appear.
}

} // namespace nb
