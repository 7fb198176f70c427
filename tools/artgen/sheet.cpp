/*
 * Composes finished images into a 960 by 540 preview of a game screen and writes it as a PNG, so
 * the artwork can be judged in place. Each scene function returns a list of Items, and renderSheet
 * looks the scene up by name and paints its list in order. That order is the only depth there is:
 * later items cover earlier ones. Positions are fixed numbers in sheet pixels, and the small
 * builder functions fill in the Items. An image that cannot be read is reported and skipped, and
 * the run then ends with a failure code.
 */
#include "sheet.h"

#include "paint.h"

#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace artgen {

namespace {

/// One thing on the sheet: an image placed like the game places it, a rectangle or a text.
struct Item {
    std::string image;  // file below the assets directory; empty for rect or text
    // For an image this is where its anchor lands, for a rectangle its top left corner.
    double x = 0, y = 0;
    double ax = 0.5, ay = 0.5;  // anchor inside the image
    double scale = 1;
    // Affects the horizontal direction only; the height still follows scale.
    double width = 0;  // stretch to this width when above 0
    // Alpha, rotation and mirroring apply to images only. A rectangle takes its transparency from
    // color.
    double alpha = 1;
    double rotation = 0;  // degrees, clockwise
    bool mirror = false;
    std::string text;  // with image empty: a text of `size` in white
    double size = 0;
    double rw = 0, rh = 0;  // with image and text empty: a rectangle
    Rgb color{0, 0, 0, 1};
};

// Leaves the anchor at its default, so x and y are the image's centre.
Item img(std::string file, double x, double y) {
    Item i;
    i.image = std::move(file);
    i.x = x;
    i.y = y;
    return i;
}
// The anchor is a fraction of the image's size: 0.5, 1 stands it on the point by its bottom
// centre, and 0.5, 0 hangs it from its top centre.
Item anchored(std::string file, double x, double y, double ax, double ay) {
    Item i = img(std::move(file), x, y);
    i.ax = ax;
    i.ay = ay;
    return i;
}
Item label(std::string text, double x, double y, double size) {
    Item i;
    i.text = std::move(text);
    i.x = x;
    i.y = y;
    i.size = size;
    return i;
}
Item rect(double x, double y, double w, double h, Rgb c) {
    Item i;
    i.x = x;
    i.y = y;
    i.rw = w;
    i.rh = h;
    i.color = c;
    return i;
}
// Overwrites all four settings, so a second call on the same Item resets whatever it does not
// pass. Width and anchor are left alone.
Item with(Item i, double scale, double alpha = 1, double rotation = 0, bool mirror = false) {
    i.scale = scale;
    i.alpha = alpha;
    i.rotation = rotation;
    i.mirror = mirror;
    return i;
}
Item wide(Item i, double width) {
    i.width = width;
    return i;
}

void crowd(std::vector<Item>& out, const std::string& prefix, int count, int kinds, bool winter) {
    // Same columns and rows as the match places its members, the middle filled first.
    const double cols[] = {488, 440, 392, 344, 296, 248, 200, 536, 584, 632,
                           680, 728, 149, 101, 783, 831, 53,  879, 5,   927};
    for (int n = 0; n < count; ++n) {
        // Twenty members fill a row, and the file numbers cycle from 1 to kinds.
        int row = n / 20, k = n % kinds + 1;
        double x = cols[n % 20] + (row ? ((n * 7) % 7) - 3 : 0);
        // The remainder gives each member a fixed height offset of 0 to 10, so the crowd looks
        // uneven yet is the same on every run. Each further row stands 40 higher. Member 23 in
        // winter is in row 1 with offset 4, so its feet are at 260 + 4 + 45 - 10 - 40 = 259.
        double bottom = 260 + (n * 37 % 11) + 45 - (winter ? 10 : 0) - row * 40;
        out.push_back(anchored(prefix + std::to_string(k) + ".png", x, bottom, 0.5, 1));
    }
}

std::vector<Item> hud(const std::string& lang, const char* score, const char* level) {
    std::vector<Item> v;
    v.push_back(rect(0, 0, 960, 60, {0, 0, 0, 0.39}));
    // The last two balls are fully transparent. They leave no mark, but their image is still
    // loaded like the others.
    for (int i = 0; i < 5; ++i)
        v.push_back(with(img("ball-small.png", 60 + 20 * i, 30), 1, i < 3 ? 1 : 0));
    v.push_back(label(score, 280, 30, 40));
    v.push_back(label(level, 810, 30, 40));
    v.push_back(with(img("selected2.png", 879, 28), 0.5));
    v.push_back(img("pause_sign.png", 930, 30));
    (void)lang;
    return v;
}

std::vector<Item> matchScene(bool winter) {
    std::vector<Item> v;
    v.push_back(img(winter ? "snowfield.png" : "gameplayscreen6.png", 480, 270));
    std::vector<Item> people;
    if (winter) {
        crowd(people, "guy-deer_", 60, 3, true);
        // Swaps one member for a special guest. The index relies on crowd() having added more than
        // 42 members.
        people[42] = anchored("guy-santa2.png", 460, 215 - 20, 0.5, 1);
    } else {
        crowd(people, "guy", 23, 3, false);
    }
    // Later members stand further back, so draw them first.
    for (auto it = people.rbegin(); it != people.rend(); ++it) v.push_back(*it);
    v.push_back(img(winter ? "bande-snow.png" : "bande5.png", 480, 300));
    for (Item& i :
         hud("en", winter ? "Punkte 2480" : "Score 1250", winter ? "Level 27" : "Level 4"))
        v.push_back(i);
    // The goalie, mirrored to face the striker.
    double gx = 790;
    // Stretched to 60 pixels wide with its height unchanged, and placed first so that the figure
    // stands over it.
    v.push_back(wide(anchored("playershadow.png", gx, 455, 0.5, 0.5), 60));
    v.push_back(
        with(anchored(winter ? "evilleg.png" : "legonly-goalie-brazilgoalie.png", gx, 235, 0.5, 0),
             1, 1, 0, true));
    // Anchored at its top centre, the arm turns about that point like a shoulder joint.
    v.push_back(with(anchored(winter ? "evilarm.png" : "arm-brazilgoalie.png", gx, 275, 0.5, 0), 1,
                     1, winter ? 35 : 10));
    v.push_back(with(img(winter ? "evilhead-norm.png" : "head.png", gx, 235), 1, 1, 0, true));
    // Uses the same x and ground line as the goalie's shadow.
    if (winter) v.push_back(img("jumpsign1-black.png", gx, 455));
    // Target arrows.
    const char* pattern = winter ? "RRRRRRGGG" : "RRGGGGGRR";
    const double offsets[] = {35, 75, 115, 155, 195, 235, 275, 315, 355};
    for (int i = 0; i < 9; ++i)
        v.push_back(
            img(pattern[i] == 'G' ? "arrow-green.png" : "arrow-red.png", 860, 79 + offsets[i]));
    v.push_back(anchored(winter ? "goal.png" : "goal33b.png", 870, 79, 0, 0));
    // The striker.
    std::string skin = winter ? "santa" : "brazil";
    v.push_back(wide(anchored("playershadow.png", 40, 455, 0, 0.5), 70));
    // Leg and head share the point 60, 235 and the same angle, so in winter the figure leans back
    // as one piece: the leg turns about its top, the head about its centre.
    v.push_back(with(anchored("leg-" + skin + ".png", 60, 235, 0.5, 0), 1, 1, winter ? -28 : 0));
    v.push_back(
        with(img(winter ? "head_santa-shoot.png" : "head.png", 60, 235), 1, 1, winter ? -28 : 0));
    if (winter) {
        v.push_back(img("ball-shadow-big.png", 330, 455));
        v.push_back(with(img("ball-bigboost.png", 330, 190), 1, 1, 30));
        v.push_back(img("ball-shadow.png", 560, 455));
        // Both signs share one spot, and the red one is painted over the grey.
        v.push_back(img("balljumpsign-grey.png", 560, 466));
        v.push_back(img("balljumpsign-red.png", 560, 466));
        v.push_back(with(img("ball.png", 560, 250), 1, 1, 20));
        v.push_back(img("miss_vie.png", 480, 270));
        v.push_back(img("x10.png", 910, 500));
    } else {
        v.push_back(img("ball-shadow.png", 185, 455));
        v.push_back(img("pin.png", 185, 443));
        v.push_back(img("ball.png", 185, 410));
        v.push_back(img("ball-shadow.png", 690, 455));
        v.push_back(with(img("ballboost.png", 690, 300), 1, 1, 20));
        v.push_back(img("stone.png", 630, 453));
        v.push_back(img("balllife.png", 510, 379));
        v.push_back(img("hit_en.png", 790, 190));
        v.push_back(img("x3.png", 910, 500));
        v.push_back(anchored("sorry_en.png", 95, 180, 0, 0.5));
    }
    // The dark track goes first and the red filling over its left part: 240 of 300 is 80% in
    // winter, 170 is about 57% otherwise.
    v.push_back(rect(50, 485, 300, 30, winter ? Rgb::hex("#394a4c") : Rgb::hex("#282828")));
    v.push_back(rect(50, 485, winter ? 240 : 170, 30, {0.8, 0, 0, 1}));
    v.push_back(img(winter ? "boost-1-grey.png" : "boost-1.png", 615, 500));
    return v;
}

std::vector<Item> menuScene() {
    std::vector<Item> v;
    v.push_back(img("title.png", 480, 270));
    v.push_back(img("title-ball.png", 480, 320));
    v.push_back(img("title-guy.png", 480, 370));
    // The eyes are separate images laid over the figure, 29 to the left and 43 to the right of the
    // sheet's centre line.
    v.push_back(img("guy-eye.png", 480 - 29, 168));
    v.push_back(img("guy-eye.png", 480 + 43, 168));
    v.push_back(img("title-name.png", 480, 95));
    v.push_back(img("title-name_vie.png", 480, 135));
    v.push_back(img("button-play.png", 485, 425));
    v.push_back(img("button-gear.png", 920, 40));
    v.push_back(img("button-name.png", 920, 100));
    v.push_back(img("button-sound.png", 920, 160));
    // Shares its place with the sound button and is painted over it.
    v.push_back(img("button-nosound.png", 920, 160));
    v.push_back(img("button-language-empty.png", 920, 220));
    // The badge completes the empty button beneath it, so the two must keep the same position.
    v.push_back(img("button-language_vie.png", 920, 220));
    v.push_back(img("button-info.png", 920, 280));
    v.push_back(img("button-highscore.png", 848, 40));
    v.push_back(img("button-buy.png", 40, 40));
    // Laid over the plain button at 70% opacity, which shows the highlight partly faded in.
    v.push_back(with(img("button-buy-highlited.png", 40, 40), 1, 0.7));
    v.push_back(anchored("arrow-buy.png", 40, 71, 0.5, 0));
    return v;
}

std::vector<Item> shopScene() {
    std::vector<Item> v;
    v.push_back(img("buy-background.png", 480, 270));
    v.push_back(img("redeem-bg.png", 480, 58));
    v.push_back(img("pause-tomainmenu.png", 55, 58));
    // Buttons stand 144 apart, at x 200, 344, 488 and 632. The fourth uses the "h" variant of its
    // file.
    for (int p = 1; p <= 4; ++p)
        v.push_back(with(img("button-" + std::to_string(p) + (p == 4 ? "h" : "") + "_de.png",
                             200 + 144 * (p - 1), 58),
                         0.8));
    v.push_back(img("no-of-coins.png", 798, 58));
    v.push_back(label("1350", 878, 58, 60));
    // skins and heads run in parallel: entry k of both makes up one figure, and the loop below
    // expects seven.
    const char* skins[] = {"usa", "rabbit", "chicken", "sheep", "panda", "reindeer", "santa"};
    const char* heads[] = {
        "head.png",       "head_rabbit.png",   "head_chicken.png",    "head_sheep.png",
        "head_panda.png", "head_reindeer.png", "head_santa-shoot.png"};
    for (int k = 0; k < 7; ++k) {
        double x = 83 + 132 * k, cy = 270;
        std::string skin = skins[k];
        Item box = img("playerbox-bought.png", x, cy + 50);
        if (k == 3 || k == 5) box.alpha = 0.55;  // not owned: shown darkened in the game
        v.push_back(box);
        // Leg and head shift by the same amount, so the figure stays joined.
        double dy = skin == "rabbit" ? 5 : 0;
        v.push_back(anchored("leg-" + skin + ".png", x, cy + 60 + dy, 0.5, 0.5));
        v.push_back(img(heads[k], x, cy - 49 + dy));
        // Three boxes show one footer state each: selected, unlocked by video, and priced in
        // coins. The other four have none.
        if (k == 0) {
            v.push_back(label("USA", x, cy - 110, 30));
            v.push_back(img("selected2.png", x, cy + 200));
        } else if (k == 5) {
            v.push_back(img("button-video3_de.png", x, cy + 205));
        } else if (k == 3) {
            v.push_back(img("coin-buy.png", x - 28, cy + 205));
            v.push_back(label("150", x + 22, cy + 205, 30));
        }
    }
    return v;
}

std::vector<Item> overlayScene() {
    std::vector<Item> v;
    v.push_back(img("gameplayscreen6.png", 480, 270));
    v.push_back(img("bande5.png", 480, 300));
    v.push_back(anchored("goal33b.png", 870, 79, 0, 0));
    // Dims everything painted so far to 40% brightness. Whatever follows stays at full strength.
    v.push_back(rect(0, 0, 960, 540, {0, 0, 0, 0.6}));
    v.push_back(img("gameoverscreen-background.png", 480, 270));
    v.push_back(img("gameoverscreen-title_en.png", 480, 88));
    v.push_back(label("Score 12480", 480, 150, 42));
    v.push_back(label("Goals shot 34", 480, 195, 34));
    v.push_back(label("Levels completed 21", 480, 235, 34));
    v.push_back(img("gameover-coinarea-hl.png", 480, 330));
    v.push_back(img("coin.png", 400, 330));
    v.push_back(label("1204", 490, 330, 42));
    v.push_back(img("button-retry.png", 345, 440));
    v.push_back(img("button-worldrank-3u_en.png", 480, 440));
    v.push_back(label("+5", 500, 450, 35));
    v.push_back(img("pause-tomainmenu.png", 615, 440));
    // Three rows at y 130, 270 and 410, each with a place on both sides. Every place gets its area
    // and empty socket first, and the medal covers them.
    for (int i = 0; i < 3; ++i) {
        static const char* left[] = {"medal-1-not_bad_en.png", "medal-2-good_en.png",
                                     "medal-3-great_en.png"};
        static const char* right[] = {"medal-4-groovy_vie.png", "medal-5-super_de.png",
                                      "medal-6-superace_en.png"};
        double y = 130 + 140 * i;
        v.push_back(img("gameover-addonarea.png", 180, y));
        v.push_back(img("medal-nomedal.png", 180, y));
        v.push_back(img(left[i], 180, y));
        v.push_back(img("gameover-addonarea.png", 780, y));
        v.push_back(img("medal-nomedal.png", 780, y));
        // The lower right place gets no medal, so one empty socket stays visible.
        if (i < 2) v.push_back(img(right[i], 780, y));
    }
    return v;
}

// Several independent dialogs share the sheet. Each piece has absolute coordinates, so moving a
// background means moving its title, texts and buttons by the same amount.
std::vector<Item> dialogScene() {
    std::vector<Item> v;
    v.push_back(img("title.png", 480, 270));
    v.push_back(rect(0, 0, 960, 540, {0, 0, 0, 0.6}));
    v.push_back(img("gamepaused-background.png", 250, 140));
    v.push_back(img("gamepaused-title_vie.png", 250, 98));
    const char* controls[] = {"pause-resume.png", "button-sound.png", "button-retry-highlight.png",
                              "pause-tomainmenu.png"};
    // Four buttons 85 apart, at x 123, 208, 293 and 378.
    for (int i = 0; i < 4; ++i) v.push_back(img(controls[i], 250 - 127 + 85 * i, 172));
    v.push_back(img("rate-background.png", 720, 180));
    v.push_back(img("rate-title_de.png", 720, 47));
    v.push_back(img("rate-description_de.png", 720, 141));
    v.push_back(img("button-thanks_de.png", 811, 305));
    v.push_back(img("button-nope_de.png", 629, 305));
    v.push_back(img("buy-stuff-really-bg.png", 250, 400));
    v.push_back(img("buy-stuff-really-title_en.png", 250, 290));
    v.push_back(label("Buy a Booster?", 250, 380, 40));
    v.push_back(img("button-nope_en.png", 157, 492));
    v.push_back(img("button-yes_en.png", 338, 492));
    v.push_back(img("flag_en.png", 560, 410));
    v.push_back(with(img("flag_de.png", 700, 410), 0.7));
    v.push_back(with(img("flag_vie.png", 840, 410), 0.7));
    v.push_back(img("button-level-act.png", 600, 500));
    v.push_back(img("button-level-deact.png", 680, 500));
    v.push_back(img("button-x-small.png", 760, 500));
    v.push_back(img("button-top10.png", 850, 500));
    return v;
}

}  // namespace

