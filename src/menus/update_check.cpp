#include "menus/update_check.h"

#include "menus/store_pages.h"
#include "online/score_client.h"
#include "platform/runtime.h"

namespace menus {

void UpdateCheck::start(std::function<void()> onNewer) {
    cancel();
    // A cancelled request never calls back, and the check cancels its request before it goes,
    // so the callback never outlives the check.
    m_pending = online::sendRequest(
        m_rt, online::versionCheck(isAndroid(m_rt)),
        [this, onNewer = std::move(onNewer)](const online::ScoreAnswer& answer) {
            m_pending = 0;
            if (answer.kind == online::ScoreAnswer::Kind::Body &&
                online::isNewerVersion(answer.body))
                onNewer();
        });
}

void UpdateCheck::cancel() {
    if (m_pending) m_rt.http().cancel(m_pending);
    m_pending = 0;
}

}  // namespace menus
