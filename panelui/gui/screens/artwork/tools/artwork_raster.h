// A small antialiased rasteriser for the screen artwork: shapes are signed distance functions
// (negative inside), painted with straight-alpha "over" compositing into an RGBA canvas.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace artwork {

struct Rgba {
    float r, g, b, a;
};

Rgba rgb(uint32_t hex, float alpha = 1.0f);

// Signed distance in pixels from the point (x, y) to the shape's edge; negative inside.
using Sdf = std::function<float(float x, float y)>;

struct Paint {
    Rgba top;
    Rgba bottom;
    float y0 = 0, y1 = 1;  // vertical gradient from top (y0) to bottom (y1)
};
Paint solid(Rgba c);
Paint vertical_gradient(Rgba top, Rgba bottom, float y0, float y1);

class Canvas {
  public:
    Canvas(int w, int h);
    int width() const { return w_; }
    int height() const { return h_; }
    const Rgba& at(int x, int y) const { return px_[y * w_ + x]; }
    // Paints the inside of the shape, antialiased over one pixel.
    void fill(const Sdf& shape, const Paint& paint);
    void fill(const Sdf& shape, Rgba colour) { fill(shape, solid(colour)); }
    // Paints a coverage mask (0..1 per pixel) placed with its top-left corner at (x0, y0).
    void blend_mask(const std::vector<float>& mask, int mw, int mh, int x0, int y0, Rgba colour);
    // Bytes blue, green, red, alpha per pixel, rows from the top.
    std::vector<uint8_t> to_bgra() const;

  private:
    void blend(int x, int y, Rgba c, float coverage);
    int w_, h_;
    std::vector<Rgba> px_;
};

// Primitives.
Sdf circle(float cx, float cy, float r);
Sdf ellipse(float cx, float cy, float rx, float ry);
Sdf rounded_box(float x0, float y0, float x1, float y1, float radius);
// A box of the given size centred at (cx, cy), turned by `deg` degrees.
Sdf turned_box(float cx, float cy, float w, float h, float deg);
// Thick line with round caps.
Sdf segment(float ax, float ay, float bx, float by, float width);
Sdf polyline(const std::vector<float>& xy, float width);
// Convex polygon (either winding).
Sdf polygon(const std::vector<float>& xy);
// Circular arc of the given stroke width from a0 to a1 degrees (0 = right, clockwise on screen).
Sdf arc(float cx, float cy, float r, float a0, float a1, float width);

// Combinations.
Sdf unite(Sdf a, Sdf b);
Sdf unite(std::vector<Sdf> parts);
Sdf subtract(Sdf a, Sdf b);
Sdf intersect(Sdf a, Sdf b);
Sdf outline(Sdf a, float width);  // the band of the given width along the shape's edge

// A line from (x0, y0) to (x1, y1) with an open arrow head at (x1, y1).
Sdf arrow(float x0, float y0, float x1, float y1, float width, float head);
// A chevron inside the box, its tip at the side named by dir ('l', 'r', 'u', 'd').
Sdf chevron(float x0, float y0, float x1, float y1, char dir, float width);
// A circular arc ending in a filled arrow head at a1.
Sdf circular_arrow(float cx, float cy, float r, float a0, float a1, float width, float head);

// Text centred (by its ink) at (cx, cy), `px` pixels high, from a TrueType file.
bool draw_text(Canvas& c, const std::string& text, float cx, float cy, int px, Rgba colour,
               const std::string& font_file);
void release_fonts();

}  // namespace artwork
