/*
 * Drives the game's own request builders and answer readers against a service on a local port. A
 * call builds a request, send() runs the media loop until the callback delivers the answer, and
 * the caller's reader turns its body or file into a number, an outcome or rows. Calls block, and
 * they share one runtime and one documents directory.
 */
#include "game_client.h"

#include "build_settings.h"
#include "media_loop.h"
#include "online/csv.h"
#include "platform/files.h"
#include "platform/headless/scripted_http.h"
#include "platform/http_curl.h"

namespace scores::testing {

// `docs` comes first because the members after it are built from its path; `loop` comes last, so
// it is destroyed first.
struct GameClient::Impl {
    media_test::TempDir docs;
    platform::Files files{docs.path};
    // Both outlive the runtime, as a backend keeps them.
    platform::CurlHttp curl{docs.path};
    platform::ScriptedHttp http{docs.path};
    std::unique_ptr<media_test::Loop> loop;

    explicit Impl(int port) {
        platform::Services services;
        services.files = &files;
        services.http = &http;
        loop = std::make_unique<media_test::Loop>(std::move(services));
        // The runtime exists only once the loop does, so both clients are attached after it.
        curl.attach(*loop->runtime);
        http.attach(*loop->runtime);
        // As the driver's --service does: nothing scripted, everything to the real service.
        http.forwardTo(curl, settings::scoreServiceBase,
                       "http://127.0.0.1:" + std::to_string(port) + "/");
    }
};

GameClient::GameClient(int port) : impl_(std::make_unique<Impl>(port)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
GameClient::~GameClient() = default;

online::ScoreAnswer GameClient::send(const online::ScoreRequest& request) {
    std::optional<online::ScoreAnswer> answer;
    online::sendRequest(*impl_->loop->runtime, request,
                        [&](const online::ScoreAnswer& a) { answer = a; });
    // After 15000 ms without an answer the caller gets a default ScoreAnswer.
    if (!impl_->loop->runUntil([&] { return answer.has_value(); }, 15000)) return {};
    return *answer;
}

std::optional<int> GameClient::upload(const online::UploadFields& fields) {
    auto a = send(online::scoreUpload(fields));
    if (a.kind != online::ScoreAnswer::Kind::Body) return std::nullopt;
    return online::readWholeNumber(a.body);
}

online::NameChangeAnswer GameClient::changeName(const std::string& username,
                                                const std::string& newName,
                                                const std::string& password) {
    auto a = send(online::nameChange(username, newName, password));
    return a.kind == online::ScoreAnswer::Kind::Body ? online::readNameChange(a.body)
                                                     : online::NameChangeAnswer::Unreadable;
}

std::optional<int> GameClient::ownRank(const std::string& username) {
    auto a = send(online::ownRank(username));
    if (a.kind != online::ScoreAnswer::Kind::Body) return std::nullopt;
    return online::readWholeNumber(a.body);
}

std::vector<online::RankingRow> GameClient::rows(const online::ScoreRequest& request) {
    auto a = send(request);
    if (a.kind != online::ScoreAnswer::Kind::Body) return {};
    // Rows come from the answer's file, whereas the other readers use its body.
    return online::rankingRows(online::csv::read(a.file, '\t', false));
}

std::vector<online::RankingRow> GameClient::topList() {
    return rows(online::topList());
}

std::vector<online::RankingRow> GameClient::rankPage(long long from) {
    return rows(online::rankPage(from));
}

}  // namespace scores::testing