// Returns 0 on success, 2 for an unknown scene, and 1 if an image could not be read or the sheet
// could not be written.
int renderSheet(const std::string& assetsDir, const std::string& scene,
                const std::string& outFile) {
    // The table holds plain function pointers. The lambdas capture nothing, so they convert to
    // that type while fixing the winter argument.
    std::map<std::string, std::vector<Item> (*)()> scenes = {
        {"match", [] { return matchScene(false); }},
        {"winter", [] { return matchScene(true); }},
        {"menu", menuScene},
        {"shop", shopScene},
        {"gameover", overlayScene},
        {"dialogs", dialogScene}};
    auto it = scenes.find(scene);
    // Checked before anything is allocated, so this return has nothing to release.
    if (it == scenes.end()) {
        std::fprintf(stderr, "artgen: unknown sheet scene \"%s\"\n", scene.c_str());
        return 2;
    }
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 960, 540);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_paint(cr);
    PangoContext* text = newTextContext();
    Painter painter(cr, 960, 540, text);
    int missing = 0;
    for (const Item& i : it->second()) {
        // A text takes precedence, then an empty image name means a rectangle, and the rest are
        // images.
        if (!i.text.empty()) {
            painter.text(i.text, i.x, i.y, {.size = i.size, .outline = 0, .shadow = 0});
            continue;
        }
        if (i.image.empty()) {
            painter.fillFlat([&] { cairo_rectangle(cr, i.x, i.y, i.rw, i.rh); }, i.color);
            continue;
        }
        std::string path = assetsDir + "/" + i.image;
        cairo_surface_t* im = cairo_image_surface_create_from_png(path.c_str());
        // On failure cairo returns a surface in an error state rather than null, and it still has
        // to be destroyed. Going on with the loop reports all unreadable files in one run.
        if (cairo_surface_status(im) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "artgen: sheet: cannot read %s\n", path.c_str());
            ++missing;
            cairo_surface_destroy(im);
            continue;
        }
        double iw = cairo_image_surface_get_width(im), ih = cairo_image_surface_get_height(im);
        // Width 60 on an image 120 wide gives a horizontal factor of 0.5, while the vertical one
        // stays at scale.
        double sx = i.scale * (i.width > 0 ? i.width / iw : 1), sy = i.scale;
        cairo_save(cr);
        // Cairo applies these to the image in reverse: shift by the anchor, scale or mirror,
        // rotate, then move into place. The anchor therefore stays at x, y and is the pivot.
        // Calling them in another order would swing images away from their spot.
        cairo_translate(cr, i.x, i.y);
        cairo_rotate(cr, i.rotation * M_PI / 180);
        cairo_scale(cr, i.mirror ? -sx : sx, sy);
        // Puts the anchor at the origin. A 100 by 40 image anchored at 0.5, 1 is drawn from -50,
        // -40.
        cairo_set_source_surface(cr, im, -i.ax * iw, -i.ay * ih);
        cairo_paint_with_alpha(cr, i.alpha);
        cairo_restore(cr);
        // Comes after the restore, by which time the context no longer uses the image as its
        // source.
        cairo_surface_destroy(im);
    }
    g_object_unref(text);
    // Written even when images were missing, so the rest can still be looked at. The status is
    // kept so that the cleanup runs on both outcomes.
    cairo_status_t st = cairo_surface_write_to_png(sheet, outFile.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(sheet);
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "artgen: cannot write %s\n", outFile.c_str());
        return 1;
    }
    return missing ? 1 : 0;
}

}  // namespace artgen
