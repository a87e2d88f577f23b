// Checks that the C++ fragments of a documentation page are copied from the example programs the
// build compiles and runs: every line of a ```cpp block, trimmed, must be a line of one of them.
// Blank lines, closing braces and "// ..." elisions are skipped.
//
// The programs, and the fragments, include the engine as a program built against the installed
// engine must: <cindergrid/...>, never the tree's own "engine/..." paths, which exist only here.
// Engine tests (files named *_test.cpp) are exempt: they are built in the tree alone.
//
//   docs_fragments <page.md> <example.cpp>...
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

std::string trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// An include of a layer by its path in the tree.
bool includesTheTree(const std::string& line) {
    static const std::regex tree(R"(^\s*#\s*include\s*["<](engine|platform|assets|services)/)");
    return std::regex_search(line, tree);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s page.md example.cpp...\n", argv[0]);
        return 2;
    }
    std::set<std::string> known;
    int treeIncludes = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        const bool program = !endsWith(argv[i], "_test.cpp");
        int lineNo = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNo;
            known.insert(trimmed(line));
            if (program && includesTheTree(line)) {
                std::printf("%s:%d: includes the tree, not <cindergrid/...>: %s\n", argv[i], lineNo,
                            trimmed(line).c_str());
                ++treeIncludes;
            }
        }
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
        if (includesTheTree(t)) {
            std::printf("%s:%d: includes the tree, not <cindergrid/...>: %s\n", argv[1], lineNo, t.c_str());
            ++treeIncludes;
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
    std::printf("%d fragments checked, %d lines not in the examples, %d includes of the tree\n", blocks,
                missing, treeIncludes);
    return missing == 0 && treeIncludes == 0 ? 0 : 1;
}
