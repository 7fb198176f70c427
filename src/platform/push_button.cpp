/*
 * Builds each button as a group of images with one touch handler, and turns touch phases into a
 * held state and calls of onAct. The handler goes through onTouch, which shows the pressed image
 * on Began and releases every held button on Ended or Cancelled. Buttons live on the heap, so the
 * raw pointer a handler keeps stays good while the vector grows.
 */
#include "push_button.h"

#include <algorithm>

namespace platform {

struct PushButtons::Button {
    Ref<Group> group;
    Ref<Image> normal, pressed;
    PushButtonDef def;
    bool held = false;

    // The held state is set even without a pressed image, as release buttons depend on it. The
    // normal image is hidden only when a pressed one can replace it.
    void show(bool down) {
        held = down;
        Image* p = pressed.get();
        if (!p) return;
        p->isVisible = down;
        if (Image* n = normal.get()) n->isVisible = !down;
    }
};

PushButtons::PushButtons() = default;

PushButtons::~PushButtons() {
    *m_alive = false;
}

Group& PushButtons::add(Group& parent, PushButtonDef def) {
    auto b = std::make_unique<Button>();
    Group& g = parent.newGroup();
    g.setPosition(def.x, def.y);
    auto image = [&](const std::string& file) -> Image& {
        Image& img = g.newImage(file);
        if (def.width > 0) img.width = def.width;
        if (def.height > 0) img.height = def.height;
        img.setPosition(0, 0);
        return img;
    };
    b->normal = image(def.image).ref<Image>();
    if (!def.pressedImage.empty()) {
        Image& p = image(def.pressedImage);
        p.isVisible = false;
        b->pressed = p.ref<Image>();
    }
    b->group = g.ref<Group>();
    // Moved only now, because the image helper above reads def by reference.
    b->def = std::move(def);
    Button* raw = b.get();
    // The set outlives no screen, but a handler can run after the set is gone when the group
    // was moved elsewhere; the flag keeps it from touching freed buttons.
    g.setTouchHandler([this, raw, alive = std::weak_ptr<bool>(m_alive)](const TouchEvent& e) {
        auto a = alive.lock();
        return a && *a ? onTouch(*raw, e) : true;
    });
    m_buttons.push_back(std::move(b));
    return g;
}

bool PushButtons::onTouch(Button& b, const TouchEvent& e) {
    switch (e.phase) {
    case TouchEvent::Phase::Began:
        b.show(true);
        if (b.def.acts == PushButtonDef::Acts::OnPress && b.def.onAct) b.def.onAct();
        break;
    case TouchEvent::Phase::Moved:
        break;
    case TouchEvent::Phase::Ended: {
        // Read before touchEnded, which clears held on every button. A touch that began elsewhere
        // finds held false and doesn't act.
        const bool act = b.held && b.def.acts == PushButtonDef::Acts::OnRelease;
        touchEnded();
        if (act && b.def.onAct) b.def.onAct();
        break;
    }
    case TouchEvent::Phase::Cancelled:
        touchEnded();
        break;
    }
    return true;
}

void PushButtons::touchEnded() {
    for (auto& b : m_buttons)
        if (b->held) b->show(false);
}

bool PushButtons::anyHeld() const {
    return std::any_of(m_buttons.begin(), m_buttons.end(), [](const auto& b) { return b->held; });
}

}  // namespace platform
