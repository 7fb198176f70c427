// Feeds arbitrary bytes as the answer body of each request of the score service: the upload,
// own-rank and version numbers, the name change status and the ranking lists.
#include "fuzz_support.h"
#include "online/csv.h"
#include "online/score_answers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    fuzz::fail("score_answers_fuzz", what);
}

// The body without surrounding blanks and leading zeros: the digits a number must spell.
std::string digitsOf(std::string_view body) {
    const auto blank = std::string_view(" \t\r\n");
    const auto first = body.find_first_not_of(blank);
    if (first == std::string_view::npos) return {};
    body = body.substr(first, body.find_last_not_of(blank) - first + 1);
    while (body.size() > 1 && body.front() == '0') body.remove_prefix(1);
    return std::string(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    const auto number = online::readWholeNumber(body);
    if (number && (*number < 0 || std::to_string(*number) != digitsOf(body)))
        fail("a number that the body does not spell");
    if (online::isNewerVersion(body, 242) != (number && *number > 242))
        fail("the version check disagrees with the number");

    const auto status = online::readNameChange(body);
    if ((status == online::NameChangeAnswer::Registered) != (body == "OK"))
        fail("a name change taken as registered");

    for (bool convert : {false, true}) {
        const auto rows = online::csv::parse(body, '\t', convert);
        const auto ranking = online::rankingRows(rows);
        if (ranking.size() > rows.size()) fail("more ranking rows than lines");
        for (const auto& row : ranking)
            if (row.rank < 0) fail("a negative rank");
    }
    return 0;
}
