#pragma once
// The program's entry: options made ready, the first-run language chooser, the preload with its
// progress read-out, and the hand-over to the title menu.
#include <array>
#include <string>
#include <vector>

#include "core/loadsave.h"
#include "core/options.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/timers.h"

namespace platform {
class DisplayObject;
class Group;
class Text;
class Image;
class Runtime;
}  // namespace platform

namespace core {

/// The images preloaded at start-up, one per progress step (three appear twice).
extern const std::array<const char*, 32> kPreloadList;

/// The progress shown after step i of n: the whole part of i / n * 100, at most 100.
int preloadPercent(int step, int steps);

/// What every start leaves behind, whether it ran or was skipped: the options file read (or the
/// default record written when there is none) with `updateChecked` "false", and the sound
/// catalogue loaded. Returns the record as saved.
OptionsRecord prepareOptions(platform::Files& files);
void loadSoundCatalogue(platform::Runtime& rt);

/// The start-up screen (scene "startup"). Its view is the splash group.
class StartupScene : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    void didShow() override;
    platform::Json state() const override;
    /// True once the last preload step has loaded the sound catalogue.
    bool soundsLoaded() const { return m_soundsLoaded; }

private:
    enum class Phase { Chooser, Preload, HandOver };
    void showChooser();
    void chooseLanguage(const std::string& code);
    void startPreload();
    void preloadStep(int step);
    void handOver();

    OptionsRecord m_options;
    bool m_firstRun = false;
    bool m_flagTouched = false;  // the chooser's one-touch guard
    Phase m_phase = Phase::Preload;
    int m_stepsDone = 0;
    bool m_soundsLoaded = false;
    double m_preloadStart = -1;
    std::string m_lang;
    std::vector<platform::Ref<platform::DisplayObject>> m_chooser;
    platform::Ref<platform::Text> m_progressText;
    platform::Ref<platform::Image> m_ball;
    platform::Ref<platform::Group> m_preImgs;
};

}  // namespace core
