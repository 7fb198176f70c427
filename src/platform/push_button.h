#pragma once
// Push buttons: a normal and a pressed image in one group, acting on press or on release.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display.h"

namespace platform {

struct PushButtonDef {
    std::string image;
    std::string pressedImage;      // empty: the normal image stays while held
    double width = 0, height = 0;  // 0: the image's natural size
    double x = 0, y = 0;
    enum class Acts { OnPress, OnRelease } acts = Acts::OnRelease;
    /// Runs on the event thread from the touch handler; the button may be removed from it.
    std::function<void()> onAct;
};

/// The buttons of one screen. A button shows its pressed image from the touch that begins on
/// it until that touch ends or is cancelled anywhere; a release button acts when the touch ends
/// on it. Because a touch that ends elsewhere is delivered to whatever lies there, the screen
/// passes every end it sees to `touchEnded` (the buttons' own ends come through by themselves).
/// The set is owned by the screen; the groups it makes belong to the parent group given.
class PushButtons {
public:
    PushButtons();
    PushButtons(const PushButtons&) = delete;
    PushButtons& operator=(const PushButtons&) = delete;
    ~PushButtons();

    /// A group at (def.x, def.y) holding the images; the set keeps a reference to it.
    Group& add(Group& parent, PushButtonDef def);
    /// Releases every held button without acting.
    void touchEnded();
    /// The button held at the moment, if any (for the driver).
    bool anyHeld() const;

private:
    struct Button;
    bool onTouch(Button& b, const TouchEvent& e);
    std::vector<std::unique_ptr<Button>> m_buttons;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace platform
