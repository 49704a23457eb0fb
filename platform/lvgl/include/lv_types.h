// Basic value types shared by every part of the toolkit.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "lv_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

// Supplies the coordinate, area, colour, opacity and direction types, with small inline helpers
// for the arithmetic on them. Coordinates are 16-bit and one bit of that range marks special
// values, so ordinary lengths must stay between LV_COORD_MIN and LV_COORD_MAX. Areas travel by
// pointer and colours by value. The colour constructors fill one packed 32-bit word with opaque
// alpha, and darkening and lightening both run through the same mixing step.
typedef int16_t lv_coord_t;
typedef uint8_t lv_opa_t;
typedef uint8_t lv_res_t;
typedef uint8_t lv_align_t;
typedef uint8_t lv_dir_t;

enum { LV_RES_INV = 0, LV_RES_OK = 1 };

// Bit 13 (8192) tags a special value, which limits plain coordinates to -8191..8191.
// LV_SIZE_CONTENT is thus 2001 + 8192 = 10193.
#define LV_COORD_TYPE_SHIFT 13
#define LV_COORD_TYPE_SPEC (1 << LV_COORD_TYPE_SHIFT)
#define LV_COORD_SET_SPEC(x) ((x) | LV_COORD_TYPE_SPEC)
// Small negative numbers also have bit 13 set in two's complement (-1 has every bit set), so the
// sign test keeps them from passing as special.
#define LV_COORD_IS_SPEC(x) ((((x)&LV_COORD_TYPE_SPEC) != 0) && ((x) >= 0))
#define LV_COORD_MAX ((1 << LV_COORD_TYPE_SHIFT) - 1)
#define LV_COORD_MIN (-LV_COORD_MAX)
#define LV_SIZE_CONTENT LV_COORD_SET_SPEC(2001)
#define LV_RADIUS_CIRCLE 0x7FFF

// These macros evaluate an argument more than once, so pass no expressions with side effects.
// LV_CLAMP yields lo if lo exceeds hi.
#define LV_MIN(a, b) ((a) < (b) ? (a) : (b))
#define LV_MAX(a, b) ((a) > (b) ? (a) : (b))
#define LV_CLAMP(lo, v, hi) (LV_MAX(lo, LV_MIN(v, hi)))
#define LV_ABS(x) ((x) > 0 ? (x) : (-(x)))
#define LV_UNUSED(x) ((void)x)

typedef struct {
    lv_coord_t x;
    lv_coord_t y;
} lv_point_t;

// Corners are inclusive: a 10 px wide area has x2 = x1 + 9.
typedef struct {
    lv_coord_t x1;
    lv_coord_t y1;
    lv_coord_t x2;
    lv_coord_t y2;
} lv_area_t;

void lv_area_set(lv_area_t* area, lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2);
static inline lv_coord_t lv_area_get_width(const lv_area_t* a) {
    // The + 1 follows from inclusive corners: x1 = 10 and x2 = 19 give 10, and x2 = x1 - 1 gives
    // 0.
    return (lv_coord_t)(a->x2 - a->x1 + 1);
}
static inline lv_coord_t lv_area_get_height(const lv_area_t* a) {
    return (lv_coord_t)(a->y2 - a->y1 + 1);
}
uint32_t lv_area_get_size(const lv_area_t* a);
bool _lv_area_intersect(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2);
void _lv_area_join(lv_area_t* res, const lv_area_t* a1, const lv_area_t* a2);
bool _lv_area_is_point_on(const lv_area_t* a, const lv_point_t* p, lv_coord_t radius);
bool _lv_area_is_on(const lv_area_t* a1, const lv_area_t* a2);
bool _lv_area_is_in(const lv_area_t* ain, const lv_area_t* aholder, lv_coord_t radius);
static inline void lv_area_copy(lv_area_t* dest, const lv_area_t* src) {
    *dest = *src;
}

// 32-bit colour: blue, green, red, alpha from the lowest byte up, so that `full` reads 0xAARRGGBB.
typedef union {
    struct {
        uint8_t blue;
        uint8_t green;
        uint8_t red;
        uint8_t alpha;
    } ch;
    uint32_t full;
} lv_color_t;

typedef uint32_t lv_color32_t;

