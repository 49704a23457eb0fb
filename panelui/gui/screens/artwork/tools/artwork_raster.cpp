/*
 * Draws antialiased shapes and text into a floating-point canvas and converts it to BGRA bytes. A
 * shape is a function giving the signed distance in pixels from a point to its edge, negative
 * inside; builders return such functions and combiners nest them. Canvas::fill turns distance into
 * coverage, while draw_text gets coverage from FreeType, and both end in the same blend. Later
 * drawing lies over earlier drawing. Font faces stay cached between calls until release_fonts.
 */
#include "panelui/gui/screens/artwork/tools/artwork_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>

namespace artwork {
namespace {

constexpr float kPi = 3.14159265358979f;

float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

// Projects the point onto the segment and clamps the position to its ends. For (0,0)-(10,0) and
// the point (13,4), t is clamped to 1 and the distance is 5. A segment of no length counts as the
// point a.
float seg_dist(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? clamp01(((px - ax) * dx + (py - ay) * dy) / len2) : 0.0f;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

}  // namespace

Rgba rgb(uint32_t hex, float alpha) {
    return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
            alpha};
}

// Equal end colours make the gradient position irrelevant.
Paint solid(Rgba c) {
    return {c, c, 0, 1};
}

Paint vertical_gradient(Rgba top, Rgba bottom, float y0, float y1) {
    return {top, bottom, y0, y1};
}

Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, Rgba{0, 0, 0, 0}) {}

// Source-over blending with colours not premultiplied by alpha, hence the division by the
// resulting alpha. Half-covered opaque white on an empty pixel gives alpha 0.5 with the colour
// still full white. Coordinates are not checked here, so callers must stay inside the canvas.
void Canvas::blend(int x, int y, Rgba c, float coverage) {
    float sa = c.a * coverage;
    if (sa <= 0) return;
    Rgba& d = px_[y * w_ + x];
    float out_a = sa + d.a * (1 - sa);
    if (out_a <= 0) return;
    float k = d.a * (1 - sa);
    d.r = (c.r * sa + d.r * k) / out_a;
    d.g = (c.g * sa + d.g * k) / out_a;
    d.b = (c.b * sa + d.b * k) / out_a;
    d.a = out_a;
}

void Canvas::fill(const Sdf& shape, const Paint& paint) {
    for (int y = 0; y < h_; ++y) {
        float py = y + 0.5f;
        // Sampled at the pixel centre; equal y0 and y1 take the top colour instead of dividing by
        // zero.
        float t = paint.y1 != paint.y0 ? clamp01((py - paint.y0) / (paint.y1 - paint.y0)) : 0.0f;
        Rgba c{paint.top.r + (paint.bottom.r - paint.top.r) * t,
               paint.top.g + (paint.bottom.g - paint.top.g) * t,
               paint.top.b + (paint.bottom.b - paint.top.b) * t,
               paint.top.a + (paint.bottom.a - paint.top.a) * t};
        for (int x = 0; x < w_; ++x) {
            // The edge is a ramp one pixel wide: distance -0.5 gives full coverage, 0 gives half
            // and 0.5 gives none.
            float cov = clamp01(0.5f - shape(x + 0.5f, py));
            if (cov > 0) blend(x, y, c, cov);
        }
    }
}

void Canvas::blend_mask(const std::vector<float>& mask, int mw, int mh, int x0, int y0,
                        Rgba colour) {
    for (int y = 0; y < mh; ++y) {
        for (int x = 0; x < mw; ++x) {
            int cx = x0 + x, cy = y0 + y;
            // Clips here because blend indexes the pixels directly; text may therefore overhang
            // the canvas.
            if (cx < 0 || cy < 0 || cx >= w_ || cy >= h_) continue;
            blend(cx, cy, colour, mask[y * mw + x]);
        }
    }
}

std::vector<uint8_t> Canvas::to_bgra() const {
    std::vector<uint8_t> out;
    out.reserve(px_.size() * 4);
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); };
    for (const Rgba& p : px_) {
        // Pixels whose alpha rounds to 0 are written as four zero bytes, so leftover colour does
        // not reach the output.
        bool clear = byte(p.a) == 0;
        out.push_back(clear ? 0 : byte(p.b));
        out.push_back(clear ? 0 : byte(p.g));
        out.push_back(clear ? 0 : byte(p.r));
        out.push_back(byte(p.a));
    }
    return out;
}

Sdf circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

// An approximation that is exact on the edge: k is 1 there, and the excess is scaled by the
// smaller radius. With radii 20 and 10, a point 30 to the right of the centre gives 5, not the
// true 10, so outlines of flat ellipses vary in thickness.
Sdf ellipse(float cx, float cy, float rx, float ry) {
    return [=](float x, float y) {
        float k = std::hypot((x - cx) / rx, (y - cy) / ry);
        return (k - 1) * std::min(rx, ry);
    };
}

