/*
 * Flattens the display tree into a JSON array: walk() goes down from the stage's root, carrying
 * opacity and rotation, and adds one record for each visible object that is not a group.
 */
#include "objects_json.h"

#include <cmath>

namespace platform {

namespace {

// Three decimals keep the list readable and stable against rounding noise in the transforms.
double tidy(double v) {
    // -0.0004 rounds to negative zero, which equals 0 and so comes back as plain 0.
    double r = std::round(v * 1000) / 1000;
    return r == 0 ? 0 : r;  // no "-0"
}

const char* kindName(DisplayKind kind) {
    switch (kind) {
    case DisplayKind::Image:
        return "image";
    case DisplayKind::Text:
        return "text";
    case DisplayKind::Rect:
        return "rect";
    case DisplayKind::Circle:
        return "circle";
    case DisplayKind::Group:
        return "group";
    }
    return "";
}

void walk(const DisplayObject& obj, double alpha, double rotation, Json& out) {
    if (obj.isRemoved() || !obj.isVisible || obj.alpha <= 0) return;
    alpha *= obj.alpha;
    rotation += obj.rotation;
    if (obj.kind() == DisplayKind::Group) {
        const auto& g = static_cast<const Group&>(obj);
        for (std::size_t i = 0; i < g.numChildren(); ++i) walk(g.child(i), alpha, rotation, out);
        return;
    }
    Json o = Json::object();
    o.set("kind", kindName(obj.kind()));
    if (obj.kind() == DisplayKind::Image) o.set("image", static_cast<const Image&>(obj).file());
    if (obj.kind() == DisplayKind::Text) o.set("text", static_cast<const Text&>(obj).text());
    Bounds b = obj.contentBounds();
    o.set("x", tidy((b.xMin + b.xMax) / 2));
    o.set("y", tidy((b.yMin + b.yMax) / 2));
    o.set("w", tidy(b.width()));
    o.set("h", tidy(b.height()));
    o.set("rotation", tidy(rotation));
    o.set("alpha", tidy(alpha));
    out.push(std::move(o));
}

}  // namespace

Json visibleObjects(Stage& stage) {
    Json out = Json::array();
    walk(stage.root(), 1, 0, out);
    return out;
}

}  // namespace platform
