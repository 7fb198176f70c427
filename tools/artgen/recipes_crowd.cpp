// The crowd behind the boards and the striker of the title screen.
#include "parts.h"
#include "recipes.h"

#include <cmath>

namespace artgen {

namespace {

// ---- crowd ---------------------------------------------------------------------------------

void limb(Painter& p, Pt a, Pt b, double width, const Rgb& c) {
    // The path is kept as a callable because it is replayed for two strokes. The ink goes down
    // first and is 4 wider, so 2 pixels of it show on either side of the colour: a width of 6
    // gives a 10 wide ink line. In the other order the ink would bury the colour.
    auto path = [&] {
        cairo_move_to(p.cr, a.x, a.y);
        cairo_line_to(p.cr, b.x, b.y);
    };
    p.stroke(path, width + 4, kInk);
    p.stroke(path, width, c);
}

/// A spectator standing behind the boards; only the upper half shows over them.
void crowdMember(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    std::string kind = row.text("kind", "fan");
    // Pose 1 raises both hands, pose 2 raises the right one with a scarf in it, and any other
    // number folds both arms over the chest.
    int pose = static_cast<int>(row.number("pose", 1));
    Rgb shirt = row.color("shirt", Rgb::hex("#e63946")), scarf = row.color("scarf", kWhite);
    Rgb skin = row.color("skin", kSkin), hair = row.color("hair", Rgb::hex("#5a3620"));
    double W = p.w, H = p.h, cx = W / 2;
    // The head size F follows the image width, and heights are mostly given in F, while the
    // shoulders, body and limbs have fixed pixel widths. A wider row therefore gets a larger head
    // on the same body. At a width of 60, F is 34.8 and a fan's head centre lies at 29.6, any
    // other kind's at 41.8.
    double F = W * 0.58;
    // Room above the head for raised hands, antlers or a hat.
    double headY = kind == "fan" ? F * 0.85 : F * 1.2;
    // The fur stands in for both skin and shirt here, so a deer row's own "skin" and "shirt" have
    // no effect. The santa branch overrides "shirt" in the same way.
    if (kind == "deer") {
        skin = row.color("fur", Rgb::hex("#a86b3c"));
        shirt = skin;
    } else if (kind == "santa") {
        shirt = Rgb::hex("#d62828");
    }
    Pt shL{cx - 11, headY + F * 0.62}, shR{cx + 11, headY + F * 0.62};
    Rgb sleeve = kind == "deer" ? skin : shirt;
    Rgb hand = kind == "deer" ? Rgb::hex("#3a2a1f") : kind == "santa" ? kInk.lighter(0.2) : skin;
    std::vector<std::pair<Pt, Pt>> arms;
    if (pose == 1) {
        arms = {{shL, {cx - 19, headY - F * 0.55}}, {shR, {cx + 19, headY - F * 0.55}}};
    } else if (pose == 2) {
        arms = {{shL, {cx - 16, headY + F * 1.4}}, {shR, {cx + 17, headY - F * 0.7}}};
    } else {
        arms = {{shL, {cx - 3, headY + F * 0.9}}, {shR, {cx + 3, headY + F * 0.9}}};
    }
    // Arms raised behind the head are drawn first; arms in front come after the body.
    auto drawArm = [&](const std::pair<Pt, Pt>& a) {
        limb(p, a.first, a.second, 6, sleeve);
        p.shape([&] { p.circle(a.second.x, a.second.y, 4); }, body(hand, 1.8));
    };
    // The two arm loops use opposite tests on the hand's height, so each arm is drawn once, either
    // before or after the body. In pose 2 the hand at -0.7F goes behind and the one at +1.4F goes
    // in front.
    for (auto& a : arms)
        if (a.second.y < headY + F * 0.5) drawArm(a);
    if (pose == 2) {
        // Element 1 is the raised arm in pose 2, so the order of the pairs in the table above
        // matters.
        Pt h = arms[1].second;
        p.shape([&] { cairo_rectangle(cr, h.x - 3, h.y - 18, 22, 8); }, body(scarf, 1.8));
    }
    // The body starts 0.4F below the head centre yet is H - headY tall, so it runs past the bottom
    // edge and its lower outline is cut off.
    p.shape([&] { p.roundRect(cx - 15, headY + F * 0.4, 30, H - headY, 10); }, body(shirt, 2));
    if (kind == "santa") {
        p.fillFlat([&] { cairo_rectangle(cr, cx - 1.5, headY + F * 0.6, 3, H); },
                   Rgb::hex("#fbfbf7"));
    }
    if (kind != "santa") {
        p.shape([&] { p.roundRect(cx - 14, headY + F * 0.42, 28, 8, 4); }, body(scarf, 1.8));
        p.shape([&] { cairo_rectangle(cr, cx + 3, headY + F * 0.5, 7, 18); }, body(scarf, 1.8));
    }
    for (auto& a : arms)
        if (a.second.y >= headY + F * 0.5) drawArm(a);
    // Each kind adjusts this shared definition before handing it to the face routines. Changes
    // made after the draw call would have no effect.
    FaceDef f{.cx = cx, .cy = headY, .size = F, .skin = skin, .hair = hair, .mood = "happy"};
    if (kind == "fan") {
        drawFace(p, f);
    } else if (kind == "deer") {
        Rgb horn = Rgb::hex("#e8d2a6");
        // The antlers are rooted inside the head square, whose top is at -0.5F, and are drawn
        // before it so that the head covers their roots.
        drawAntler(p, cx - F * 0.2, headY - F * 0.42, -1, F * 0.7, horn);
        drawAntler(p, cx + F * 0.16, headY - F * 0.44, 1, F * 0.7, horn);
        f.hairOn = false;
        f.nose = false;
        f.hair = Rgb::hex("#6b3f1f");
        p.shape([&] { p.roundRect(cx - F / 2, headY - F / 2, F, F, F * 0.2); },
                body(skin, std::max(1.3, F * 0.055)));
        drawFeatures(p, f);
        Rgb nose = row.color("nose", kInk);
        p.shape([&] { p.circle(cx + F * 0.48, headY + F * 0.1, F * 0.13); },
                {.fill = nose, .outline = 1.4, .shade = 0.2, .gloss = 0.4});
    } else if (kind == "santa") {
        f.hairOn = false;
        // The beard drawn below reaches from 0.06F to 0.7F under the head centre, over the place
        // of a mouth.
        f.mouth = false;
        drawFace(p, f);
        Rgb fur = Rgb::hex("#fbfbf7");
        p.shape([&] { p.ellipse(cx + F * 0.08, headY + F * 0.38, F * 0.5, F * 0.32); },
                body(fur, 1.4));
        p.shape(
            [&] {
                cairo_move_to(cr, cx - F * 0.52, headY - F * 0.3);
                cairo_curve_to(cr, cx - F * 0.3, headY - F * 1.1, cx + F * 0.4, headY - F * 0.9,
                               cx + F * 0.52, headY - F * 0.3);
                cairo_close_path(cr);
            },
            body(Rgb::hex("#d62828"), 1.4));
        // The fur band comes after the hat because it hides the hat's straight lower edge at
        // -0.3F.
        p.shape([&] { p.roundRect(cx - F * 0.56, headY - F * 0.42, F * 1.12, F * 0.22, F * 0.1); },
                body(fur, 1.4));
        p.shape([&] { p.circle(cx + F * 0.1, headY - F * 0.95, F * 0.14); }, body(fur, 1.4));
    } else {
        // An unknown kind gets this far with its body already painted, so the image is partly
        // drawn when the error is thrown.
        throw RowError("unknown crowd kind \"" + kind + "\"");
    }
}

// ---- title screen --------------------------------------------------------------------------

/// The big striker of the title screen, holding the play button at his chest. His eyes are
/// white; the menu lays separate pupils over them that follow the player's touches.
void titleGuy(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    Rgb shirt = row.color("shirt"), trim = row.color("trim"), shorts = row.color("shorts");
    Rgb skin = row.color("skin", kSkin), hair = row.color("hair", Rgb::hex("#5a3620"));
    // Eye centres and head size follow the menu's pupil positions (canvas -> image: x-300, y-90).
    double ox = row.number("originX", 300), oy = row.number("originY", 90);
    // With the default origin the eyes land at (146.5, 78.5) and (218.5, 78.5), which puts the
    // head centre at y 96.9. The body is laid out in fixed pixels and does not follow the origin.
    Pt eyeL{446.5 - ox, 168.5 - oy}, eyeR{518.5 - ox, 168.5 - oy};
    double F = 184, hcx = 176, hcy = eyeL.y + F * 0.1;
    // Legs and shorts.
    p.shape([&] { p.roundRect(110, 470, 60, 120, 20); }, body(skin, 5));
    p.shape([&] { p.roundRect(200, 470, 60, 120, 20); }, body(skin, 5));
    p.shape([&] { p.roundRect(88, 400, 194, 110, 26); }, body(shorts, 5));
    p.fillFlat([&] { cairo_rectangle(cr, 182, 410, 6, 96); }, trim.withAlpha(0.9));
    // Torso.
    auto torso = [&] {
        cairo_move_to(cr, 60, 250);
        cairo_curve_to(cr, 60, 200, 110, 190, 185, 190);
        cairo_curve_to(cr, 260, 190, 310, 200, 310, 250);
        cairo_line_to(cr, 290, 430);
        cairo_line_to(cr, 80, 430);
        cairo_close_path(cr);
    };
    p.shape(torso, {.fill = shirt, .outline = 5, .shade = 0.25});
    p.shape([&] { p.roundRect(128, 180, 114, 30, 14); }, body(trim, 4));
    p.fillFlat([&] { cairo_rectangle(cr, 80, 410, 210, 14); }, trim);
    // The hem band reaches onto the inner edge of the outline, so the torso is inked once more.
    p.stroke(torso, 5, kInk);
    // Arms come round to the button's sides.
    auto arm = [&](Pt a, Pt b, Pt c) {
        auto path = [&] {
            cairo_move_to(cr, a.x, a.y);
            // Both control points are b, which pulls the curve towards b without touching it. The
            // left arm swings out to about x 38, although b is at 20.
            cairo_curve_to(cr, b.x, b.y, b.x, b.y, c.x, c.y);
        };
        p.stroke(path, 46, kInk);
        p.stroke(path, 36, skin);
        auto sleeve = [&] {
            cairo_move_to(cr, a.x, a.y);
            cairo_line_to(cr, a.x + (b.x - a.x) * 0.3, a.y + (b.y - a.y) * 0.3);
        };
        p.stroke(sleeve, 50, kInk);
        p.stroke(sleeve, 40, shirt);
        p.shape([&] { p.circle(c.x, c.y, 26); }, body(skin, 5));
    };
    // The arms mirror each other about x 185, the middle of the torso, so a change to one needs
    // its counterpart (x becomes 370 - x) in the other.
    arm({74, 236}, {20, 330}, {112, 336});
    arm({296, 236}, {350, 330}, {258, 336});
    FaceDef f{.cx = hcx, .cy = hcy, .size = F, .skin = skin, .hair = hair, .pupils = false};
    f.eyes = {eyeL, eyeR};
    f.eyeRadius = 19;
    drawFace(p, f);
}

void pupil(Painter& p, const Row&) {
    // The disc stops half a pixel short of the shorter side, which keeps its smooth edge inside
    // the image.
    double r = std::min(p.w, p.h) / 2 - 0.5;
    p.fillFlat([&] { p.circle(p.w / 2, p.h / 2, r); }, kInk);
    p.fillFlat([&] { p.circle(p.w / 2 - r * 0.35, p.h / 2 - r * 0.38, r * 0.36); }, kWhite);
}

}  // namespace

// Manifest rows refer to these strings, so renaming one breaks the rows that use it.
std::vector<RecipeEntry> crowdRecipes() {
    return {{"crowd", crowdMember}, {"titleguy", titleGuy}, {"pupil", pupil}};
}

}  // namespace artgen
