/*
 * Turns delimited text into rows of texts and numbers. read() loads a file and passes it to
 * parse(), which cuts it into lines and has split() cut each line into fields.
 */
#include "online/csv.h"

#include "core/loadsave.h"

#include <fstream>
#include <sstream>

namespace online::csv {

// Leaving pos on the separator is enough, as the next search skips the whole run: ",a,,b" gives
// "a" and "b".
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = text.find_first_not_of(sep, pos);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos) end = text.size();
        fields.emplace_back(text.substr(start, end - start));
        pos = end;
    }
    return fields;
}

std::vector<Row> parse(std::string_view text, char sep, bool convert) {
    std::vector<Row> rows;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        Row row;
        // Counts fields from 0, so "12,77,30" becomes the number 12, the text "77" and the number
        // 30.
        std::size_t index = 0;
        for (std::string& field : split(line, sep)) {
            // The same strict reading as the options file's numbers: a name such as "1e3"
            // or " 7" is never taken for one.
            auto number = (convert && index != 1) ? core::parseOptionNumber(field) : std::nullopt;
            if (number) {
                row.emplace_back(*number);
            } else {
                row.emplace_back(std::move(field));
            }
            ++index;
        }
        rows.push_back(std::move(row));
        // Steps past the line break; after a last line without one, pos exceeds the size and the
        // loop ends.
        pos = end + 1;
    }
    return rows;
}

std::vector<Row> read(const std::filesystem::path& path, char sep, bool convert) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream body;
    body << in.rdbuf();
    return parse(body.str(), sep, convert);
}

}  // namespace online::csv
