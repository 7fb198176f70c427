#pragma once
// The overlay `worldscore`: the online world ranking, ten ranks a page, the player's own row
// picked out, opened on the page around his own rank or on the top list.
#include "core/loadsave.h"
#include "online/rocking_ball.h"
#include "online/score_answers.h"
#include "online/score_client.h"
#include "online/worldscore_pages.h"
#include "platform/push_button.h"
#include "platform/scene.h"
#include "platform/scope.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace online {

/// A column of the list and its head, in panel units (the panel's centre is 0): its texts stand
/// within left to right, shrunk to fit when wider, so neighbouring columns never touch.
struct RankingColumn {
    double left, right;
    platform::Align align;
    double width() const { return right - left; }
    double anchorX() const;
    double x() const;
};
/// Rank, name, levels and score, left to right.
inline constexpr std::array<RankingColumn, 4> kRankingColumns = {{
    {-395, -275, platform::Align::Center},
    {-270, 50, platform::Align::Left},
    {70, 160, platform::Align::Center},
    {180, 340, platform::Align::Right},
}};

class WorldScoreOverlay : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    void willHide() override;
    void didHide() override;
    void destroy() override;
    platform::Json state() const override;

    // The overlay's state under the design's names.
    std::string callingFunction;
    int paramLastSavedWorldRank = -1;
    int ownRank = -1;
    std::optional<int> pageFrom, pageTo;
    bool listLocked = false;
    int rankAttempts = 0;
    std::vector<RankingRow> list;
    int shakeCounter = 0;

private:
    struct ShownRow {
        std::array<platform::Ref<platform::Text>, 4> texts;
    };
    bool fromMatch() const { return callingFunction == "level1"; }
    void buildPanel();
    void buildButtons(platform::Group& panel);
    void requestOwnRank();
    void ownRankAnswered(const ScoreAnswer& answer);
    void requestList(bool topButton, std::optional<RankRange> range);
    void sendList(const ListChoice& choice);
    void listAnswered(const ScoreAnswer& answer, const ListChoice& choice);
    void showRows(const std::vector<RankingRow>& rows);
    void pulse(platform::Text& text, bool down);
    void showMedals();
    void setLoading(bool on);
    void setStatus(const char* key);
    void unlockLater();
    void clearList();
    void topPressed();
    void pagePressed(int delta);
    void closePressed();
    void setArrows(PageArrows arrows);
    void onFrame();
    std::string fxOn() const { return m_options.getString("fxOn"); }

    core::OptionsRecord m_options;
    std::string m_lang, m_username;
    int m_lastSavedWorldRank = -1;
    bool m_closing = false;
    const char* m_status = nullptr;  // the status line's catalogue key; null when hidden
    platform::PushButtons m_buttons;
    platform::Ref<platform::Group> m_panel, m_up, m_down;
    platform::Ref<platform::Text> m_statusText;
    std::unique_ptr<RockingBall> m_ball;
    std::vector<ShownRow> m_rows;
    std::vector<platform::RequestId> m_requests;  // cancelled on closing
    // The list request on its way and its pending retry: a newer list replaces both, since
    // every list answer lands in the same file.
    std::optional<platform::RequestId> m_listRequest;
    platform::ScopedTimer m_listRetry;
    bool m_listChosen = false;  // the player asked for a list: the own rank no longer picks one
    std::vector<platform::Ref<platform::Image>> m_medals;
    platform::Registration m_frame;
};

/// Registers `name` and `worldscore` with the scene manager (replacing their stand-ins).
void registerRankingScenes(platform::SceneManager& scenes);

}  // namespace online
