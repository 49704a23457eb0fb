/*
 * Builds the list of pictures for the panel's screens: each recipe holds a name, a size in pixels
 * and a Draw closure that paints the picture on a Canvas it is handed. Small factories turn
 * colours, directions and size shares into such closures, while gear(), loudspeaker() and the
 * icon_ functions give only shapes for them to fill. Nothing is painted while the list is made, so
 * the closures keep copies of their parameters for later. Within a closure the fills run from back
 * to front, because each one is composited over the last. Sizes given as shares of the canvas
 * scale with it; literal coordinates fit just the size that build() registers beside them.
 */
#include "panelui/gui/screens/artwork/tools/artwork_recipes.h"

#include <cmath>
#include <cstdio>

namespace artwork {
namespace {

// Every caption goes through text() with this one face. It is an absolute path, so the machine
// that draws the pictures needs the font installed exactly there.
const char* const kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// These colours are set by calls to rgb() during static initialisation, and build() and the
// closures read them. all_recipes() must therefore not be called from another file's static
// initialiser, where they could still be zero.
const Rgba kWhite = rgb(0xFFFFFF);
const Rgba kDark = rgb(0x292929);
const Rgba kGreen = rgb(0x21CB7F);
const Rgba kAccent = rgb(0x2FDA64);
const Rgba kGrey = rgb(0x4F4F4F);
const Rgba kRingGrey = rgb(0x808080);
const Rgba kNearBlack = rgb(0x141414);

using Draw = std::function<void(Canvas&)>;

// A failed caption ends the whole process with status 1 instead of leaving a picture without its
// text, so callers need no result to check. Because std::exit does not unwind the stack,
// destructors of local objects further up are not run.
void text(Canvas& c, const std::string& s, float cx, float cy, int px, Rgba colour) {
    if (!draw_text(c, s, cx, cy, px, colour, kBoldFont)) {
        std::fprintf(stderr, "artwork: cannot draw text with %s\n", kBoldFont);
        std::exit(1);
    }
}

// The radius stops half a pixel short of the shorter side, which leaves room for the antialiased
// edge inside the canvas. At 100 by 100 the disc is centred at (50, 50) with radius 49.5, so it
// spans 0.5 to 99.5.
Sdf full_disc(const Canvas& c) {
    float r = std::min(c.width(), c.height()) / 2.0f;
    return circle(c.width() / 2.0f, c.height() / 2.0f, r - 0.5f);
}

// Keeps the same half-pixel inset as full_disc() on all four sides, so the edge is softened and
// not cut off by the canvas border.
Sdf full_tile(const Canvas& c, float radius) {
    return rounded_box(0.5f, 0.5f, c.width() - 0.5f, c.height() - 0.5f, radius);
}

// A disc filling the picture with a symbol drawn over it.
Draw disc_with(Rgba disc, std::function<void(Canvas&, float s)> symbol) {
    // The closure runs after this function has returned, hence the capture by copy. The symbol
    // receives just the width as s and uses s / 2 for both axes, so these pictures have to be
    // square for symbol and disc to share a centre.
    return [=](Canvas& c) {
        c.fill(full_disc(c), disc);
        symbol(c, static_cast<float>(c.width()));
    };
}

Draw disc_chevron(Rgba disc, char dir) {
    return disc_with(disc, [=](Canvas& c, float s) {
        float hw = s * (dir == 'l' || dir == 'r' ? 0.17f : 0.25f);
        float hh = s * (dir == 'l' || dir == 'r' ? 0.25f : 0.17f);
        // Moves a sideways chevron 3% of the width towards its tip, 2.85 pixels at 95; one
        // pointing up or down stays centred.
        float ox = dir == 'l' ? -s * 0.03f : dir == 'r' ? s * 0.03f : 0;
        c.fill(chevron(s / 2 - hw + ox, s / 2 - hh, s / 2 + hw + ox, s / 2 + hh, dir, s * 0.085f),
               kWhite);
    });
}

// Plus and minus share the horizontal bar, so the two buttons line up when placed side by side.
// The round caps add half the stroke beyond each end: at 100 pixels the bar runs from 25 to 75 and
// its ink from 20.5 to 79.5.
Draw disc_plus(Rgba disc, bool plus) {
    return disc_with(disc, [=](Canvas& c, float s) {
        float a = s * 0.25f, w = s * 0.09f, m = s / 2;
        Sdf bar = segment(m - a, m, m + a, m, w);
        c.fill(plus ? unite(bar, segment(m, m - a, m, m + a, w)) : bar, kWhite);
    });
}

// The text height is a share of the disc width, cut down to whole pixels by the cast. A 138-pixel
// badge gets 62-pixel text at 0.45, and the two-digit badges in build() pass 0.38 for 52 pixels,
// as two digits take more width.
Draw disc_text(Rgba disc, const std::string& s_text, Rgba ink, float size) {
    return disc_with(disc, [=](Canvas& c, float s) {
        text(c, s_text, s / 2, s / 2, static_cast<int>(s * size), ink);
    });
}

Draw disc_reset(Rgba disc, Rgba ink) {
    return disc_with(disc, [=](Canvas& c, float s) {
        // Angles grow clockwise from the right, so 270 is the top. Going from -50 to 230 covers
        // 280 degrees and leaves an 80-degree gap centred on the top, with the arrow head at its
        // left side.
        c.fill(circular_arrow(s / 2, s / 2, s * 0.26f, -50, 230, s * 0.08f, s * 0.1f), ink);
    });
}

// The tip lies a full a from the centre and the base 0.7 a on the other side. At 120 pixels a is
// 24, so the left triangle runs from x = 36 to 76.8. Any dir other than 'l' points right.
Draw disc_triangle(Rgba disc, char dir) {
    return disc_with(disc, [=](Canvas& c, float s) {
        float m = s / 2, a = s * 0.2f;
        if (dir == 'l')
            c.fill(polygon({m - a, m, m + a * 0.7f, m - a, m + a * 0.7f, m + a}), kWhite);
        else
            c.fill(polygon({m + a, m, m - a * 0.7f, m - a, m - a * 0.7f, m + a}), kWhite);
    });
}

Draw bare_chevron(Rgba ink, char dir, float width_share) {
    return [=](Canvas& c) {
        // The stroke follows the shorter side while the margins follow their own axes, so a tall
        // canvas gives a tall chevron without a heavier line. At 35 by 50 with a share of 0.2 the
        // stroke is 7 and the margins are 4.2 and 6.
        float w = std::min(c.width(), c.height()) * width_share;
        float mx = c.width() * 0.12f, my = c.height() * 0.12f;
        c.fill(chevron(mx, my, c.width() - mx, c.height() - my, dir, w), ink);
    };
}

Draw ring(Rgba ink, float width_share) {
    return [=](Canvas& c) {
        float s = static_cast<float>(c.width());
        float w = s * width_share;
        // Taking off half the stroke keeps the outer edge at 0.42 of the width for any
        // width_share, since the band lies half on each side of the circle. The two radio pictures
        // at 80 pixels have radii 30.4 and 28 with strokes 6.4 and 11.2, and both end at 33.6, so
        // the ring does not change size when switched.
        c.fill(outline(circle(s / 2, s / 2, s * 0.42f - w / 2), w), ink);
    };
}

// Joins a disc with boxes spaced evenly around it, each turned by its own angle so that its length
// lies along the radius. The angle is in degrees for turned_box() and in radians for cos and sin.
Sdf gear(float cx, float cy, float r_body, float r_teeth, int teeth, float tooth_w) {
    std::vector<Sdf> parts{circle(cx, cy, r_body)};
    for (int i = 0; i < teeth; ++i) {
        float deg = 360.0f * i / teeth;
        float rad = deg * 3.14159265f / 180;
        float rm = (r_body + r_teeth) / 2;
        // The extra 4 pixels sink each tooth 2 pixels into the body and push it 2 past r_teeth, so
        // no seam shows where the flat tooth meets the round disc. With radii 32 and 46 a tooth
        // spans 30 to 48; its inner corners, 8 to the side, lie about 31 from the centre and so
        // inside the body.
        parts.push_back(turned_box(cx + rm * std::cos(rad), cy + rm * std::sin(rad),
                                   r_teeth - r_body + 4, tooth_w, deg));
    }
    return unite(parts);
}

// --- Home menu icons: a white outline when released, a green gradient fill when pressed ---

struct Icon {
    Sdf body;     // closed shape: outlined when released, filled when pressed (may be empty)
    // May be empty too, as in icon_gear(). Code that uses an Icon has to test both members first,
    // because calling an empty std::function throws.
    Sdf details;  // lines drawn over it
};

// The literals here and in the icon_ functions assume a 120 by 120 canvas. make is run at each
// drawing, so the icon's shapes exist only while the picture is painted.
Draw home_icon(std::function<Icon()> make, bool pressed) {
    return [=](Canvas& c) {
        Icon icon = make();
        const float w = 6;
        Paint green = vertical_gradient(rgb(0x9BF5C1), rgb(0x0B7A44), 12, 108);
        if (!pressed) {
            if (icon.body) c.fill(outline(icon.body, w), kWhite);
            if (icon.details) c.fill(icon.details, kWhite);
        } else if (icon.body) {
            // The body must come first: painted after the details, it would cover the white lines
            // lying inside it.
            c.fill(icon.body, green);
            if (icon.details) c.fill(icon.details, kWhite);
        } else if (icon.details) {
            // With no body to fill, the lines themselves take the gradient. Both tray icons come
            // this way, and without it they would stay blank when pressed.
            c.fill(icon.details, green);
        }
    };
}

// The tray is an open line with no inside to fill, so it goes into details and the body stays
// empty. Both arrows lie on x = 60, and down just decides which end gets the head.
Icon icon_tray(bool down) {
    Sdf tray = polyline({16, 64, 16, 100, 104, 100, 104, 64}, 7);
    Sdf arr = down ? arrow(60, 14, 60, 78, 7, 18) : arrow(60, 80, 60, 16, 7, 18);
    return {nullptr, unite(tray, arr)};
}

// Angles 0 to 180 run clockwise from the right, so the arc is the lower half of its circle. Its
// lowest point is 52 + 30 = 82, where the stem starts; moving the arc means moving the stem with
// it.
Icon icon_microphone() {
    return {rounded_box(42, 10, 78, 72, 18),
            unite({arc(60, 52, 30, 0, 180, 6), segment(60, 82, 60, 104, 6),
                   segment(42, 106, 78, 106, 6)})};
}

// Only the frame is body, so the strip and the triangle stay white in both states, over the green
// when pressed.
Icon icon_views() {
    Sdf frame = rounded_box(12, 22, 108, 98, 10);
    Sdf strip = segment(14, 40, 106, 40, 5);
    Sdf play = polygon({50, 54, 50, 86, 76, 70});
    return {frame, unite(strip, play)};
}

Icon icon_effect() {
    return {unite(circle(36, 38, 20), rounded_box(64, 64, 102, 102, 4)),
            unite(arrow(62, 22, 94, 52, 5, 12), arrow(58, 98, 26, 68, 5, 12))};
}

Icon icon_camera() {
    // The triangle's tip at x = 84 stands 2 pixels off the box, which ends at 82. Filled, the two
    // parts stay separate; outlined, the 6-pixel strokes run together across the gap.
    return {unite(rounded_box(10, 34, 82, 90, 10), polygon({84, 62, 110, 40, 110, 84})),
            circle(34, 50, 6)};
}

Icon icon_pip() {
    return {rounded_box(10, 18, 110, 102, 14), rounded_box(58, 56, 96, 88, 4)};
}

Icon icon_person() {
    // The ellipse reaches from y = 74 to 126, and the box cuts it at 92 to give the shoulders a
    // flat base inside the frame. The box is as wide as the canvas, so it trims nothing at the
    // sides.
    Sdf bust = unite(circle(60, 46, 16),
                     intersect(ellipse(60, 100, 30, 26), rounded_box(0, 0, 120, 92, 0)));
    return {rounded_box(10, 10, 110, 110, 18), bust};
}

// The hole is cut from the shape itself, so the released outline follows the rim and the hole
// alike, and the pressed fill leaves the middle open.
Icon icon_gear() {
    return {subtract(gear(60, 60, 32, 46, 8, 16), circle(60, 60, 14)), nullptr};
}

// --- Transition effects: an icon in a rounded frame on a dark or white tile ---

Draw effect_tile(int number, bool light) {
    // number is the index into the effects array in build(), so the cases below and the names
    // there have to stay in the same order. Case 0 and any number without a case show just the
    // tile and its frame. Coordinates are for 120 by 120.
    return [=](Canvas& c) {
        Rgba tile = light ? kWhite : kDark;
        Rgba ink = light ? kGreen : kWhite;
        c.fill(full_tile(c, 20), tile);
        c.fill(outline(rounded_box(18, 24, 102, 96, 8), 5), ink);
        const float w = 5, h = 10;
        // Gives four diagonal arrows between the centre and the frame's corners, pointing outwards
        // or inwards. Line and head are a little smaller than in the single arrows, 4 and 8
        // against 5 and 10.
        auto corner_arrows = [&](bool out) {
            std::vector<Sdf> parts;
            const float cx = 60, cy = 60;
            const float pts[4][2] = {{30, 34}, {90, 34}, {30, 86}, {90, 86}};
            for (auto& p : pts) {
                // The inner end lies 45% of the way from the centre to the corner point, which
                // leaves the middle free for the symbol. For (30, 34) it is (46.5, 48.3).
                float ix = cx + (p[0] - cx) * 0.45f, iy = cy + (p[1] - cy) * 0.45f;
                parts.push_back(out ? arrow(ix, iy, p[0], p[1], w - 1, h - 2)
                                    : arrow(p[0], p[1], ix, iy, w - 1, h - 2));
            }
            return unite(parts);
        };
        // Returns a half-plane with a wavy border, negative on the side already wiped. The value
        // is measured along one axis and is not a true distance, but the wave's slope is at most 5
        // * 0.08 = 0.4, so near the border it is close enough for an even antialiased edge.
        auto wave_fill = [&](char dir) {
            // The part of the frame behind the moving edge, the edge curved.
            return [=](float x, float y) {
                // The wave runs along the border: over y for sideways wipes, over x for upright
                // ones. For 'r' the border is at about x = 57 at y = 20 and about 47 at y = 60. It
                // never passes 57, so the arrow of case 3, starting at 64, stays clear of it.
                float bend = 5 * std::sin((dir == 'r' || dir == 'l' ? y : x) * 0.08f);
                switch (dir) {
                    case 'r':
                        return x - (52 + bend);
                    case 'l':
                        return (68 + bend) - x;
                    case 'd':
                        return y - (52 + bend);
                    default:
                        return (68 + bend) - y;
                }
            };
        };
        // Limits the wiped area to the frame, since wave_fill() has no bounds of its own. The
        // frame's stroke ends at x = 20.5 and this box begins at 20, so they overlap by half a
        // pixel and no gap shows between them.
        Sdf inner = rounded_box(20, 26, 100, 94, 6);
        switch (number) {
            case 0:
                break;
            case 1:
                c.fill(outline(rounded_box(30, 34, 70, 74, 6), w), ink);
                c.fill(rounded_box(50, 48, 90, 86, 6), ink);
                break;
            case 2:
                c.fill(unite(outline(rounded_box(50, 51, 70, 69, 2), w), corner_arrows(true)), ink);
                break;
            case 6:
                c.fill(unite({segment(48, 60, 72, 60, w), segment(60, 48, 60, 72, w),
                              corner_arrows(true)}),
                       ink);
                break;
            case 11:
                c.fill(unite({segment(50, 60, 70, 60, w), segment(60, 50, 60, 70, w),
                              corner_arrows(false)}),
                       ink);
                break;
            case 13:
                c.fill(unite(outline(rounded_box(52, 53, 68, 67, 2), w), corner_arrows(false)),
                       ink);
                break;
            case 14:
                c.fill(unite(circle(60, 60, 9), corner_arrows(true)), ink);
                break;
            case 3:
                c.fill(intersect(inner, wave_fill('r')), ink);
                c.fill(arrow(64, 60, 92, 60, w, h), ink);
                break;
            case 7:
                c.fill(intersect(inner, wave_fill('l')), ink);
                c.fill(arrow(56, 60, 28, 60, w, h), ink);
                break;
            case 4:
                c.fill(intersect(inner, wave_fill('d')), ink);
                c.fill(arrow(60, 62, 60, 88, w, h), ink);
                break;
            case 8:
                c.fill(intersect(inner, wave_fill('u')), ink);
                c.fill(arrow(60, 58, 60, 32, w, h), ink);
                break;
            case 5:
                c.fill(circle(38, 44, 12), ink);
                c.fill(arrow(52, 58, 88, 84, w, h), ink);
                break;
            case 9:
                c.fill(unite({segment(60, 30, 60, 90, w), arrow(52, 60, 28, 60, w, h),
                              arrow(68, 60, 92, 60, w, h)}),
                       ink);
                break;
            case 10:
                c.fill(unite({segment(26, 60, 94, 60, w), arrow(60, 52, 60, 32, w, h),
                              arrow(60, 68, 60, 88, w, h)}),
                       ink);
                break;
            case 12:
                // Bars 12 pixels wide with 8 between them end at x = 78, which leaves the strip
                // from 82 to 96 for the two arrows.
                c.fill(unite({rounded_box(26, 32, 38, 88, 2), rounded_box(46, 32, 58, 88, 2),
                              rounded_box(66, 32, 78, 88, 2)}),
                       ink);
                c.fill(unite(arrow(82, 46, 96, 46, w - 1, 7), arrow(82, 74, 96, 74, w - 1, 7)),
                       ink);
                break;
            default:
                break;
        }
    };
}

// --- View slots: a card with a header row of three cells and the slot's digit ---

Draw view_tile(int digit, int look) {  // look: 0 dark, 1 light, 2 green
    return [=](Canvas& c) {
        Rgba tile = look == 0 ? kDark : look == 1 ? kWhite : kGreen;
        Rgba ink = look == 1 ? kGreen : kWhite;
        c.fill(full_tile(c, 20), tile);
        const float w = 5;
        // The lines at x = 47 and 73 split the header into cells 27, 26 and 27 pixels wide. They
        // start and end within the frame's stroke, so they meet it without gaps.
        c.fill(unite({outline(rounded_box(20, 16, 100, 104, 10), w), segment(22, 38, 98, 38, w),
                      segment(47, 18, 47, 38, w), segment(73, 18, 73, 38, w)}),
               ink);
        // The height 71 is midway between the header line at 38 and the bottom edge at 104, so the
        // digit sits in the middle of the card's body.
        text(c, std::to_string(digit), 60, 71, 46, ink);
    };
}

// --- Picture-in-picture layouts ---

Draw pip_tile(const std::string& layout, bool light) {
    // layout must be one of the seven names tested below. With any other, win stays an empty
    // function, which throws when it is called.
    return [=](Canvas& c) {
        Rgba tile = light ? kWhite : kDark;
        Rgba ink = light ? kGreen : kWhite;
        c.fill(full_tile(c, 20), tile);
        const float x0 = 16, y0 = 30, x1 = 104, y1 = 90;
        c.fill(outline(rounded_box(x0, y0, x1, y1, 6), 5), ink);
        // Small windows are 32 by 20 and keep 9 pixels from the frame's edge. In "top_left" that
        // gives x from 25 to 57 and y from 39 to 59, in "bottom_right" 63 to 95 and 61 to 81.
        // "center" uses 60 directly because that is the frame's midpoint on both axes.
        const float ww = 32, wh = 20, m = 9;
        Sdf win;
        if (layout == "top_left") win = rounded_box(x0 + m, y0 + m, x0 + m + ww, y0 + m + wh, 3);
        if (layout == "top_right") win = rounded_box(x1 - m - ww, y0 + m, x1 - m, y0 + m + wh, 3);
        if (layout == "bottom_left") win = rounded_box(x0 + m, y1 - m - wh, x0 + m + ww, y1 - m, 3);
        if (layout == "bottom_right")
            win = rounded_box(x1 - m - ww, y1 - m - wh, x1 - m, y1 - m, 3);
        if (layout == "center")
            win = rounded_box(60 - ww / 2, 60 - wh / 2, 60 + ww / 2, 60 + wh / 2, 3);
        if (layout == "fullscreen") win = rounded_box(x0 + m, y0 + m, x1 - m, y1 - m, 3);
        if (layout == "side_by_side")
            win = unite(rounded_box(x0 + m, 46, 58, 74, 3), rounded_box(62, 46, x1 - m, 74, 3));
        c.fill(win, ink);
    };
}

// --- Other pictures ---

Sdf loudspeaker(float x, float y, float s) {
    // Box and cone in a unit of s, top-left at (x, y); two convex parts, as the outline is not.
    Sdf box = rounded_box(x, y + 0.32f * s, x + 0.28f * s, y + 0.68f * s, 0);
    // The cone's narrow side has the height and position of the box's right edge, 0.32 to 0.68 of
    // s, so the two parts join. A change to one set of these shares has to be made in the other.
    Sdf cone = polygon({x + 0.28f * s, y + 0.32f * s, x + 0.6f * s, y, x + 0.6f * s, y + s,
                        x + 0.28f * s, y + 0.68f * s});
    return unite(box, cone);
}

// Sizes follow the canvas height and the left margin follows its width. At 66 by 60 the speaker is
// 42 high and starts at x = 6.6; the shift by half the stroke below puts the outer side of its
// line, not the middle, on that margin.
Draw speaker_outline(Rgba ink, float stroke) {
    return [=](Canvas& c) {
        float h = c.height() * 0.7f;
        float x = c.width() * 0.1f, y = (c.height() - h) / 2;
        c.fill(outline(loudspeaker(x + stroke / 2, y, h), stroke), ink);
        float cx = x + 0.6f * h, cy = c.height() / 2.0f;
        // From -45 to 45 degrees the arc is the quarter facing right, a sound wave in front of the
        // cone.
        c.fill(arc(cx, cy, h * 0.45f, -45, 45, stroke), ink);
    };
}

// The ring and gradient are placed for a 100 by 100 canvas. The symbol gets no size, so it has to
// use coordinates for that canvas as well, and it is painted last to lie on top of the disc.
Draw advanced_disc(std::function<void(Canvas&)> symbol) {
    return [=](Canvas& c) {
        c.fill(full_disc(c), vertical_gradient(rgb(0x7A7A7A), rgb(0x3C3C3C), 0, 100));
        c.fill(outline(circle(50, 50, 45), 3), kWhite);
        symbol(c);
    };
}

Draw power_disc(bool symbol, bool on) {
    return [=](Canvas& c) {
        c.fill(full_disc(c), rgb(0x1E2126));
        c.fill(outline(circle(50, 50, 44), 5), on ? rgb(0x32FF00) : kWhite);
        // The arc covers 290 degrees and leaves a gap of 70 centred on the top, through which the
        // upright bar passes. Without symbol only the disc and its ring remain, as the two band
        // pictures use it.
        if (symbol) c.fill(unite(arc(50, 52, 20, -55, 235, 6), segment(50, 24, 50, 50, 6)), kWhite);
    };
}

// The face fits any canvas, but the symbol is given no size, so each caller draws with coordinates
// for the size it registers.
Draw rounded_button(Rgba face, std::function<void(Canvas&)> symbol) {
    return [=](Canvas& c) {
        c.fill(full_tile(c, 24), face);
        symbol(c);
    };
}

std::vector<Recipe> build() {
    std::vector<Recipe> r;
    // Just stores the closure; no pixel is painted here. The list keeps the order of these calls.
    auto add = [&](const std::string& name, int w, int h, Draw d) { r.push_back({name, w, h, d}); };

    // Shared pictures.
    add("img_back", 95, 95, disc_chevron(kDark, 'l'));
    add("img_settings_gear", 95, 95, [](Canvas& c) {
        c.fill(outline(gear(47.5f, 47.5f, 27, 40, 8, 14), 5), kWhite);
        c.fill(outline(circle(47.5f, 47.5f, 11), 5), kWhite);
    });
    add("img_radio_off", 80, 80, ring(kRingGrey, 0.08f));
    add("img_radio_on", 80, 80, ring(kAccent, 0.14f));
    add("img_chevron_white", 47, 47, bare_chevron(kWhite, 'r', 0.14f));
    add("img_chevron_green", 47, 47, bare_chevron(kAccent, 'r', 0.14f));
    add("img_arrow_left_small", 35, 50, bare_chevron(kWhite, 'l', 0.2f));
    add("img_arrow_right_small", 35, 50, bare_chevron(kWhite, 'r', 0.2f));
    add("img_reset_light_100", 100, 100, disc_reset(kWhite, kGreen));
    add("img_reset_dark_100", 100, 100, disc_reset(kDark, kWhite));
    add("img_reset_light_120", 120, 120, disc_reset(kWhite, kGreen));
    add("img_reset_dark_120", 120, 120, disc_reset(kDark, kWhite));
    add("img_auto_light_120", 120, 120, disc_text(kWhite, "A", kGreen, 0.45f));
    add("img_plus_green_100", 100, 100, disc_plus(kGreen, true));
    add("img_plus_grey_100", 100, 100, disc_plus(kGrey, true));
    add("img_minus_green_100", 100, 100, disc_plus(kGreen, false));
    add("img_minus_grey_100", 100, 100, disc_plus(kGrey, false));
    add("img_plus_green_120", 120, 120, disc_plus(kGreen, true));
    add("img_minus_grey_120", 120, 120, disc_plus(kGrey, false));
    add("img_badge_1", 138, 138, disc_text(kGreen, "1", kWhite, 0.45f));
    add("img_dot_small", 12, 12, [](Canvas& c) { c.fill(circle(6, 6, 5), kWhite); });

    // Home menu.
    struct HomeIcon {
        const char* name;
        std::function<Icon()> make;
    };
    // The first two entries are wrapped in lambdas because icon_tray() takes an argument, whereas
    // make takes none. The array ends with build(), which is harmless as home_icon() copies each
    // make into its closure.
    const HomeIcon home[] = {
        {"input", [] { return icon_tray(true); }},
        {"output", [] { return icon_tray(false); }},
        {"audio", icon_microphone},
        {"views", icon_views},
        {"effect", icon_effect},
        {"ptz", icon_camera},
        {"pip", icon_pip},
        {"key", icon_person},
        {"settings", icon_gear},
    };
    for (const HomeIcon& h : home) {
        add(std::string("img_home_") + h.name + "_rel", 120, 120, home_icon(h.make, false));
        add(std::string("img_home_") + h.name + "_pr", 120, 120, home_icon(h.make, true));
    }

    // Output.
    add("img_output_globe", 64, 64, [](Canvas& c) {
        // The upper and lower lines are shorter than the middle one because the globe narrows
        // there. At 12 pixels from the centre a circle of radius 27 reaches from about 7.8 to
        // 56.2, and the lines with their caps stay inside at 8.5 to 55.5.
        c.fill(unite({outline(circle(32, 32, 27), 4), outline(ellipse(32, 32, 12, 27), 4),
                      segment(6, 32, 58, 32, 4), segment(10, 20, 54, 20, 3),
                      segment(10, 44, 54, 44, 3)}),
               kWhite);
    });
    for (bool green : {false, true}) {
        Rgba ink = green ? kGreen : kWhite;
        // ink is captured by copy because it belongs to one pass of the loop and is gone by the
        // time the picture is drawn.
        add(green ? "img_output_usb_green" : "img_output_usb_white", 200, 100, [ink](Canvas& c) {
            c.fill(rounded_box(20, 24, 140, 76, 12), ink);
            c.fill(outline(rounded_box(140, 32, 184, 68, 3), 5), ink);
            c.fill(unite(rounded_box(156, 42, 164, 50, 1), rounded_box(168, 42, 176, 50, 1)), ink);
        });
    }
    add("img_output_record_red", 136, 136, [](Canvas& c) {
        c.fill(full_disc(c), kWhite);
        c.fill(circle(68, 68, 56), rgb(0xE0302A));
    });
    add("img_output_record_grey", 136, 136, [](Canvas& c) {
        c.fill(full_disc(c), kWhite);
        c.fill(circle(68, 68, 56), rgb(0x808080));
    });
    add("img_output_record_stop", 136, 136, [](Canvas& c) {
        c.fill(full_disc(c), kWhite);
        c.fill(rounded_box(42, 42, 94, 94, 10), rgb(0xE0302A));
    });

    // Record configuration.
    add("img_record_config_check_on", 88, 88, [](Canvas& c) {
        c.fill(full_tile(c, 14), kGreen);
        c.fill(polyline({22, 46, 38, 62, 66, 28}, 9), kWhite);
    });
    add("img_record_config_check_free", 88, 88, [](Canvas& c) {
        c.fill(full_tile(c, 14), rgb(0xBDF2D5));
        // A box inset by 3 with a 5-pixel stroke reaches from 0.5 to 87.5, the same extent as
        // full_tile(), so the rim lies on the tile's edge. The "off" picture uses the same
        // numbers.
        c.fill(outline(rounded_box(3, 3, 85, 85, 12), 5), kGreen);
    });
    add("img_record_config_check_off", 88, 88, [](Canvas& c) {
        c.fill(full_tile(c, 14), rgb(0x3A3A3A));
        c.fill(outline(rounded_box(3, 3, 85, 85, 12), 5), kRingGrey);
    });

    // Settings.
    add("img_setting_alert", 83, 83, [](Canvas& c) {
        Rgba red = rgb(0xFF2020);
        c.fill(outline(circle(41.5f, 41.5f, 36), 6), red);
        c.fill(unite(segment(41.5f, 20, 41.5f, 50, 8), circle(41.5f, 62, 5)), red);
    });
    add("img_setting_cloud", 90, 70, [](Canvas& c) {
        // The parts are united before the outline is taken, so edges hidden inside a neighbouring
        // part leave no line. Outlining each part by itself would show the circles crossing.
        Sdf cloud = unite({circle(32, 38, 16), circle(54, 30, 20), circle(70, 44, 12),
                           rounded_box(18, 40, 80, 58, 9)});
        c.fill(outline(cloud, 4), kWhite);
    });
    add("img_setting_refresh", 168, 168, [](Canvas& c) {
        c.fill(full_disc(c), kGreen);
        // Two arcs of 130 degrees, half a turn apart, leave a 50-degree gap between each head and
        // the next tail.
        c.fill(unite(circular_arrow(84, 84, 46, 200, 330, 11, 16),
                     circular_arrow(84, 84, 46, 20, 150, 11, 16)),
               kWhite);
    });
    for (int size : {58, 66, 42}) {
        // The width identifies the variant and fixes the height: 58 by 71, 66 by 90 or 42 by 56.
        int w = size, h = size == 58 ? 71 : size == 66 ? 90 : 56;
        for (const char* dir : {"left", "right"}) {
            // The 42-pixel size is made for the right only, so the loops give ten pictures and not
            // twelve.
            if (size == 42 && dir[0] == 'l') continue;
            for (bool green : {false, true}) {
                std::string name = std::string("img_setting_chevron_") + dir +
                                   (green ? "_green_" : "_white_") + std::to_string(size);
                add(name, w, h, bare_chevron(green ? kAccent : kWhite, dir[0], 0.16f));
            }
        }
    }

    // Audio.
    add("img_audio_speaker", 66, 60, speaker_outline(rgb(0x333333), 5));
    add("img_audio_advanced_chevron", 47, 47, bare_chevron(kWhite, 'r', 0.2f));
    add("img_audio_advanced_eq", 100, 100, advanced_disc([](Canvas& c) {
            c.fill(unite({rounded_box(30, 40, 38, 72, 3), rounded_box(46, 28, 54, 72, 3),
                          rounded_box(62, 48, 70, 72, 3)}),
                   kWhite);
        }));
    add("img_audio_advanced_echo", 100, 100, advanced_disc([](Canvas& c) {
            std::vector<Sdf> waves;
            // Angles 180 to 360 are the upper half of a circle, so each arc is a hump. The humps
            // are 16 apart but 14 plus the 3.5 stroke wide, so neighbours touch and every row
            // reads as one wave.
            for (int row = 0; row < 3; ++row)
                for (int i = 0; i < 3; ++i)
                    waves.push_back(arc(34 + i * 16, 40 + row * 12, 7, 180, 360, 3.5f));
            c.fill(unite(waves), kWhite);
        }));
    add("img_audio_advanced_voice", 100, 100, advanced_disc([](Canvas& c) {
            c.fill(unite({ellipse(46, 64, 8, 6), segment(53, 64, 53, 32, 4),
                          segment(53, 33, 62, 40, 4)}),
                   kWhite);
            c.fill(unite({arc(50, 50, 26, 140, 220, 3.5f), arc(50, 50, 26, -40, 40, 3.5f)}),
                   kWhite);
        }));
    add("img_audio_advanced_reverb", 100, 100, advanced_disc([](Canvas& c) {
            std::vector<Sdf> parts{circle(50, 50, 5)};
            // Each radius gives a pair of arcs mirrored about the centre, since 140 to 220 lies
            // around the left as -40 to 40 does around the right. Steps of 8 with a 3.5 stroke
            // leave 4.5 pixels between the waves.
            for (float r : {12.0f, 20.0f, 28.0f}) {
                parts.push_back(arc(50, 50, r, -40, 40, 3.5f));
                parts.push_back(arc(50, 50, r, 140, 220, 3.5f));
            }
            c.fill(unite(parts), kWhite);
        }));
    add("img_audio_advanced_denoise", 100, 100, advanced_disc([](Canvas& c) {
            c.fill(polyline({24, 50, 32, 50, 37, 36, 43, 66, 49, 30,
                             55, 70, 61, 40, 66, 58, 70, 50, 76, 50},
                            3.5f),
                   kWhite);
        }));
    // This is a local variable, unlike the colours at the top, so the three lambdas below have to
    // capture it, and by copy, as they outlive build().
    const Rgba drawing = rgb(0x9A9A9A);
    add("img_audio_advanced_condenser", 100, 100, [drawing](Canvas& c) {
        c.fill(outline(rounded_box(38, 14, 62, 62, 12), 4), drawing);
        c.fill(unite({segment(42, 28, 58, 28, 2), segment(42, 36, 58, 36, 2),
                      segment(42, 44, 58, 44, 2), arc(50, 40, 22, 0, 180, 4),
                      segment(50, 62, 50, 86, 4), segment(36, 88, 64, 88, 4)}),
               drawing);
    });
    add("img_audio_advanced_dynamic", 100, 100, [drawing](Canvas& c) {
        c.fill(circle(38, 30, 16), drawing);
        c.fill(polygon({44, 40, 52, 48, 72, 74, 64, 80}), drawing);
        c.fill(polyline({68, 78, 74, 88, 86, 86, 92, 94}, 3), drawing);
    });
    add("img_audio_advanced_instrument", 100, 100, [drawing](Canvas& c) {
        // A positive angle turns clockwise on screen, as in gear(), so -45 tilts the neck up to
        // the right, towards the head drawn next.
        Sdf body = unite({circle(36, 70, 18), circle(52, 56, 13), turned_box(64, 40, 46, 7, -45)});
        c.fill(body, drawing);
        c.fill(turned_box(84, 18, 14, 10, -45), drawing);
        // The hole is dark paint over the body, not an opening in it as subtract() would make, so
        // it has to be filled after the body.
        c.fill(circle(38, 68, 5), rgb(0x3C3C3C));
    });
    add("img_audio_effect_power_on", 100, 100, power_disc(true, true));
    add("img_audio_effect_power_off", 100, 100, power_disc(true, false));
    add("img_audio_effect_band_on", 100, 100, power_disc(false, true));
    add("img_audio_effect_band_off", 100, 100, power_disc(false, false));
    add("img_audio_effect_toggle_on", 88, 300, [](Canvas& c) {
        c.fill(rounded_box(0.5f, 0.5f, 87.5f, 299.5f, 44), rgb(0x292929));
        // The knob is at y = 76 here and at 224 when off. The two add up to the height of 300, so
        // the positions mirror each other; a change to one calls for the matching change to the
        // other.
        c.fill(circle(44, 76, 36), rgb(0x27E08D));
    });
    add("img_audio_effect_toggle_off", 88, 300, [](Canvas& c) {
        c.fill(rounded_box(0.5f, 0.5f, 87.5f, 299.5f, 44), rgb(0x292929));
        c.fill(circle(44, 224, 36), rgb(0xB7B8BC));
    });
    add("img_audio_effect_plus_green", 80, 80, disc_plus(kGreen, true));
    add("img_audio_effect_plus_grey", 80, 80, disc_plus(kGrey, true));
    add("img_audio_effect_minus_grey", 80, 80, disc_plus(kGrey, false));
    add("img_audio_effect_minus_green", 80, 80, disc_plus(kGreen, false));
    add("img_audio_effect_knob", 70, 70, [](Canvas& c) {
        c.fill(outline(circle(35, 35, 31), 6), kWhite);
        c.fill(circle(35, 35, 18), rgb(0x22B26D));
    });
    add("img_audio_effect_denoise_scale", 1400, 400, [](Canvas& c) {
        c.fill(rounded_box(0.5f, 0.5f, 1399.5f, 399.5f, 30), rgb(0x000000, 0.14f));
        // Column centres, 237 or 238 pixels apart, shared by both rows of ticks and by the numbers
        // under them. cols and numbers are read by the same index, so they need equal lengths, and
        // the last loop's bound of 6 has to match.
        const float cols[] = {97, 335, 572, 810, 1048, 1285};
        const char* numbers[] = {"00", "20", "40", "60", "80", "100"};
        std::vector<Sdf> ticks;
        for (float x : cols) {
            ticks.push_back(rounded_box(x - 2.5f, 75, x + 2.5f, 93, 1));
            ticks.push_back(rounded_box(x - 2.5f, 251, x + 2.5f, 269, 1));
        }
        c.fill(unite(ticks), rgb(0x9A9A9A));
        for (int i = 0; i < 6; ++i)
            text(c, numbers[i], cols[i], 315, 36, kWhite);
    });

    // Transition effects, in effect-number order.
    const char* effects[] = {"plain",      "overlap",          "box_out",       "wipe_right",
                             "wipe_down",  "disc_corner",      "cross_out",     "wipe_left",
                             "wipe_up",    "split_left_right", "split_up_down", "cross_in",
                             "bars_right", "box_in",           "disc_out"};
    // The index picks both the name and the case in effect_tile(): 3 is "wipe_right" and draws the
    // 'r' wave. A new effect needs an entry in the array, a case there and a higher bound here.
    for (int i = 0; i < 15; ++i) {
        add(std::string("img_effect_") + effects[i] + "_dark", 120, 120, effect_tile(i, false));
        add(std::string("img_effect_") + effects[i] + "_light", 120, 120, effect_tile(i, true));
    }

    // View slots (slot 10 shows the digit 0).
    for (int slot = 1; slot <= 10; ++slot) {
        // The position in this array is the look value given to view_tile(), so its order must
        // follow the colour choice there. The name keeps the slot number, so slot 10 gives
        // img_views_10_dark.
        const char* looks[] = {"_dark", "_light", "_green"};
        for (int look = 0; look < 3; ++look)
            add("img_views_" + std::to_string(slot) + looks[look], 120, 120,
                view_tile(slot % 10, look));
    }

    // Picture in picture.
    for (const char* layout : {"top_left", "top_right", "bottom_left", "bottom_right", "center",
                               "fullscreen", "side_by_side"}) {
        // The same string forms the picture's name and selects the window in pip_tile(), so a
        // layout added to this loop needs its own test there.
        add(std::string("img_pip_") + layout + "_dark", 120, 120, pip_tile(layout, false));
        add(std::string("img_pip_") + layout + "_light", 120, 120, pip_tile(layout, true));
    }
    add("img_pip_adjust_back", 84, 84, disc_chevron(kDark, 'l'));
    add("img_pip_adjust_pad", 450, 450, [](Canvas& c) { c.fill(full_disc(c), kNearBlack); });
    // Four characters need a smaller share than the single letters' 0.45: 0.26 of 120 pixels gives
    // a text height of 31, and 0.24 gives 28.
    add("img_pip_adjust_full_dark", 120, 120, disc_text(kDark, "Full", kWhite, 0.26f));
    add("img_pip_adjust_full_light", 120, 120, disc_text(kWhite, "Full", kGreen, 0.26f));
    add("img_pip_adjust_9_16_dark", 120, 120, disc_text(kDark, "9:16", kWhite, 0.24f));
    add("img_pip_adjust_9_16_light", 120, 120, disc_text(kWhite, "9:16", kGreen, 0.24f));
    add("img_pip_adjust_layer_b", 120, 120, disc_text(kWhite, "B", rgb(0x333333), 0.45f));
    for (const char* dir : {"right", "left", "down", "up"}) {
        // Chevrons pointing sideways are 58 by 80 and the others 80 by 58. The shorter side is 58
        // either way, so bare_chevron() gives all of them the same stroke of about 10.4 pixels.
        bool across = dir[0] == 'l' || dir[0] == 'r';
        for (bool green : {false, true})
            add(std::string("img_pip_adjust_chevron_") + dir + (green ? "_green" : "_white"),
                across ? 58 : 80, across ? 80 : 58,
                bare_chevron(green ? kAccent : kWhite, dir[0], 0.18f));
    }

    // Camera control.
    add("img_ptz_auto_dark", 120, 120, disc_text(kDark, "A", kWhite, 0.45f));
    add("img_ptz_left_dark", 120, 120, disc_triangle(kDark, 'l'));
    add("img_ptz_left_green", 120, 120, disc_triangle(kGreen, 'l'));
    add("img_ptz_right_dark", 120, 120, disc_triangle(kDark, 'r'));
    add("img_ptz_right_green", 120, 120, disc_triangle(kGreen, 'r'));
    add("img_ptz_pad", 436, 436, [](Canvas& c) { c.fill(full_disc(c), kNearBlack); });
    for (const char* dir : {"left", "down", "right", "up"}) {
        // Swaps the sides as for the picture-in-picture chevrons, here 50 by 69, so the stroke is
        // 9 pixels in all four directions.
        bool across = dir[0] == 'l' || dir[0] == 'r';
        for (bool green : {false, true})
            add(std::string("img_ptz_chevron_") + dir + (green ? "_green" : "_white"),
                across ? 50 : 69, across ? 69 : 50,
                bare_chevron(green ? kAccent : kWhite, dir[0], 0.18f));
    }
    add("img_ptz_forward", 95, 95, disc_chevron(kDark, 'r'));

    // Media player.
    const Rgba media_grey = rgb(0x4F4F4F);
    add("img_media_loop_one", 140, 88, rounded_button(media_grey, [](Canvas& c) {
            // The arc leaves just 50 degrees open near the top, and its radius of 26 makes room
            // for the 24-pixel digit at the same centre.
            c.fill(circular_arrow(70, 44, 26, -60, 250, 5, 8), kWhite);
            text(c, "1", 70, 44, 24, kWhite);
        }));
    add("img_media_volume", 88, 88, speaker_outline(kWhite, 5));
    add("img_media_prev", 200, 110, rounded_button(media_grey, [](Canvas& c) {
            // The triangles overlap by 2 pixels, from x = 100 to 102, so no gap shows between
            // them. The "next" picture mirrors these coordinates about x = 100, so the bar at 68
            // to 76 becomes 124 to 132; edit the two together.
            c.fill(unite({rounded_box(68, 35, 76, 75, 2), polygon({76, 55, 102, 35, 102, 75}),
                          polygon({100, 55, 126, 35, 126, 75})}),
                   kWhite);
        }));
    add("img_media_next", 200, 110, rounded_button(media_grey, [](Canvas& c) {
            c.fill(unite({polygon({74, 35, 100, 55, 74, 75}), polygon({98, 35, 124, 55, 98, 75}),
                          rounded_box(124, 35, 132, 75, 2)}),
                   kWhite);
        }));
    add("img_media_play", 200, 110, rounded_button(kGreen, [](Canvas& c) {
            c.fill(polygon({86, 30, 86, 80, 124, 55}), kWhite);
        }));
    add("img_media_pause", 200, 110, rounded_button(kGreen, [](Canvas& c) {
            c.fill(unite(rounded_box(80, 32, 94, 78, 3), rounded_box(106, 32, 120, 78, 3)), kWhite);
        }));

    // Speed badges and letters of the icon set.
    for (int n = 2; n <= 17; ++n)
        add("img_badge_" + std::to_string(n), 138, 138,
            disc_text(kGreen, std::to_string(n), kWhite, n < 10 ? 0.45f : 0.38f));
    add("img_icons_letter_a", 100, 100, disc_text(kDark, "A", kWhite, 0.45f));
    add("img_icons_letter_b", 100, 100, disc_text(kWhite, "B", rgb(0x333333), 0.45f));
    return r;
}

}  // namespace

const std::vector<Recipe>& all_recipes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost nothing. The language makes this initialisation run once even if
    // several threads arrive together.
    static const std::vector<Recipe> recipes = build();
    return recipes;
}

}  // namespace artwork
