/*
 * Splits a raw query string at "&" and "=", decodes both sides and keeps the pairs in a short list
 * searched from the front. Splitting comes before decoding, so an escaped "%26" or "%3D" lands
 * inside a key or value and separates nothing. One bad pair fails the whole query.
 */
#include "query.h"

#include "platform/hex.h"

#include <algorithm>

namespace scores {

std::optional<std::string> percentDecode(std::string_view text, std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit));
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Checked before a byte is added: a result of exactly `limit` bytes passes, one more
        // fails.
        if (out.size() == limit) return std::nullopt;
        char c = text[i];
        if (c == '%') {
            // "%4" has size 2 and i + 2 is 2, so it is refused; "%41" gives 4 * 16 + 1 = 65, "A".
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = platform::hexDigitValue(text[i + 1]);
            int lo = platform::hexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<Query> Query::parse(std::string_view raw) {
    if (raw.size() > maxQueryLength) return std::nullopt;
    Query query;
    while (!raw.empty()) {
        std::size_t amp = raw.find('&');
        std::string_view pair = raw.substr(0, amp);
        raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
        if (pair.empty()) continue;  // "a=1&&b=2"
        if (query.pairs_.size() == maxQueryPairs) return std::nullopt;
        std::size_t eq = pair.find('=');
        // Without "=" the whole pair is the key and the value is empty.
        auto key = percentDecode(pair.substr(0, eq), maxKeyLength);
        auto value =
            percentDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!key || !value || key->empty()) return std::nullopt;
        // A repeated key would let a signature cover one value while another is used.
        if (query.get(*key)) return std::nullopt;
        query.pairs_.emplace_back(std::move(*key), std::move(*value));
    }
    return query;
}

std::optional<std::string_view> Query::get(std::string_view key) const {
    for (const auto& [k, v] : pairs_) {
        if (k == key) return std::string_view(v);
    }
    return std::nullopt;
}

bool isValidName(std::string_view name) {
    if (name.empty() || name.size() > maxNameLength) return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '#' || c == '-' || c == '_' || c == '.' || c == ' ';
    });
}

std::optional<std::int64_t> parseCount(std::string_view text) {
    // Fifteen digits reach at most 999999999999999, so n cannot overflow.
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace scores
