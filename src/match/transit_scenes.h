#pragma once
// The two scenes a match is entered through: `start_level1`, the loading screen that builds the
// match in the background, and `restart`, the empty pass-through of a match started anew.
#include "platform/scene.h"
#include "platform/scope.h"

namespace match {

class StartLevel1Scene : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    void willShow() override;
    void didShow() override;
    platform::Json state() const override;

private:
    platform::Params m_params;
    bool m_shown = false;
};

class RestartScene : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    platform::Json state() const override;

    /// The record `restart` hands to `level1`: always "arcade" with a fade of 400 ms, the rest
    /// as received.
    static platform::Params nextParams(const platform::Params& received);

private:
    platform::Params m_next;
};

/// Registers `pause`, `start_level1` and `restart`.
void registerTransitScenes(platform::SceneManager& scenes);

}  // namespace match
