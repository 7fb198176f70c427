/*
 * Lets callers run match actions by name with loosely typed arguments. runMatchAction finds the
 * name in one shared table, whose entries read the arguments through small helpers and call the
 * ball, goalie and level functions on the match's own group. The done wrappers give functions
 * without a result the answer true, while entries with a real outcome build their own. The table
 * is also the source of the name list, so a new entry is both callable and listed.
 */
#include "match/match_actions.h"

#include "match/balls.h"
#include "match/goalie_moves.h"
#include "match/goalie_play.h"
#include "match/level_features.h"
#include "match/match_state.h"
#include "platform/numbers.h"

#include <functional>
#include <map>
#include <stdexcept>

namespace match {

using platform::Params;
using platform::Value;

namespace {

// Anything but a number gives nullopt, so the called function can tell a missing argument from 0
// and use its own default.
std::optional<double> opt(const Params& a, const char* key) {
    const Value& v = platform::get(a, key);
    return v.isNumber() ? std::optional<double>(v.number()) : std::nullopt;
}
// A missing argument silently becomes the fallback, so a required number that is left out acts as
// 0 and raises no error.
double num(const Params& a, const char* key, double fallback = 0) {
    return platform::get(a, key).number(fallback);
}
bool flag(const Params& a, const char* key) {
    return platform::get(a, key).boolean(false);
}
// Values are not converted: a number given where text is expected yields the fallback, not its
// digits.
std::string text(const Params& a, const char* key, const char* fallback = "") {
    const Value& v = platform::get(a, key);
    return v.isString() ? v.string() : fallback;
}

using Action = std::function<Value(Match&, const Params&)>;

/// An action that always takes effect: it answers true.
Action done(std::function<void(Match&, const Params&)> act) {
    // The wrapped function is moved into the closure, which keeps it alive as long as the table
    // entry that holds it.
    return [act = std::move(act)](Match& m, const Params& a) {
        act(m, a);
        return Value(true);
    };
}
// Takes plain functions that need just the match, so they can be listed by name; the arguments
// passed by the caller are ignored.
Action done(void (*act)(Match&)) {
    return [act](Match& m, const Params&) {
        act(m);
        return Value(true);
    };
}

// Built on the first call and shared afterwards. The entries capture nothing, and the match
// arrives with every call, so one table serves any number of matches.
const std::map<std::string, Action>& actions() {
    static const std::map<std::string, Action> table = {
        {"throwBall",
         [](Match& m, const Params& a) {
             const ThrowArgs args{.delayed = flag(a, "delayed"),
                                  .x = opt(a, "x"),
                                  .y = opt(a, "y"),
                                  .fx = opt(a, "fx"),
                                  .fy = opt(a, "fy")};
             // The answer is false when throwBall gives back no ball.
             return Value(throwBall(m, m.group, text(a, "type"), args) != nullptr);
         }},
        {"goalieThrow", done([](Match& m, const Params& a) {
             goalieThrow(m, m.group, num(a, "fx"), num(a, "fy"), num(a, "dx"), num(a, "dy"));
         })},
        {"goalieEnter",
         [](Match& m, const Params& a) {
             // Returns the goalie's ready delay, which a caller can add to the times of later
             // actions. fromX falls back to 1090 but toX to 0, so toX has to be given. An omitted
             // newLevel means the current level.
             return Value(goalieEnter(m, m.group, num(a, "entryTime"), num(a, "fromX", 1090),
                                      num(a, "toX"), text(a, "kind", "standard"),
                                      platform::wholeParam(a, "previousLevel", 0),
                                      platform::wholeParam(a, "newLevel", m.levelNo), opt(a, "y")));
         }},
        {"goalieLeave", done([](Match& m, const Params& a) {
             goalieLeave(m, m.group, text(a, "kind", "standard"));
         })},
        {"goalieStandUp",
         done([](Match& m, const Params& a) { goalieStandUp(m, num(a, "x"), opt(a, "y")); })},
        {"goalieTurnTo", done([](Match& m, const Params& a) {
             goalieTurnTo(m, num(a, "x"), num(a, "duration"), num(a, "rotation"));
         })},
        {"goalieJump", done([](Match& m, const Params& a) { goalieJump(m, num(a, "fy")); })},
        {"goaliePush",
         done([](Match& m, const Params& a) { goaliePush(m, num(a, "fx"), num(a, "fy")); })},
        {"goalieFlip", done([](Match& m, const Params& a) {
             // An omitted returnX is 0 here, unlike in the level scripts, where a flip without a
             // return x uses 790.
             goalieFlip(m, num(a, "fx"), num(a, "fy"), num(a, "returnX"), num(a, "dx"),
                        num(a, "dy"), flag(a, "noReturn"));
         })},
        {"goalieShuffle", done([](Match& m, const Params& a) {
             goalieShuffle(m, num(a, "fx"), num(a, "fy"), opt(a, "fromX"), opt(a, "toX"));
         })},
        {"goalieDash", done([](Match& m, const Params& a) {
             goalieDash(m, num(a, "stopX"), num(a, "fx"), num(a, "fy"), flag(a, "dashTimer"));
         })},
        {"goalieResponseJump", done(goalieResponseJump)},
        {"standGoalieIfStaying", done(standGoalieIfStaying)},
        {"setFullGoalTarget", done([](Match& m, const Params&) { setFullGoalTarget(m, m.group); })},
        {"setTargetArrows",
         [](Match& m, const Params& a) {
             // A malformed pattern, such as one of eight letters or one without a G, answers false
             // and leaves the current target as it is.
             const std::optional<ArrowFlags> flags = arrowPattern(text(a, "pattern"));
             if (flags) setTargetArrows(m, m.group, *flags);
             return Value(flags.has_value());
         }},
        {"removeTargetArrows", done(removeTargetArrows)},
        {"knockArrowsAway", done(knockArrowsAway)},
        {"placeStone", done([](Match& m, const Params& a) {
             placeStone(m, m.group, num(a, "x"), num(a, "height", 10));
         })},
        {"offerExtraLife", done([](Match& m, const Params& a) {
             offerExtraLife(m, m.group, num(a, "x"), num(a, "y"));
         })},
        {"announceMultiball", done(announceMultiball)},
        {"setMatchFlag",
         [](Match& m, const Params& a) {
             // The pointer picks one of three flags that scripts may change. An omitted value
             // reads as false and so clears the flag.
             const std::string name = text(a, "name");
             bool* f = name == "useEvilGoalie"          ? &m.flags.useEvilGoalie
                       : name == "goalieStaysAtHitMiss" ? &m.flags.goalieStaysAtHitMiss
                       : name == "enableResponseAction" ? &m.flags.enableResponseAction
                                                        : nullptr;
             // A script that names a flag it cannot set has a slip: it must not play on.
             if (!f) throw std::invalid_argument("setMatchFlag cannot set " + name);
             *f = flag(a, "value");
             return Value(true);
         }},
    };
    return table;
}

}  // namespace

// An empty result means the name is unknown, which differs from an action that ran and answered
// false. Exceptions thrown by an action pass through to the caller.
std::optional<Value> runMatchAction(Match& m, const std::string& name, const Params& args) {
    const auto& table = actions();
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second(m, args);
}

// Collected once from the table, in the map's alphabetical order rather than the order written
// above.
const std::vector<std::string>& matchActionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& [name, action] : actions()) n.push_back(name);
        return n;
    }();
    return names;
}

}  // namespace match
