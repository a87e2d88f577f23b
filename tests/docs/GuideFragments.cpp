// Checks that the C++ fragments of a documentation page are copied from the example programs the
// build compiles and runs: every line of a ```cpp block, trimmed, must be a line of one of them.
// Blank lines, closing braces and "// ..." elisions are skipped.
//
//   docs_fragments <page.md> <example.cpp>...
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

std::string trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s page.md example.cpp...\n", argv[0]);
        return 2;
    }
    std::set<std::string> known;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        for (std::string line; std::getline(in, line);) known.insert(trimmed(line));
    }
    std::ifstream page(argv[1]);
    if (!page) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    int lineNo = 0, blocks = 0, missing = 0;
    bool inCode = false;
    for (std::string line; std::getline(page, line);) {
        ++lineNo;
        const std::string t = trimmed(line);
        if (!inCode) {
            if (t == "```cpp") {
                inCode = true;
                ++blocks;
            }
            continue;
        }
        if (t == "```") {
            inCode = false;
            continue;
        }
        if (t.empty() || t == "}" || t == "};" || t.rfind("// ...", 0) == 0) continue;
        if (!known.count(t)) {
            std::printf("%s:%d: not in the examples: %s\n", argv[1], lineNo, t.c_str());
            ++missing;
        }
    }
    if (blocks == 0) {
        std::printf("%s: no C++ fragments found\n", argv[1]);
        return 1;
    }
    std::printf("%d fragments checked, %d lines not in the examples\n", blocks, missing);
    return missing == 0 ? 0 : 1;
}
