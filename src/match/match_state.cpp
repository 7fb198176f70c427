/*
 * Turns a loose parameter record into a match's start values and ties the match's timers to the
 * balls, goalie and view they act on. The constructor gives MatchTimers two callbacks rather than
 * fixed pointers, since balls and goalie can change during the match and must be looked up afresh
 * at each pause, resume or cancel. The other methods are thin steps over the world, the display,
 * the runtime and the options copy.
 */
#include "match/match_state.h"

#include "match/match_physics.h"
#include "platform/ads.h"
#include "platform/numbers.h"
#include "platform/runtime.h"

namespace match {

MatchParams MatchParams::from(const platform::Params& params) {
    MatchParams p;
    if (const auto& v = platform::get(params, "mode"); v.isString()) p.mode = v.string();
    p.santa = platform::get(params, "santa").boolean(false);
    // An absent or non-number value leaves this unset, which stays distinct from an explicit 0.
    if (const auto& v = platform::get(params, "restarts"); v.isNumber())
        p.restarts = platform::clampedInt(v.number(), 0, INT_MAX, 0);
    if (const auto& v = platform::get(params, "startLevel"); v.isNumber())
        p.startLevel = platform::clampedInt(v.number(), kFirstLevel, kLastLevel, kFirstLevel);
    p.fadeDuration = platform::get(params, "fadeDuration").number(0);
    p.lang = platform::get(params, "lang").string();
    p.screenShotMode = platform::get(params, "screenShotMode").boolean(false);
    return p;
}

Match::Match(platform::Runtime& rt, platform::Group& view, platform::Scope& sceneScope)
    : runtime(rt), group(view), scope(sceneScope), timers(rt.timers(), rt.tweens(), &sceneScope) {
    timers.tweenScope = &view;
    timers.ballTimers = [this] {
        std::vector<ForceTimer*> list;
        list.reserve(balls.size());
        for (auto& b : balls) list.push_back(&b->forceTimer);
        return list;
    };
    // The address lies inside the optional goalie, so it holds only while that goalie exists.
    timers.goalieLeg = [this] { return goalie ? &goalie->legTimer : nullptr; };
}

Match::~Match() = default;

void Match::stopBody(platform::BodyHandle body) {
    if (!world || !world->isValid(body)) return;
    world->setLinearVelocity(body, 0, 0);
    world->setAngularVelocity(body, 0);
}

void Match::sendToBackLayer(platform::DisplayObject& object, platform::DisplayObject* shadow) {
    // Each call sends one more object to the back; the ones before it end up in front.
    auto back = [](const platform::Ref<platform::DisplayObject>& ref) {
        if (auto* o = ref.get()) o->toBack();
    };
    // With read-outs A, B and crowd members 1, 2 the order from front to back becomes object,
    // shadow, A, B, boards, 1, 2, field.
    object.toBack();
    if (shadow) shadow->toBack();
    for (const auto& r : backLayer.readouts) back(r);
    back(backLayer.boards);
    for (const auto& member : backLayer.crowd) back(member);  // the newest ends furthest back
    back(backLayer.field);
}

void Match::showInterstitial() {
    runtime.ads().show(kAdProvider, kAdType);
}

void Match::play(core::Sound sound) {
    core::playSound(sound, options.getString("fxOn"));
}

std::string Match::playerSkin() const {
    return options.getString("playerSkin");
}

double Match::originX() const {
    return runtime.stage().originX();
}
double Match::originY() const {
    return runtime.stage().originY();
}

}  // namespace match