static inline lv_color_t lv_color_make(uint8_t r, uint8_t g, uint8_t b) {
    lv_color_t c;
    c.full = 0xFF000000u | ((uint32_t)r << 16) | ((uint32_t)g << 8) | b;
    return c;
}
static inline lv_color_t lv_color_hex(uint32_t c) {
    lv_color_t r;
    r.full = 0xFF000000u | (c & 0xFFFFFFu);
    return r;
}
static inline lv_color_t lv_color_hex3(uint32_t c) {
    // Each 4-bit digit is doubled into a byte: 0xF80 becomes red 0xFF, green 0x88, blue 0x00.
    return lv_color_make((uint8_t)(((c >> 4) & 0xF0) | ((c >> 8) & 0xF)),
                         (uint8_t)((c & 0xF0) | ((c & 0xF0) >> 4)),
                         (uint8_t)((c & 0xF) | ((c & 0xF) << 4)));
}
static inline lv_color_t lv_color_white(void) {
    return lv_color_make(0xFF, 0xFF, 0xFF);
}
static inline lv_color_t lv_color_black(void) {
    return lv_color_make(0, 0, 0);
}
static inline uint32_t lv_color_to32(lv_color_t c) {
    return c.full;
}
// Mixes c1 over c2; `mix` is the share of c1 (255 = only c1).
static inline lv_color_t lv_color_mix(lv_color_t c1, lv_color_t c2, uint8_t mix) {
    lv_color_t r;
    // Adding 127 rounds to the nearest value: 200 over 100 with mix 127 is 38200 / 255, which
    // gives 150 rather than 149. The result is opaque whatever alpha the inputs have.
    r.ch.red = (uint8_t)((c1.ch.red * mix + c2.ch.red * (255 - mix) + 127) / 255);
    r.ch.green = (uint8_t)((c1.ch.green * mix + c2.ch.green * (255 - mix) + 127) / 255);
    r.ch.blue = (uint8_t)((c1.ch.blue * mix + c2.ch.blue * (255 - mix) + 127) / 255);
    r.ch.alpha = 0xFF;
    return r;
}
static inline lv_color_t lv_color_darken(lv_color_t c, lv_opa_t lvl) {
    // The level is the share of black: 0 keeps the colour channels and 255 gives pure black.
    return lv_color_mix(lv_color_black(), c, lvl);
}
static inline lv_color_t lv_color_lighten(lv_color_t c, lv_opa_t lvl) {
    return lv_color_mix(lv_color_white(), c, lvl);
}
static inline uint8_t lv_color_brightness(lv_color_t c) {
    // The weights add up to 256, so the shift by 8 maps white to exactly 255.
    return (uint8_t)((c.ch.red * 77 + c.ch.green * 150 + c.ch.blue * 29) >> 8);
}

// Percentages of 255 with the fraction dropped, so 30 % (76.5) is 76.
enum {
    LV_OPA_TRANSP = 0,
    LV_OPA_0 = 0,
    LV_OPA_10 = 25,
    LV_OPA_20 = 51,
    LV_OPA_30 = 76,
    LV_OPA_40 = 102,
    LV_OPA_50 = 127,
    LV_OPA_60 = 153,
    LV_OPA_70 = 178,
    LV_OPA_80 = 204,
    LV_OPA_90 = 229,
    LV_OPA_100 = 255,
    LV_OPA_COVER = 255,
};
#define LV_OPA_MIN 2
#define LV_OPA_MAX 253

enum {
    LV_ALIGN_DEFAULT = 0,
    LV_ALIGN_TOP_LEFT,
    LV_ALIGN_TOP_MID,
    LV_ALIGN_TOP_RIGHT,
    LV_ALIGN_BOTTOM_LEFT,
    LV_ALIGN_BOTTOM_MID,
    LV_ALIGN_BOTTOM_RIGHT,
    LV_ALIGN_LEFT_MID,
    LV_ALIGN_RIGHT_MID,
    LV_ALIGN_CENTER,
    LV_ALIGN_OUT_TOP_LEFT,
    LV_ALIGN_OUT_TOP_MID,
    LV_ALIGN_OUT_TOP_RIGHT,
    LV_ALIGN_OUT_BOTTOM_LEFT,
    LV_ALIGN_OUT_BOTTOM_MID,
    LV_ALIGN_OUT_BOTTOM_RIGHT,
    LV_ALIGN_OUT_LEFT_TOP,
    LV_ALIGN_OUT_LEFT_MID,
    LV_ALIGN_OUT_LEFT_BOTTOM,
    LV_ALIGN_OUT_RIGHT_TOP,
    LV_ALIGN_OUT_RIGHT_MID,
    LV_ALIGN_OUT_RIGHT_BOTTOM,
};

// One bit per side, so directions combine with | and are tested with &.
enum {
    LV_DIR_NONE = 0x00,
    LV_DIR_LEFT = (1 << 0),
    LV_DIR_RIGHT = (1 << 1),
    LV_DIR_TOP = (1 << 2),
    LV_DIR_BOTTOM = (1 << 3),
    LV_DIR_HOR = LV_DIR_LEFT | LV_DIR_RIGHT,
    LV_DIR_VER = LV_DIR_TOP | LV_DIR_BOTTOM,
    LV_DIR_ALL = LV_DIR_HOR | LV_DIR_VER,
};

typedef uint8_t lv_anim_enable_t;
enum { LV_ANIM_OFF = 0, LV_ANIM_ON = 1 };

#ifdef __cplusplus
}
#endif
