// Feeds arbitrary bytes to the csv reader as a ranking file from a damaged or hostile service
// would hold them. The first byte chooses the separator and the conversion switch.
#include "fuzz_support.h"
#include "online/csv.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

namespace {

[[noreturn]] void fail(const char* what) {
    fuzz::fail("csv_fuzz", what);
}

// Joining the fields and dropping the separators from the text must give the same characters in
// the same order. For example, "a,,b" split at commas may give "a" and "b" but no empty field
// between them, and both sides come to "ab".
void checkSplit(std::string_view text, char sep) {
    std::string joined;
    for (const std::string& field : online::csv::split(text, sep)) {
        if (field.empty()) fail("an empty field");
        if (field.find(sep) != std::string::npos) fail("a field holds the separator");
        joined += field;
    }
    std::string rest;
    for (char c : text)
        if (c != sep) rest += c;
    if (joined != rest) fail("split lost or invented characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Four separators, so the mask 3 below stays within the array; bit 4 is separate. A first byte
    // of 5 gives a comma with conversion on.
    constexpr char seps[] = {'\t', ',', ' ', '\n'};
    const char sep = seps[data[0] & 3];
    const bool convert = data[0] & 4;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    checkSplit(text, sep);
    const auto rows = online::csv::parse(text, sep, convert);
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    // A last line without its newline still counts: "a\nb" is two lines, "a\n" is one.
    if (!text.empty() && text.back() != '\n') ++lines;
    if (rows.size() != lines) fail("not one row per line");
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const double* n = std::get_if<double>(&row[i]);
            // Only the second field of a row may turn into a number, and only with conversion on.
            if (n && (!convert || i == 1)) fail("a field became a number it should not");
            if (n && !std::isfinite(*n)) fail("a number that is not finite");
        }
    }

    const auto file = fuzz::scratchDir() / "worldscore.csv";
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before it is read back.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    if (online::csv::read(file, sep, convert) != rows) fail("read differs from parse");
    return 0;
}
