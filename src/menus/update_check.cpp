#include "menus/update_check.h"

#include "menus/store_pages.h"
#include "online/score_client.h"
#include "platform/runtime.h"
#include "platform/scope.h"

namespace menus {

void UpdateCheck::start(std::function<void()> onNewer) {
    cancel();
    platform::Runtime& rt = m_scope.runtime();
    // The answer reaches the check only while the menu's scope is open: the check lives as long.
    m_pending = online::sendRequest(
        rt, online::versionCheck(isAndroid(rt)),
        m_scope.guard([this, onNewer = std::move(onNewer)](const online::ScoreAnswer& answer) {
            m_pending = 0;
            if (answer.kind == online::ScoreAnswer::Kind::Body &&
                online::isNewerVersion(answer.body))
                onNewer();
        }));
}

void UpdateCheck::cancel() {
    if (m_pending) m_scope.runtime().http().cancel(m_pending);
    m_pending = 0;
}

}  // namespace menus
