#pragma once
// The title menu's check for a newer version of the game.
#include <functional>

#include "platform/http.h"

namespace platform {
class Scope;
}

namespace menus {

/// One version request at a time, owned by the menu. A request still pending when the check
/// is cancelled or destroyed never calls back, nor does an answer after `scope` has closed.
class UpdateCheck {
public:
    /// `scope` is the menu's, which closes before the check goes.
    explicit UpdateCheck(platform::Scope& scope) : m_scope(scope) {}
    ~UpdateCheck() { cancel(); }
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    /// Sends the version request of the score service for this device's platform; `onNewer`
    /// runs once the answer names a version above the installed one. Errors, a missing answer
    /// file and any other answer end the check without a call.
    void start(std::function<void()> onNewer);
    void cancel();
    bool isPending() const { return m_pending != 0; }

private:
    platform::Scope& m_scope;
    platform::RequestId m_pending = 0;
};

}  // namespace menus
