/*
 * Draws text input fields and an on-screen keyboard, and turns touches and physical key events
 * into edits of the field being served. A press on a field runs its onPress handler, which is
 * where showKeyboard() is expected to be called; buildPage() then lays out the current page.
 * Touched keys go through pressKey(), while physical characters reach typeInto() from onKey(), so
 * both paths edit the same m_target. A non-null m_keyboard means the keyboard is up. Handlers
 * supplied by the game may hide it at any moment, so the code checks m_keyboard again after
 * calling them.
 */
#include "widgets.h"

#include <algorithm>
#include <filesystem>

#include "audio.h"
#include "image_files.h"
#include "runtime.h"

namespace platform {

namespace {

/// The themes the kit knows, by name; their artwork lives in the folder of the same name.
WidgetTheme themeNamed(std::string_view name) {
    // An unknown name leaves the record at its defaults, and loadWidgetTheme() takes an empty name
    // as "no such theme".
    WidgetTheme t;
    if (name == "theme_1") {
        t.name = "theme_1";
        t.folder = "theme_1/";
    }
    return t;
}

constexpr double kKeyGap = 4;
constexpr double kFlashMs = 90;

// The size is in bytes: a one-byte label is the character it types, a longer one such as SHIFT or
// PAGE2 names a key.
bool isNamedKey(const std::string& label) {
    return label.size() > 1;
}

/// How wide a key is, in letter keys.
double keyWeight(const std::string& label) {
    if (label == "SPACE") return 4;
    if (isNamedKey(label)) return 1.5;
    return 1;
}

// A page with a SHIFT key is a cased page: its letters follow m_shift, and offers() matches them
// in either case.
bool pageHasShift(const KeyPage& page) {
    for (const auto& row : page)
        if (std::find(row.begin(), row.end(), "SHIFT") != row.end()) return true;
    return false;
}

// ASCII only and independent of the locale; digits, signs and UTF-8 bytes pass unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The caption without its last character, which may take several bytes in UTF-8.
void dropLastCharacter(std::string& s) {
    if (s.empty()) return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte. For "aé", bytes 61 C3
    // A9, n goes from 2 to 1 and the erase leaves "a".
    std::size_t n = s.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.erase(n);
}

}  // namespace

// Icons are numbered row by row from 0. With 4 columns and a cell of 64, index 5 is column 1, row
// 1, so the frame starts at (64, 64). iconColumns must not be 0.
Image::Frame WidgetTheme::iconFrame(int index) const {
    return {(index % iconColumns) * cell, (index / iconColumns) * cell, cell, cell};
}

std::optional<WidgetTheme> loadWidgetTheme(const std::string& assetsDir, std::string_view name) {
    WidgetTheme t = themeNamed(name);
    if (t.name.empty()) return std::nullopt;
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(assetsDir) / t.folder;
    // With an error code the check does not throw on a file system error; such a sheet just counts
    // as absent and the theme is refused.
    std::error_code ec;
    for (const std::string* sheet : {&t.widgetsSheet, &t.iconsSheet, &t.maskSheet})
        if (!fs::is_regular_file(dir / storedImageFile(*sheet), ec)) return std::nullopt;
    return t;
}

// Does not run onChange; typeInto() and the DEL key do that themselves after the call.
void InputField::setCaption(std::string caption) {
    m_caption = std::move(caption);
    redraw();
}

void InputField::setFocus(bool focus) {
    m_focus = focus;
    redraw();
}

void InputField::redraw() {
    // The Ref is empty once the text object is gone; caption and focus are still kept then.
    Text* t = m_text.get();
    if (!t) return;
    t->setText(m_focus ? m_caption + m_cursorMark : m_caption);
    // A caption of wide letters is drawn smaller rather than past the field's edge.
    const double room = m_def.width - 2 * m_margin;
    // A room of 180 and a text 240 wide give a scale of 0.75. The test for a width above 0 keeps
    // an empty text from dividing by zero when the margins leave no room.
    t->setScale(t->width > room && t->width > 0 ? room / t->width : 1);
}

// Exists just while the keyboard is up, and owns the definition with its callbacks, so hiding
// destroys them too.
struct WidgetKit::Keyboard {
    KeyboardDef def;
    Ref<Group> group;
    struct Key {
        std::string label;
        Ref<Rect> face;
        Ref<Text> text;
        double x = 0, y = 0;  // centre in canvas units
    };
    std::vector<Key> keys;  // of the shown page
};

WidgetKit::WidgetKit(Scope& scope, Group& layer, WidgetTheme theme)
    : m_scope(scope), m_layer(layer), m_theme(std::move(theme)) {
    m_keys = m_scope.onKey([this](const KeyEvent& e) { return onKey(e); });
}

// Defined here because Keyboard must be a complete type where its unique_ptr is destroyed.
WidgetKit::~WidgetKit() = default;

InputField& WidgetKit::addInputField(InputFieldDef def) {
    // Held by pointer so that the address stays the same when m_fields grows: the touch handler,
    // m_target and the caller keep references to it.
    auto field = std::make_unique<InputField>();
    InputField& f = *field;
    Group& g = (def.parent ? *def.parent : m_layer).newGroup();
    g.setPosition(def.x, def.y);
    Rect& back = g.newRect({.w = def.width, .h = def.height, .fill = def.background});
    back.setPosition(0, 0);
    f.m_margin = m_theme.inputTextMargin;
    Text& text = g.newText({.text = def.caption,
                            .font = m_theme.widgetFont,
                            .size = def.fontSize > 0 ? def.fontSize : m_theme.widgetFontSize,
                            .color = def.textColor});
    text.setAnchor(0, 0.5);
    // The group's origin is the middle of the field, so the text starts at the left edge plus the
    // margin.
    text.setPosition(-def.width / 2 + f.m_margin, 0);
    f.m_group = g.ref<Group>();
    f.m_text = text.ref<Text>();
    f.m_caption = def.caption;
    f.m_cursorMark = m_theme.cursorMark;
    g.setTouchHandler([this, &f](const TouchEvent& e) {
        if (e.phase == TouchEvent::Phase::Began && f.m_def.onPress) {
            click();
            f.m_def.onPress();
        }
        return true;
    });
    // Moved last, as the lines above still read def. redraw() has to follow, since it takes the
    // width from m_def.
    f.m_def = std::move(def);
    f.redraw();
    m_fields.push_back(std::move(field));
    return f;
}

void WidgetKit::showKeyboard(InputField& field, KeyboardDef def) {
    // Must come before m_target changes: it takes the focus mark off the field served until now.
    hideKeyboard();
    m_target = &field;
    field.setFocus(true);
    m_keyboard = std::make_unique<Keyboard>();
    m_keyboard->def = std::move(def);
    m_page = 0;
    // Case setting 0 starts with capitals on.
    m_shift = m_keyboard->def.caseSetting == 0;
    buildPage();
}

// m_target stays set, so a later physical key goes to the same field again through pressField().
void WidgetKit::hideKeyboard() {
    if (!m_keyboard) return;
    if (Group* g = m_keyboard->group.get()) g->removeSelf();
    m_keyboard.reset();
    if (m_target) m_target->setFocus(false);
}

// Rebuilds the whole page from m_page and m_shift, so a change of either needs a new call.
// Requires m_keyboard to be set.
void WidgetKit::buildPage() {
    Keyboard& kb = *m_keyboard;
    if (Group* old = kb.group.get()) old->removeSelf();
    kb.keys.clear();
    if (kb.def.pages.empty()) return;
    // A page number past the end lands on the last page.
    m_page = std::clamp(m_page, 0, static_cast<int>(kb.def.pages.size()) - 1);
    const KeyPage& page = kb.def.pages[static_cast<std::size_t>(m_page)];

    Stage* stage = m_layer.stage();
    const double left = stage ? stage->originX() : 0;
    const double width = stage ? stage->visibleWidth() : Stage::kWidth;
    const double top0 = stage ? stage->originY() : 0;
    const double height = (stage ? stage->visibleHeight() : Stage::kHeight) * kb.def.heightShare;
    const double top = top0 + (stage ? stage->visibleHeight() : Stage::kHeight) - height;

    Group& g = m_layer.newGroup();
    kb.group = g.ref<Group>();
    Rect& back = g.newRect({.w = width, .h = height, .fill = kb.def.background});
    back.setAnchor(0, 0);
    back.setPosition(left, top);
    // Takes the touches that fall in the gaps between keys.
    back.setTouchHandler([](const TouchEvent&) { return true; });

    // Every row in the same key size: the widest row spans the screen, the others are centred.
    double widest = 1;
    for (const auto& row : page) {
        double w = 0;
        for (const std::string& label : row) w += keyWeight(label);
        widest = std::max(widest, w);
    }
    // One letter key plus its gap. A width of 484 and a widest row of 10 give (484 - 4) / 10 = 48,
    // so a letter key is 44 wide. Starting widest at 1 avoids a division by zero on an empty page.
    const double unit = (width - kKeyGap) / widest;
    const double rowH =
        (height - kKeyGap) / static_cast<double>(std::max<std::size_t>(1, page.size()));
    const double fontSize = kb.def.fontSize > 0 ? kb.def.fontSize : m_theme.keyFontSize;
    for (std::size_t r = 0; r < page.size(); ++r) {
        double rowW = 0;
        for (const std::string& label : page[r]) rowW += keyWeight(label);
        // Continuing that example, a row of 9 letters takes 432 of the 480 and starts at 4 + 48 /
        // 2 = 28 from the left.
        double x = left + kKeyGap + (width - kKeyGap - rowW * unit) / 2;
        const double y = top + kKeyGap + rowH * static_cast<double>(r) + (rowH - kKeyGap) / 2;
        for (const std::string& label : page[r]) {
            // SPACE weighs 4, so 4 * 48 - 4 = 188, just what four letter keys and their three gaps
            // cover.
            const double w = keyWeight(label) * unit - kKeyGap;
            Keyboard::Key key{.label = label, .x = x + w / 2, .y = y};
            Rect& face = g.newRect({.w = w, .h = rowH - kKeyGap, .fill = kb.def.keyColor});
            face.setPosition(key.x, key.y);
            key.face = face.ref<Rect>();
            const bool icon = label == "SHIFT" || label == "DEL" || label == "OK";
            if (icon) {
                Image& img = g.newImage(m_theme.sheet(m_theme.iconsSheet));
                img.frame = m_theme.iconFrame(label == "SHIFT" ? m_theme.shiftIcon
                                              : label == "DEL" ? m_theme.deleteIcon
                                                               : m_theme.okIcon);
                img.width = img.height = std::min(rowH - kKeyGap, fontSize * 1.6);
                img.setPosition(key.x, key.y);
                if (label == "SHIFT" && m_shift) img.tint = Color::hex("#ffd23f");
            } else {
                const std::string text = label == "SPACE"    ? ""
                                         : isNamedKey(label) ? (label == "PAGE1" ? "ABC" : "123")
                                                             : labelShown(label);
                Text& t = g.newText({.text = text,
                                     .font = m_theme.keyFont,
                                     .size = fontSize,
                                     .align = Align::Center,
                                     .color = kb.def.labelColor});
                t.setPosition(key.x, key.y);
                key.text = t.ref<Text>();
            }
            // The label is captured by value, because page[r] belongs to a definition that goes
            // when the keyboard is hidden.
            face.setTouchHandler([this, label](const TouchEvent& e) {
                if (e.phase == TouchEvent::Phase::Began) pressKey(label);
                return true;
            });
            kb.keys.push_back(std::move(key));
            x += w + kKeyGap;
        }
    }
}

// Used for drawing and for typing, so a letter key types the case it shows. Pages without SHIFT
// keep their labels as written.
std::string WidgetKit::labelShown(const std::string& label) const {
    if (isNamedKey(label) || !m_keyboard) return label;
    const KeyPage& page = m_keyboard->def.pages[static_cast<std::size_t>(m_page)];
    if (!pageHasShift(page)) return label;
    return std::string(1, m_shift ? upper(label[0]) : lower(label[0]));
}

void WidgetKit::pressKey(const std::string& label) {
    if (!m_keyboard || !m_target) return;
    Keyboard& kb = *m_keyboard;
    click();
    for (Keyboard::Key& k : kb.keys) {
        if (k.label != label) continue;
        if (Rect* face = k.face.get()) {
            const Color normal = kb.def.keyColor;
            face->fill = Color{std::min(1.f, normal.r + 0.25f), std::min(1.f, normal.g + 0.25f),
                               std::min(1.f, normal.b + 0.25f)};
            // Holds a Ref, not a pointer: SHIFT or a page change can remove the face before the
            // flash is over.
            m_scope.after(kFlashMs, [ref = k.face, normal] {
                if (Rect* f = ref.get()) f->fill = normal;
            });
        }
    }
    // The handlers may hide the keyboard or remove every widget: keep what is needed.
    auto onKeyFn = kb.def.onKey;
    if (label == "OK") {
        // Copied first, as hideKeyboard() destroys the definition that holds it. The OK key does
        // not reach onKey.
        auto onOk = kb.def.onOk;
        if (kb.def.hidesOnOk) hideKeyboard();
        if (onOk) onOk();
        return;
    }
    if (label == "SHIFT") {
        m_shift = !m_shift;
        buildPage();
    } else if (label.rfind("PAGE", 0) == 0) {
        // "PAGE2" gives index 1; a label without a number gives -1, raised to 0. buildPage()
        // limits the upper end.
        m_page = std::max(0, std::atoi(label.c_str() + 4) - 1);
        // Shift survives a page change just for case setting 0.
        m_shift = kb.def.caseSetting == 0 && m_shift;
        buildPage();
    } else if (label == "DEL") {
        std::string c = m_target->caption();
        dropLastCharacter(c);
        m_target->setCaption(std::move(c));
        if (m_target->m_def.onChange) m_target->m_def.onChange();
    } else {
        const std::string typed = label == "SPACE" ? " " : labelShown(label);
        // With case setting 1, shift holds for one letter: "Q" is typed and the page is redrawn in
        // lower case. A digit or a space has no case and leaves shift on. Worked out before
        // typeInto(), whose onChange may hide the keyboard.
        const bool oneShot =
            kb.def.caseSetting == 1 && m_shift && lower(typed[0]) != upper(typed[0]);
        typeInto(typed);
        if (oneShot && m_keyboard) {
            m_shift = false;
            buildPage();
        }
    }
    if (onKeyFn) onKeyFn(label);
}

void WidgetKit::typeInto(const std::string& text) {
    if (!m_target) return;
    m_target->setCaption(m_target->caption() + text);
    if (m_target->m_def.onChange) m_target->m_def.onChange();
}

// Looks at the shown page alone; the first key wins when a label occurs twice.
std::optional<std::pair<double, double>> WidgetKit::keyCentre(const std::string& label) const {
    if (!m_keyboard) return std::nullopt;
    for (const Keyboard::Key& k : m_keyboard->keys)
        if (k.label == label) return std::make_pair(k.x, k.y);
    return std::nullopt;
}

bool WidgetKit::offers(char c) const {
    if (!m_keyboard) return false;
    if (c == ' ') return true;
    // Searches all pages, not just the shown one, so a physical digit key works while the letters
    // are up.
    for (const KeyPage& page : m_keyboard->def.pages) {
        const bool cased = pageHasShift(page);
        for (const auto& row : page)
            for (const std::string& label : row) {
                if (isNamedKey(label)) {
                    if (label == "SPACE" && c == ' ') return true;
                    continue;
                }
                if (label[0] == c || (cased && lower(label[0]) == lower(c))) return true;
            }
    }
    return false;
}

// Serves the last target, or else the first field, so m_fields must not be empty. Returns whether
// the handler brought the keyboard up.
bool WidgetKit::pressField() {
    InputField* field = m_target ? m_target : m_fields.front().get();
    if (!field->group() || !field->m_def.onPress) return false;
    field->m_def.onPress();
    return m_keyboard != nullptr;
}

bool WidgetKit::onKey(const KeyEvent& e) {
    if (m_fields.empty()) return false;
    if (e.code != 0 && e.key != KeyEvent::Key::Text) {
        if (e.phase == KeyEvent::Phase::Up) {
            m_pressedWhileShown.erase(e.code);
        } else {
            // A letter key serves the field first; Space stays the pitch's key until then.
            const bool letter = e.key == KeyEvent::Key::Other || e.key == KeyEvent::Key::P;
            if (!m_keyboard && letter) pressField();
            // Also records the key that has just brought the keyboard up, so its own Text event
            // passes the check below. A Space pressed while the keyboard is hidden is not
            // recorded, and its text is swallowed.
            if (m_keyboard) m_pressedWhileShown.insert(e.code);
        }
    }
    if (e.key == KeyEvent::Key::Text && e.code != 0 && !m_pressedWhileShown.count(e.code))
        return true;  // typed by a key that went down before the field was served
    const bool typing = e.key == KeyEvent::Key::Text || e.erases;
    if (!typing) {
        // The keys that also type (space, letters) belong to the field while it is served.
        return m_keyboard && (e.key == KeyEvent::Key::Space || e.key == KeyEvent::Key::P);
    }
    if (e.phase != KeyEvent::Phase::Down) return true;
    // A physical key acts as a press on the field first; its handler shows the keyboard.
    if (!m_keyboard && !pressField()) return false;
    if (e.erases) {
        pressKey("DEL");
        return true;
    }
    for (char c : e.text) {
        // Tested for each character, since a handler may hide the keyboard midway. Bytes of 0x80
        // and up are skipped because offers() compares single bytes.
        if (!m_keyboard || static_cast<unsigned char>(c) >= 0x80 || !offers(c)) continue;
        // Typed straight, in the case the physical keyboard gave.
        typeInto(std::string(1, c));
        if (m_keyboard && m_keyboard->def.onKey) m_keyboard->def.onKey(std::string(1, c));
    }
    return true;
}

void WidgetKit::click() {
    if (!m_theme.sounds || m_theme.keySound.empty()) return;
    Audio& audio = m_scope.runtime().audio();
    if (!m_clickLoaded) {
        // Set before loading, so a sound that fails to load is not tried again at each press.
        m_clickLoaded = true;
        m_clickSound = audio.loadEffect(m_theme.keySound);
    }
    if (m_clickSound) audio.playEffect(m_clickSound);
}

void WidgetKit::removeAll() {
    // Comes first, as it still reaches the target field that the clear below destroys; m_target is
    // reset for the same reason.
    hideKeyboard();
    for (auto& f : m_fields)
        if (Group* g = f->group()) g->removeSelf();
    m_fields.clear();
    m_target = nullptr;
}

}  // namespace platform
