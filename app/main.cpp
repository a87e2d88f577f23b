// Process entry: static initialisation, then the application through cg::App::run, which does
// the host's start-up (the log, the message box for a fatal error on Windows) and its teardown.
// An error while starting ends the process with "Error : <text>" on standard output and status
// 255.
#include <string>
#include <vector>

#include "app/ApplicationMain.hpp"
#include "app/Statics.hpp"

int main(int argc, char** argv) {
    nb::initStatics();
    return nb::ApplicationMain::main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
