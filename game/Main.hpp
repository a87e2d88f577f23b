#pragma once

namespace nb {

// Placeholder game class: start-up calls Main::main() once the stage exists.
class Main {
public:
    static void main();
};

}  // namespace nb
