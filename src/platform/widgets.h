#pragma once
// A small widget kit on the display tree: one-line input fields and an on-screen keyboard with
// custom key layouts, styled by a theme loaded from the assets folder. The phone's own system
// keyboard is never asked for.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "display.h"
#include "ref.h"
#include "scope.h"

namespace platform {

/// What a theme sets for everything the kit draws. Sheets are in cells of `cell` pixels, row by
/// row; the frame numbers say which cell holds what.
struct WidgetTheme {
    std::string name;
    std::string folder;  // below the assets directory, with a trailing "/"
    std::string keyFont = "Mecha";
    double keyFontSize = 22;
    std::string captionFont = "Mecha";
    double captionFontSize = 18;
    std::string widgetFont = "Mecha";
    double widgetFontSize = 16;
    double inputTextMargin = 12;
    std::string cursorMark = "_";
    std::string widgetsSheet = "gfx_widgets.png";
    std::string iconsSheet = "gfx_icons1.png";
    std::string maskSheet = "gfx_mask.png";
    int cell = 64;
    int iconColumns = 6;
    int shiftIcon = 0, deleteIcon = 1, okIcon = 2, spaceIcon = 3, pagesIcon = 4;
    /// The kit's own key clicks: an effect below the assets directory, played while `sounds` is
    /// on. Screens that play their own sound per key switch it off.
    bool sounds = true;
    std::string keySound = "sounds/light_switch_019.ogg";

    std::string sheet(const std::string& file) const { return folder + file; }
    /// The frame of icon `index` in the icon sheet.
    Image::Frame iconFrame(int index) const;
};

/// The theme `name` ("theme_1") with its folder "NAME/" below `assetsDir`; nothing for an unknown
/// name or when the folder lacks one of the theme's sheets.
std::optional<WidgetTheme> loadWidgetTheme(const std::string& assetsDir, std::string_view name);

struct InputFieldDef {
    Group* parent = nullptr;  // null: the kit's layer
    double x = 0, y = 0;      // centre, in the parent group's coordinates
    double width = 200, height = 40;
    Color background{1, 1, 1};
    Color textColor{0, 0, 0};
    double fontSize = 0;  // 0: the theme's widget size
    std::string caption;
    /// After every change the kit's keyboard (or a physical keyboard) makes to the caption; not
    /// after setCaption. The handler may set the caption.
    std::function<void()> onChange;
    /// A touch that begins on the field.
    std::function<void()> onPress;
};

/// A one-line field. Owned by its kit; screens keep a Ref.
class InputField {
public:
    const std::string& caption() const { return m_caption; }
    /// Sets the text without calling onChange.
    void setCaption(std::string caption);
    bool hasFocus() const { return m_focus; }
    /// The field's group; null once the kit has removed it.
    Group* group() const { return m_group.get(); }

private:
    friend class WidgetKit;
    void setFocus(bool focus);
    void redraw();
    InputFieldDef m_def;
    std::string m_caption;
    std::string m_cursorMark;
    bool m_focus = false;
    Ref<Group> m_group;
    Ref<Text> m_text;
    double m_margin = 0;
};

/// Key labels of one page, row by row. Labels of one character type themselves; the named keys
/// are "SHIFT", "DEL", "SPACE", "OK" and "PAGE" + a page number from 1.
using KeyPage = std::vector<std::vector<std::string>>;

struct KeyboardDef {
    double heightShare = 0.45;  // of the visible screen, at its bottom, across its width
    double fontSize = 0;        // 0: the theme's key size
    Color background{105 / 255.f, 105 / 255.f, 105 / 255.f};
    Color keyColor{57 / 255.f, 57 / 255.f, 57 / 255.f};
    Color labelColor{1, 1, 1};
    bool flat = true;        // no gloss
    bool squareKeys = true;  // plain rectangles, else the theme's rounded key face
    /// 0: letters as labelled, SHIFT toggles the case. 1: letters in lower case, SHIFT makes
    /// the next letter upper case (pressed twice, it is undone). Pages without SHIFT keep their
    /// labels as they are.
    int caseSetting = 1;
    std::vector<KeyPage> pages;
    /// After every key that typed or deleted, or switched page or case, with the key's label.
    std::function<void(const std::string& key)> onKey;
    std::function<void()> onOk;
    bool hidesOnOk = true;
};

/// The widgets of one screen, drawn into its group, with their handlers. Whatever the kit
/// registers (the physical keyboard's listener, key flashes) goes through the screen's scope.
/// On the desktop a physical keyboard types into the field the on-screen keyboard serves, but
/// only the characters its pages offer; Backspace deletes. A key pressed before the keyboard is
/// shown first presses the field, as a touch would, except Space, the pitch's key. Text counts
/// only from keys pressed while the keyboard is shown: a Space held down since the match, or
/// pressed to kick before the field was served, types nothing.
class WidgetKit {
public:
    WidgetKit(Scope& scope, Group& layer, WidgetTheme theme);
    ~WidgetKit();
    WidgetKit(const WidgetKit&) = delete;
    WidgetKit& operator=(const WidgetKit&) = delete;

    const WidgetTheme& theme() const { return m_theme; }

    InputField& addInputField(InputFieldDef def);
    /// Shows the keyboard for `field`, on its first page, in front of everything in the layer;
    /// a keyboard already shown is replaced.
    void showKeyboard(InputField& field, KeyboardDef def);
    void hideKeyboard();
    bool isKeyboardShown() const { return m_keyboard != nullptr; }
    int keyboardPage() const { return m_page; }
    bool isShifted() const { return m_shift; }

    /// Acts as the key with this label on the shown keyboard (touch or physical key).
    void pressKey(const std::string& label);
    /// The centre of the key with this label on the shown page, in canvas units; for the
    /// driver and tests.
    std::optional<std::pair<double, double>> keyCentre(const std::string& label) const;

    /// Removes every field and the keyboard at once.
    void removeAll();

private:
    struct Keyboard;
    void buildPage();
    void typeInto(const std::string& text);
    bool onKey(const KeyEvent& e);
    /// Presses the field served (or the first), as a touch would; whether the keyboard shows.
    bool pressField();
    bool offers(char c) const;
    std::string labelShown(const std::string& label) const;
    void click();

    Scope& m_scope;
    Group& m_layer;
    WidgetTheme m_theme;
    std::vector<std::unique_ptr<InputField>> m_fields;
    InputField* m_target = nullptr;
    std::unique_ptr<Keyboard> m_keyboard;
    int m_page = 0;
    bool m_shift = false;
    Registration m_keys;
    std::set<int> m_pressedWhileShown;  // key codes gone down with the keyboard shown, not yet up
    int m_clickSound = 0;
    bool m_clickLoaded = false;
};

}  // namespace platform