Sdf rounded_box(float x0, float y0, float x1, float y1, float radius) {
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    // Limited to half the shorter side, which turns an oversized radius into a pill shape.
    radius = std::min(radius, std::min(hx, hy));
    return [=](float x, float y) {
        // Measures from the box shrunk by the radius, then takes the radius off again. For a box
        // 0..10 with radius 2, the point (13,5) gives qx 5 and qy -3, so the distance is 5 - 2 =
        // 3; the centre gives -3 - 2 = -5.
        float qx = std::fabs(x - cx) - hx + radius, qy = std::fabs(y - cy) - hy + radius;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Sdf turned_box(float cx, float cy, float w, float h, float deg) {
    float c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
    Sdf box = rounded_box(-w / 2, -h / 2, w / 2, h / 2, 0);
    return [=](float x, float y) {
        float dx = x - cx, dy = y - cy;
        // Turns the point back instead of the box; with y pointing down, a positive angle turns
        // the box clockwise on screen.
        return box(dx * c + dy * s, -dx * s + dy * c);
    };
}

Sdf segment(float ax, float ay, float bx, float by, float width) {
    return [=](float x, float y) { return seg_dist(x, y, ax, ay, bx, by) - width / 2; };
}

// The nearest segment decides, which makes joins and ends round. The line is not closed, and fewer
// than two points leave the distance huge, so nothing is drawn.
Sdf polyline(const std::vector<float>& xy, float width) {
    return [=](float x, float y) {
        float d = 1e9f;
        for (size_t i = 0; i + 3 < xy.size(); i += 2)
            d = std::min(d, seg_dist(x, y, xy[i], xy[i + 1], xy[i + 2], xy[i + 3]));
        return d - width / 2;
    };
}

// Takes the largest distance over the lines through the edges, so the points must form a convex
// outline. The sign of the shoelace area makes either winding work.
Sdf polygon(const std::vector<float>& xy) {
    size_t n = xy.size() / 2;
    float area = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    float sign = area > 0 ? 1.0f : -1.0f;
    return [=](float x, float y) {
        float d = -1e9f;
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            float ex = xy[2 * j] - xy[2 * i], ey = xy[2 * j + 1] - xy[2 * i + 1];
            float len = std::hypot(ex, ey);
            // A repeated point gives an edge without direction, which is skipped.
            if (len <= 0) continue;
            // Outward normal for the polygon's winding.
            float nx = sign * ey / len, ny = -sign * ex / len;
            d = std::max(d, (x - xy[2 * i]) * nx + (y - xy[2 * i + 1]) * ny);
        }
        return d;
    };
}

// Angles are in degrees, 0 to the right and growing clockwise on screen. Outside the span, the
// distance to the nearer end point gives round caps.
Sdf arc(float cx, float cy, float r, float a0, float a1, float width) {
    float ra0 = a0 * kPi / 180, ra1 = a1 * kPi / 180;
    float e0x = cx + r * std::cos(ra0), e0y = cy + r * std::sin(ra0);
    float e1x = cx + r * std::cos(ra1), e1y = cy + r * std::sin(ra1);
    // Folds the sweep into 0..360, so an arc may cross 0: from 300 to 30 the difference -270
    // becomes 90.
    float span = std::fmod(std::fmod(a1 - a0, 360.0f) + 360.0f, 360.0f);
    // A full turn would otherwise fold to 0 and leave a dot.
    if (a1 - a0 >= 360.0f) span = 360.0f;
    return [=](float x, float y) {
        float ang = std::atan2(y - cy, x - cx) * 180 / kPi;
        float rel = std::fmod(std::fmod(ang - a0, 360.0f) + 360.0f, 360.0f);
        if (rel <= span) return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2;
        return std::min(std::hypot(x - e0x, y - e0y), std::hypot(x - e1x, y - e1y)) - width / 2;
    };
}

Sdf unite(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Sdf unite(std::vector<Sdf> parts) {
    return [=](float x, float y) {
        float d = 1e9f;
        for (const Sdf& p : parts)
            d = std::min(d, p(x, y));
        return d;
    };
}

Sdf subtract(Sdf a, Sdf b) {
    // Negating b swaps its inside and outside, so this is the part of a that lies outside b.
    return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Sdf intersect(Sdf a, Sdf b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

// The band is centred on the edge of a, reaching half the width to each side.
Sdf outline(Sdf a, float width) {
    return [=](float x, float y) { return std::fabs(a(x, y)) - width / 2; };
}

// One stroke runs along the shaft to the tip, out to one barb, back through the tip and to the
// other barb. The ends must differ, since the direction is divided by their distance.
Sdf arrow(float x0, float y0, float x1, float y1, float width, float head) {
    float len = std::hypot(x1 - x0, y1 - y0);
    float ux = (x1 - x0) / len, uy = (y1 - y0) / len;
    float bx = x1 - ux * head, by = y1 - uy * head;
    float px = -uy * head * 0.8f, py = ux * head * 0.8f;
    return polyline({x0, y0, x1, y1, bx + px, by + py, x1, y1, bx - px, by - py}, width);
}

Sdf chevron(float x0, float y0, float x1, float y1, char dir, float width) {
    float m = width / 2;
    // Moves the centre line in by half the stroke, so that the round ends stay within the given
    // box.
    x0 += m, y0 += m, x1 -= m, y1 -= m;
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    switch (dir) {
        case 'l':
            return polyline({x1, y0, x0, cy, x1, y1}, width);
        case 'r':
            return polyline({x0, y0, x1, cy, x0, y1}, width);
        case 'u':
            return polyline({x0, y1, cx, y0, x1, y1}, width);
        default:
            return polyline({x0, y0, cx, y1, x1, y0}, width);
    }
}

Sdf circular_arrow(float cx, float cy, float r, float a0, float a1, float width, float head) {
    float ra = a1 * kPi / 180;
    float ex = cx + r * std::cos(ra), ey = cy + r * std::sin(ra);
    // Tangent in the drawing direction (clockwise on screen) and the outward radial direction.
    float tx = -std::sin(ra), ty = std::cos(ra);
    float nx = std::cos(ra), ny = std::sin(ra);
    // The triangle's base straddles the end of the arc, `head` to each side, and its point lies
    // `head` further along the tangent, beyond a1.
    Sdf tip = polygon({ex + tx * head, ey + ty * head, ex + nx * head, ey + ny * head,
                       ex - nx * head, ey - ny * head});
    return unite(arc(cx, cy, r, a0, a1, width), tip);
}

namespace {

struct FontLib {
    FT_Library lib = nullptr;
    std::map<std::string, FT_Face> faces;
};

FontLib& fonts() {
    static FontLib f;
    return f;
}

// Opens each font file once and hands out the cached face afterwards. A failed open is not
// remembered, so the next call tries again.
FT_Face face_for(const std::string& file) {
    FontLib& f = fonts();
    if (!f.lib && FT_Init_FreeType(&f.lib) != 0) return nullptr;
    auto it = f.faces.find(file);
    if (it != f.faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(f.lib, file.c_str(), 0, &face) != 0) return nullptr;
    f.faces[file] = face;
    return face;
}

}  // namespace

// Centres the text on the box around its visible pixels, not on its advance widths. Each byte is
// taken as one character code. All glyphs are rendered before the first is drawn, so a failure
// leaves the canvas unchanged.
bool draw_text(Canvas& c, const std::string& text, float cx, float cy, int px, Rgba colour,
               const std::string& font_file) {
    FT_Face face = face_for(font_file);
    if (!face || FT_Set_Pixel_Sizes(face, 0, px) != 0) return false;
    struct Glyph {
        int x, y, w, h;
        std::vector<float> cov;
    };
    std::vector<Glyph> glyphs;
    int pen = 0;
    int minx = 1 << 20, miny = 1 << 20, maxx = -(1 << 20), maxy = -(1 << 20);
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) return false;
        FT_GlyphSlot g = face->glyph;
        Glyph gl{pen + g->bitmap_left,
                 -g->bitmap_top,
                 static_cast<int>(g->bitmap.width),
                 static_cast<int>(g->bitmap.rows),
                 {}};
        // Copied out because the next FT_Load_Char reuses the glyph slot; rows are stepped by
        // pitch, which can differ from the width.
        for (int y = 0; y < gl.h; ++y)
            for (int x = 0; x < gl.w; ++x)
                gl.cov.push_back(g->bitmap.buffer[y * g->bitmap.pitch + x] / 255.0f);
        if (gl.w > 0 && gl.h > 0) {
            minx = std::min(minx, gl.x), miny = std::min(miny, gl.y);
            maxx = std::max(maxx, gl.x + gl.w), maxy = std::max(maxy, gl.y + gl.h);
        }
        // The advance is in 1/64 pixel.
        pen += static_cast<int>(g->advance.x >> 6);
        glyphs.push_back(std::move(gl));
    }
    // Empty text or nothing but blanks leaves the bounds at their start values; that counts as
    // success.
    if (maxx < minx) return true;
    int ox = static_cast<int>(std::lround(cx - (minx + maxx) / 2.0f));
    int oy = static_cast<int>(std::lround(cy - (miny + maxy) / 2.0f));
    for (const Glyph& g : glyphs)
        c.blend_mask(g.cov, g.w, g.h, ox + g.x, oy + g.y, colour);
    return true;
}

void release_fonts() {
    FontLib& f = fonts();
    // Faces go before the library that owns them. Clearing the map and the handle lets a later
    // draw_text start afresh.
    for (auto& kv : f.faces)
        FT_Done_Face(kv.second);
    f.faces.clear();
    if (f.lib) FT_Done_FreeType(f.lib);
    f.lib = nullptr;
}

}  // namespace artwork
