// The store's number texts in a WebAssembly build: writes the float save of the store tests, once
// as the platform writes it and once through the engine's store into the file system, to standard
// output. The web build runs it under node and compares with tests/golden/storage/floats.json,
// which the desktop builds' tests check too. Exits 1 when the two ways disagree.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/storage/Data.hpp"
#include "platform/Lib.hpp"
#include "platform/storage/DataFolder.hpp"
#include "tests/engine/FloatSave.hpp"

int main() {
    const std::string expected = testsupport::writeFloatSave();

    fw::Lib::setPackage("Checks", "FloatSave", "", "");
    cg::Data::load("scratch");
    fw::Value values = fw::Value::array(), texts = fw::Value::array();
    for (double v : testsupport::FLOAT_SAVE_VALUES) {
        cg::Data::write("v", v);
        values.push_back(v);
        texts.push_back(cg::Data::readString("v"));
    }
    cg::Data::load("floats");
    cg::Data::write("values", values);
    cg::Data::write("texts", texts);
    if (!cg::Data::save("floats")) {
        std::fprintf(stderr, "the store could not be saved\n");
        return 1;
    }
    std::ifstream in(fw::DataFolder::path() + fw::DataFolder::encodeName("Cindergrid/floats") + ".json", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (saved != expected) {
        std::fprintf(stderr, "the engine's store wrote other bytes:\n%s\n", saved.c_str());
        return 1;
    }
    // Emscripten's console writes whole lines: the line ends here, and the script adds the same.
    std::fwrite(expected.data(), 1, expected.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}
