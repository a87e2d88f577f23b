#pragma once
// The lines of a journal beside a store: small entries appended one by one, each made durable on
// its own (StoreWriter::append), so that a change reaches the disk long before the store's next
// whole file does. A line is "<entry> <check>\n", the check being eight hex digits of FNV-1a
// over the entry: a line cut short by a crash, or the zeros a file system may leave after one,
// fails it. Reading stops at the first line that is not whole: nothing after it can be trusted.
#include <cstddef>
#include <string>
#include <vector>

namespace fw {

class Journal {
public:
    Journal() = delete;

    // A journal larger than this is not read (a game writes a few kilobytes).
    static constexpr size_t MAX_BYTES = 4u * 1024u * 1024u;

    // The line for an entry, newline included. Entries hold no newline; one is replaced by a space.
    static std::string line(const std::string& entry);
    // The entries of the whole lines at the start of `bytes`; `whole` (when given) receives the
    // length of those lines, where a torn tail begins.
    static std::vector<std::string> parse(const std::string& bytes, size_t* whole = nullptr);
    // The entries of the journal at `path`; none when it is missing, too large or cannot be read.
    static std::vector<std::string> read(const std::string& path);
};

} // namespace fw
