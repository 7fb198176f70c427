/*
 * Decorates the title menu with a hint at the shop button and with falling snow. The hint runs two
 * endless chains, blink() for the highlight and loopArrow() for the arrow, where each finished
 * tween starts the next; leave() breaks both and slides the objects out. The snow drives a
 * particle kit from the scope's frame callback, and emission waits for start().
 */
#include "menus/menu_decor.h"

#include "core/snow.h"

#include "menus/menu_layout.h"
#include "platform/runtime.h"
#include "platform/tween.h"

namespace menus {

using namespace platform;

// Twenty coins are enough: one finished game and 20 coins give true, 19 coins give false.
bool shopHintDue(bool shopVisited, double totalNoOfGames, double coins) {
    return !shopVisited && totalNoOfGames > 0 && coins >= 20;
}

namespace {
constexpr double kBlinkMs = 700, kStepMs = 1000, kStep = 35;

// The rotation is an absolute angle, while dx and dy are added to the current position. The moves
// of the four steps sum to zero, so the arrow doesn't drift.
struct ArrowStep {
    double rotation, dx, dy;
};
// Four steps of a loop, each from where the last ended.
constexpr ArrowStep kArrowLoop[] = {
    {-45, kStep, 0}, {-90, 0, -kStep}, {-45, 0, kStep}, {0, -kStep, 0}};
}  // namespace

ShopHint::ShopHint(Group& parent, Scope& scope, double x, double belowTop) : m_scope(scope) {
    // The shop button hangs from the screen's top edge; the hint hangs with it.
    Group& held = parent.newGroup();
    held.holdToScreen(ScreenHold::HangFromTop, 0);
    const double y = belowTop;
    Image& hl = held.newImage("button-buy-highlited.png");
    hl.width = hl.height = 62;
    hl.setPosition(x, y);  // no handler: touches pass to the shop button beneath
    m_highlight = hl.ref<Image>();
    blink(true);

    Image& arrow = held.newImage("arrow-buy.png");
    arrow.setAnchor(0.5, 0);
    // Half the button's 62 units: with the top anchor, the arrow begins at the button's lower
    // edge.
    arrow.setPosition(x, y + 31);
    m_arrow = arrow.ref<Image>();
    // Rises from 300 units below. The loop starts on completion, because its relative steps need
    // the resting place as their origin.
    scope.from(arrow, {.y = arrow.y + 300,
                       .alpha = 0.0,
                       .timeMs = kStepMs,
                       .easing = Easing::OutExpo,
                       .onComplete = [this] { loopArrow(0); }});
}

// Alternates between clear and opaque every 700 ms until the highlight is gone.
void ShopHint::blink(bool toClear) {
    Image* hl = m_highlight.get();
    if (!hl) return;
    m_scope.to(*hl, {.alpha = toClear ? 0.0 : 1.0,
                     .timeMs = kBlinkMs,
                     .onComplete = [this, toClear] { blink(!toClear); }});
}

// `step` indexes kArrowLoop and must be 0 to 3. From (40, 71) the arrow goes to (75, 71), (75,
// 36), (75, 71) and back to (40, 71).
void ShopHint::loopArrow(int step) {
    Image* arrow = m_arrow.get();
    if (!arrow) return;
    const ArrowStep& s = kArrowLoop[step];
    m_scope.to(*arrow, {.x = arrow->x + s.dx,
                        .y = arrow->y + s.dy,
                        .rotation = s.rotation,
                        .alpha = 1.0,
                        .timeMs = kStepMs,
                        .easing = Easing::OutExpo,
                        .onComplete = [this, step] { loopArrow((step + 1) % 4); }});
}

void ShopHint::leave(const TweenDef& like) {
    if (Image* hl = m_highlight.get()) {
        // Cancelled first, or the blinking would go on during the exit.
        m_scope.runtime().tweens().cancelObject(*hl);
        TweenDef d = like;
        d.x = -300.0;
        m_scope.to(*hl, d);
    }
    if (Image* arrow = m_arrow.get()) {
        m_scope.runtime().tweens().cancelObject(*arrow);
        TweenDef d = like;
        d.x = -300.0;
        d.alpha = 0.0;
        m_scope.to(*arrow, d);
    }
}

MenuSnow::MenuSnow(Scope& scope) {
    Runtime& rt = scope.runtime();
    Group& layer = rt.stage().root().newGroup();
    // The layer hangs from the stage root, not the scene's view, so the scope has to own it to
    // clear it away with the menu.
    scope.own(layer);
    layer.name = "snow";
    m_layer = layer.ref<Group>();
    m_kit = std::make_unique<ParticleKit>(layer, static_cast<std::uint32_t>(rt.random(1, 1 << 30)));
    // Defined before the emitter, which refers to the type by this name.
    m_kit->defineType("snowflake", core::snowflakeType());
    m_emitter = &m_kit->newEmitter(core::snowEmitter("snow", "snowflake"));
    // The scope closes before the menu, and with it the kit, goes.
    scope.onFrame([kit = m_kit.get()] { kit->update(kFrameMs); });
}

void MenuSnow::start() {
    m_emitter->start();
}

bool MenuSnow::isRunning() const {
    return m_emitter->isEmitting();
}

std::size_t MenuSnow::particleCount() const {
    return m_kit->liveParticles();
}

}  // namespace menus
