/*
 * Implements the rectangle operations on areas with inclusive corners: size, overlap, bounding box
 * and hit tests. The containment test builds on the point test, which handles rounded corners.
 */
#include "core/internal.h"

void lv_area_set(lv_area_t* area, lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2) {
    area->x1 = x1;
    area->y1 = y1;
    area->x2 = x2;
    area->y2 = y2;
}

uint32_t lv_area_get_size(const lv_area_t* a) {
    if (a->x2 < a->x1 || a->y2 < a->y1) return 0;
    return (uint32_t)(a->x2 - a->x1 + 1) * (uint32_t)(a->y2 - a->y1 + 1);
}

// Writes res even without overlap, leaving it inverted, so check the return value. Working in a
// local lets res be one of the inputs.
bool _lv_area_intersect(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2) {
    lv_area_t r;
    r.x1 = LV_MAX(a1->x1, a2->x1);
    r.y1 = LV_MAX(a1->y1, a2->y1);
    r.x2 = LV_MIN(a1->x2, a2->x2);
    r.y2 = LV_MIN(a1->y2, a2->y2);
    *res = r;
    return r.x1 <= r.x2 && r.y1 <= r.y2;
}

// Gives the bounding box, including any gap between the two areas.
void _lv_area_join(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2) {
    lv_area_t r;
    r.x1 = LV_MIN(a1->x1, a2->x1);
    r.y1 = LV_MIN(a1->y1, a2->y1);
    r.x2 = LV_MAX(a1->x2, a2->x2);
    r.y2 = LV_MAX(a1->y2, a2->y2);
    *res = r;
}

bool _lv_area_is_point_on(const lv_area_t* a, const lv_point_t* p, lv_coord_t radius) {
    if (p->x < a->x1 || p->x > a->x2 || p->y < a->y1 || p->y > a->y2) return false;
    if (radius <= 0) return true;
    lv_coord_t w = lv_area_get_width(a), h = lv_area_get_height(a);
    // Caps oversized radii such as LV_RADIUS_CIRCLE at half the shorter side.
    lv_coord_t r = LV_MIN(radius, LV_MIN(w, h) / 2);
    // Outside the corner circles only where both coordinates are within the corner square.
    int cx = p->x < a->x1 + r ? a->x1 + r : (p->x > a->x2 - r ? a->x2 - r : p->x);
    int cy = p->y < a->y1 + r ? a->y1 + r : (p->y > a->y2 - r ? a->y2 - r : p->y);
    // Away from the corners an offset is zero. With radius 10 at origin 0, point (3,3) gives 49 +
    // 49 = 98 and passes, while (0,0) gives 200 against 100 and fails.
    int dx = p->x - cx, dy = p->y - cy;
    return dx * dx + dy * dy <= r * r;
}

bool _lv_area_is_on(const lv_area_t* a1, const lv_area_t* a2) {
    return a1->x1 <= a2->x2 && a1->x2 >= a2->x1 && a1->y1 <= a2->y2 && a1->y2 >= a2->y1;
}

bool _lv_area_is_in(const lv_area_t* ain, const lv_area_t* aholder, lv_coord_t radius) {
    if (ain->x1 < aholder->x1 || ain->y1 < aholder->y1 || ain->x2 > aholder->x2 ||
        ain->y2 > aholder->y2)
        return false;
    if (radius == 0) return true;
    // A rounded rectangle is convex, so holding all four corners means holding the whole area.
    lv_point_t corners[4] = {
        {ain->x1, ain->y1}, {ain->x2, ain->y1}, {ain->x1, ain->y2}, {ain->x2, ain->y2}};
    for (auto& c : corners)
        if (!_lv_area_is_point_on(aholder, &c, radius)) return false;
    return true;
}
