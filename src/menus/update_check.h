#pragma once
// The title menu's check for a newer version of the game.
#include <functional>
#include <optional>
#include <string_view>

#include "platform/http.h"

namespace platform {
class Runtime;
}

namespace menus {

/// The version an answer body names, when the whole body (blanks and line breaks around it
/// aside) is a whole decimal number; nothing for an empty body, text or a fraction.
std::optional<long> answeredVersion(std::string_view body);

/// One version request at a time, owned by the menu. A request still pending when the check
/// is cancelled or destroyed never calls back.
class UpdateCheck {
public:
    explicit UpdateCheck(platform::Runtime& rt) : m_rt(rt) {}
    ~UpdateCheck() { cancel(); }
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    /// Sends the request ("q=currentVersion" on Android, "q=currentVersionIOS" elsewhere) with a
    /// 5 s time-out; `onNewer` runs once the answer names a version above the installed one.
    /// Errors, a missing answer file and any other answer end the check without a call.
    void start(std::function<void()> onNewer);
    void cancel();
    bool isPending() const { return m_pending != 0; }

private:
    platform::Runtime& m_rt;
    platform::RequestId m_pending = 0;
};

}  // namespace menus
