/*
 * Turns plain values into request descriptions and sends nothing itself. The signed requests chain
 * their pairs onto a Query, whose order of calls is the order in the text, and take() hands the
 * result over as the request's query. Hashes are computed from the unescaped values, even where
 * the query carries the same value escaped. url() joins base, path and query when the address is
 * needed.
 */
#include "online/score_requests.h"

#include "platform/crypto.h"

#include <algorithm>
#include <utility>

namespace online {

namespace {

/// Builds "key=value&key=value" in the order the pairs are added.
class Query {
public:
    Query& raw(std::string_view key, std::string_view value) {
        // The separator goes before each pair but the first, so the text neither starts nor ends
        // with "&".
        if (!m_text.empty()) m_text += '&';
        m_text.append(key).append("=").append(value);
        return *this;
    }
    Query& escaped(std::string_view key, std::string_view value) {
        return raw(key, platform::percentEncode(value));
    }
    Query& number(std::string_view key, long long value) { return raw(key, std::to_string(value)); }
    // Moves the text out, so it has to be the last call on a Query.
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

}  // namespace

std::string ScoreRequest::url(std::string_view base) const {
    std::string out(base);
    out += path;
    if (!query.empty()) out.append("?").append(query);
    return out;
}

std::string signature(std::initializer_list<std::string_view> parts, std::string_view salt) {
    std::string text;
    // Nothing separates the parts, so their order counts: "41" and "50" are hashed as "4150"
    // followed by the salt.
    for (std::string_view p : parts) text += p;
    text += salt;
    return platform::md5Hex(text);
}

ScoreRequest scoreUpload(const UploadFields& f, std::string_view salt) {
    // Converted once, so the query and the hash carry the same digits.
    const std::string score = std::to_string(f.score);
    Query q;
    q.escaped("name", f.username)
        .escaped("deviceid", f.deviceId.empty() ? "1" : f.deviceId)
        .raw("password", f.password)
        .raw("score", score)
        .number("level", f.level)
        .number("goalsshot", f.goalsShot)
        .number("levelscompleted", f.levelsCompleted)
        .raw("headskin", f.playerSkin)
        .raw("legskin", f.playerSkin)
        .escaped("appversionstring", f.appVersion)
        .escaped("architectureInfo", f.architecture)
        .escaped("model", f.model)
        .escaped("platformname", f.platformName)
        .number("uploads", f.uploads + 1)
        .raw("hash", signature({f.username, score}, salt));
    return {"addscore.php", q.take(), addScoreFile, 10000};
}

ScoreRequest nameChange(std::string_view username, std::string_view newName,
                        std::string_view password, std::string_view salt) {
    // Picks the old name and the password's key; the hash covers the new name alone in both cases.
    const bool hasName = username != noUsername;
    Query q;
    q.escaped("nameold", hasName ? username : "")
        .escaped("namenew", newName)
        .raw(hasName ? "passwordold" : "passwordnew", password)
        .raw("hash", signature({newName}, salt));
    return {"changeusername.php", q.take(), changeUsernameFile, 5000};
}

ScoreRequest ownRank(std::string_view username, std::string_view salt) {
    Query q;
    q.escaped("name", username).raw("hash", signature({username}, salt));
    return {"grabrank.php", q.take(), grabRankFile, 8000};
}

ScoreRequest topList() {
    return {"topscores.php", {}, worldScoreFile, 8000};
}

ScoreRequest rankPage(long long from, std::string_view salt) {
    // Raised before both ends are formed, so that a start of -4 asks for 1 to 10 and signs that
    // same pair.
    from = std::max(from, 1LL);
    const std::string first = std::to_string(from), last = std::to_string(from + 9);
    Query q;
    q.raw("from", first).raw("to", last).raw("hash", signature({first, last}, salt));
    return {"sourroundingranks.php", q.take(), worldScoreFile, 8000};
}

ScoreRequest versionCheck(bool isAndroid) {
    return {"checkupdate.php", isAndroid ? "q=currentVersion" : "q=currentVersionIOS",
            newestVersionFile, 5000};
}

}  // namespace online
