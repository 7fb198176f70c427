#pragma once
// The overlay `name`: the player chooses the name under which scores appear in the world
// ranking, typed on the widget kit's keyboard and registered with the score service.
#include "core/loadsave.h"
#include "online/rocking_ball.h"
#include "online/score_client.h"
#include "platform/scene.h"
#include "platform/scope.h"
#include "platform/widgets.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace online {

/// The field's longest caption, in characters.
inline constexpr std::size_t maxNameLength = 12;

/// The caption cut to its first `max` characters (UTF-8 aware); shorter captions stay.
std::string cutCaption(std::string_view caption, std::size_t max = maxNameLength);
/// The name the OK button submits: a trailing "|" mark dropped, then blanks, tabs and line breaks
/// stripped from both ends.
std::string trimmedName(std::string_view caption);
/// The keyboard's two pages: letters (SHIFT switches case) and digits.
const std::vector<platform::KeyPage>& nameKeyboardPages();

class NameOverlay : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    void willHide() override;
    void didHide() override;
    void destroy() override;
    platform::Json state() const override;

    /// The kit, for the driver and the tests to find keys.
    platform::WidgetKit* kit() const { return m_kit.get(); }

    // The overlay's state under the design's names.
    std::string callingFunction;
    std::string currentName;
    bool nameRequestBusy = false;

private:
    enum class Message { None, Error, Checking };
    bool fromMatch() const { return callingFunction == "level1"; }
    void buildDialog();
    void buildMessageLine();
    void fieldChanged();
    void fieldPressed();
    void showKeyboard();
    void okPressed();
    void cancelPressed();
    void answered(const ScoreAnswer& answer, const std::string& name);
    void showError(const char* key, bool connectionFailure = false);
    void clearError();
    void showChecking(bool on);
    void close();
    std::string fxOn() const { return m_options.getString("fxOn"); }

    core::OptionsRecord m_options;
    std::string m_lang;
    std::unique_ptr<platform::WidgetKit> m_kit;
    platform::InputField* m_field = nullptr;  // owned by the kit, until removeAll
    std::unique_ptr<RockingBall> m_ball;
    platform::Ref<platform::Group> m_dialog;
    platform::Ref<platform::Image> m_ok, m_cancel, m_check, m_errorBox;
    platform::Ref<platform::Text> m_hint, m_errorText, m_checkingText;
    const char* m_error = nullptr;  // the shown error's catalogue key
    bool m_accepted = false, m_closing = false;
};

}  // namespace online
