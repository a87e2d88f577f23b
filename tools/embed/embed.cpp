// Writes a C++ source that holds the given files as the program's resource table.
// Usage: embed <output.cpp> <name> <file> [<name> <file> ...]
// Records keep the order of the arguments.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 2 != 0) {
        std::fprintf(stderr, "usage: embed <output.cpp> <name> <file> [<name> <file> ...]\n");
        return 2;
    }
    std::ostringstream src;
    src << "// Generated at build time by tools/embed. Not committed; do not edit.\n"
           "#include \"assets/embedded/ResourceTable.hpp\"\n\n"
           "namespace cg::detail {\nnamespace {\n";
    std::vector<std::pair<std::string, std::size_t>> records;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        std::ifstream in(argv[i + 1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "embed: cannot read %s\n", argv[i + 1]);
            return 1;
        }
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        if (bytes.empty() || bytes.size() > 0x7FFFFFFF) {
            std::fprintf(stderr, "embed: %s is empty or too large\n", argv[i + 1]);
            return 1;
        }
        std::size_t index = records.size();
        src << "const char NAME_" << index << "[] = " << quoted(name) << ";\n";
        src << "const uint8_t DATA_" << index << "[] = {";
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            if (b % 24 == 0) src << "\n";
            src << static_cast<unsigned>(bytes[b]) << ",";
        }
        src << "\n};\n";
        records.emplace_back(name, bytes.size());
    }
    src << "} // namespace\n\nextern const ResourceRecord RESOURCE_RECORDS[] = {\n";
    for (std::size_t i = 0; i < records.size(); ++i)
        src << "    {" << records[i].first.size() << ", 0, NAME_" << i << ", "
            << records[i].second << ", 0, DATA_" << i << "},\n";
    src << "    {0, 0, nullptr, 0, 0, nullptr},\n};\n\n} // namespace cg::detail\n";

    // Write only when the text changed, so an unchanged table does not rebuild the library.
    std::string text = src.str();
    {
        std::ifstream old(argv[1], std::ios::binary);
        if (old) {
            std::string previous((std::istreambuf_iterator<char>(old)),
                                 std::istreambuf_iterator<char>());
            if (previous == text) return 0;
        }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "embed: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
