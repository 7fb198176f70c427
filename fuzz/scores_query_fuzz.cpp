// Feeds arbitrary bytes to the score service's query reader as the text after "?", and checks
// that what it accepts is within its bounds and survives escaping and reading again.
#include "fuzz_support.h"
#include "platform/crypto.h"
#include "query.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr const char* target = "scores_query_fuzz";

void checkDecode(std::string_view text) {
    auto decoded = scores::percentDecode(text);
    if (!decoded) return;
    if (decoded->size() > scores::maxValueLength) fuzz::fail(target, "decoded past the limit");
    if (decoded->size() > text.size()) fuzz::fail(target, "decoding made the text longer");
    // Decoding what the game's encoder makes of a value gives the value back.
    if (scores::percentDecode(platform::percentEncode(*decoded), SIZE_MAX) != *decoded) {
        fuzz::fail(target, "an escaped value did not read back");
    }
}

void checkQuery(std::string_view raw) {
    auto query = scores::Query::parse(raw);
    if (!query) return;
    if (raw.size() > scores::maxQueryLength) fuzz::fail(target, "took a query past the limit");
    if (query->pairs().size() > scores::maxQueryPairs) fuzz::fail(target, "too many pairs");
    std::set<std::string> keys;
    std::string rebuilt;
    for (const auto& [key, value] : query->pairs()) {
        if (key.empty() || key.size() > scores::maxKeyLength) fuzz::fail(target, "bad key");
        if (value.size() > scores::maxValueLength) fuzz::fail(target, "value past the limit");
        if (!keys.insert(key).second) fuzz::fail(target, "a repeated key");
        if (query->get(key) != std::string_view(value)) fuzz::fail(target, "get disagrees");
        if (!rebuilt.empty()) rebuilt += '&';
        rebuilt += platform::percentEncode(key) + "=" + platform::percentEncode(value);
    }
    // The pairs, escaped as the game escapes, read back the same (when within the length).
    if (rebuilt.size() <= scores::maxQueryLength) {
        auto again = scores::Query::parse(rebuilt);
        if (!again || again->pairs() != query->pairs()) fuzz::fail(target, "no round trip");
    }
}

void checkName(std::string_view text) {
    if (!scores::isValidName(text)) return;
    if (text.size() > scores::maxNameLength) fuzz::fail(target, "a name past 12 characters");
    for (char c : text) {
        if (c == '&' || c == '=' || c == '\t' || c == '\n' || c == ',' || c == '%') {
            fuzz::fail(target, "a name with a separator");
        }
    }
}

void checkCount(std::string_view text) {
    auto n = scores::parseCount(text);
    if (!n) return;
    if (*n < 0) fuzz::fail(target, "a negative count");
    std::string_view digits = text;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (std::to_string(*n) != digits) fuzz::fail(target, "a count that reads otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkDecode(text);
    checkQuery(text);
    checkName(text);
    checkCount(text);
    return 0;
}
