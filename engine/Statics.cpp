#include "engine/Statics.hpp"

#include "engine/CGR.hpp"
#include "engine/input/Input.hpp"

namespace cg {

void initStatics() {
    CGR::staticInit();
    Input::resetStatics();
}

} // namespace cg
