#pragma once
// The game's score client as the game runs it: the request builders, the exchange that deletes
// the answer file and reads it back, libcurl on its worker thread and the answer readers, with
// the build's service base redirected to a test service.
#include "build_settings.h"
#include "online/score_answers.h"
#include "online/score_client.h"
#include "online/score_requests.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scores::testing {

class GameClient {
public:
    explicit GameClient(int port);
    ~GameClient();

    /// Sends the request and runs the loop until it completes (or 15 s pass: Failed).
    online::ScoreAnswer send(const online::ScoreRequest& request);

    /// The rank the game would show after an upload, or nothing for a failed upload.
    std::optional<int> upload(const online::UploadFields& fields);
    online::NameChangeAnswer changeName(const std::string& username, const std::string& newName,
                                        const std::string& password = settings::defaultPassword);
    std::optional<int> ownRank(const std::string& username);
    /// The rows as the world ranking reads them (csv, tab, no conversion).
    std::vector<online::RankingRow> topList();
    std::vector<online::RankingRow> rankPage(long long from);

private:
    std::vector<online::RankingRow> rows(const online::ScoreRequest& request);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace scores::testing
