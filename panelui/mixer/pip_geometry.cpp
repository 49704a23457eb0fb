/*
 * Computes the windows of the two layers for a pip mode, resets a layer's window or crop, and
 * works out which mode the current windows amount to. getPipLayerScale holds the layouts for both
 * directions: Live_ResetScaleCropByLayer copies a window from it, and CheckLayerSettingChange
 * compares its results with the stored windows. A changed formula there therefore changes the
 * reset and the recognition together. Windows are in output pixels, crops in input pixels.
 */
#include "panelui/mixer/pip_geometry.h"

#include <algorithm>
#include <cstdio>

#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"

namespace {

int g_check_result = 0;

struct Rect {
    int x, y, w, h;
};

void window_set(LayerState* s, Rect r) {
    s->scale_x = static_cast<int16_t>(r.x);
    s->scale_y = static_cast<int16_t>(r.y);
    s->scale_width = static_cast<uint16_t>(r.w);
    s->scale_height = static_cast<uint16_t>(r.h);
}

void crop_set(LayerState* s, Rect r) {
    s->crop_x = static_cast<int16_t>(r.x);
    s->crop_y = static_cast<int16_t>(r.y);
    s->crop_width = static_cast<uint16_t>(r.w);
    s->crop_height = static_cast<uint16_t>(r.h);
}

bool same_window(const LayerState& a, const LayerState& b) {
    return a.scale_x == b.scale_x && a.scale_y == b.scale_y && a.scale_width == b.scale_width &&
           a.scale_height == b.scale_height;
}

int out_w() {
    return settings_output_width();
}
int out_h() {
    return settings_output_height();
}

bool window_full(const LayerState& s) {
    return s.scale_x == 0 && s.scale_y == 0 && s.scale_width == out_w() &&
           s.scale_height == out_h();
}

void print_rects(const LayerState& s) {
    std::printf("------scale-pos x=%d,pos y =%d,size x=%d,size y=%d\r\n", s.scale_x, s.scale_y,
                s.scale_width, s.scale_height);
    std::printf("------crop-pos x=%d,pos y =%d,size x=%d,size y=%d\r\n", s.crop_x, s.crop_y,
                s.crop_width, s.crop_height);
}

void print_before(const char* name, int l, const LayerState& s) {
    std::printf("prev-----------------------------------------\r");
    std::printf("-------%s--layer=%d\r\n", name, l);
    print_rects(s);
    std::printf("prev----------------------------------------\r");
}

void print_after(const char* name, int l, const LayerState& s) {
    std::printf("after----------------------------------------\r");
    std::printf("-------%s--layer=%d\r\n", name, l);
    print_rects(s);
    std::printf("after---------------------------------------\r");
}

// Both computed windows of `mode` equal the stored ones.
bool mode_matches(int mode, const ViewSave& v) {
    // Copies, because getPipLayerScale overwrites the windows it is given and the stored ones are
    // still needed for the comparison.
    LayerState a = v.layers[0];
    LayerState b = v.layers[1];
    getPipLayerScale(mode, &a, &b);
    return same_window(a, v.layers[0]) && same_window(b, v.layers[1]);
}

int fullscreen_flag_of(const LayerState& s) {
    if (s.source >= kVideoInputs) return 0;
    return window_full(s) && s.crop_width == input_width_get(s.source) &&
                   s.crop_height == input_height_get(s.source) && s.crop_x == 0 && s.crop_y == 0
               ? 1
               : 0;
}

}  // namespace

// Layer a fills the output except in modes 6 and 7; b is a third of each side in modes 1 to 5, 8
// and 9. On 1920 x 1080, mode 4 puts b, 640 x 360, at x = 1920 - 640 - 60 = 1220 and y = 1080 -
// 360 - 60 = 660. Another mode gives both the full output. Either pointer may be null, and crops
// are not touched.
void getPipLayerScale(int mode, LayerState* a, LayerState* b) {
    const int W = out_w();
    const int H = out_h();
    const Rect full{0, 0, W, H};
    Rect ra = full;
    Rect rb = full;
    const int bw = W / 3;
    const int bh = H / 3;
    switch (mode) {
        case 1:
            rb = {60, 60, bw, bh};
            break;
        case 2:
            rb = {W - W / 3 - 60, 60, bw, bh};
            break;
        case 3:
            rb = {60, H - H / 3 - 60, bw, bh};
            break;
        case 4:
            rb = {W - W / 3 - 60, H - H / 3 - 60, bw, bh};
            break;
        case 5:
            rb = {(W - W / 3) / 2, (H - H / 3) / 2, bw, bh};
            break;
        case 8:
            rb = {0, (H - H / 3) / 2, bw, bh};
            break;
        case 9:
            rb = {W - W / 3, (H - H / 3) / 2, bw, bh};
            break;
        case 6:
        case 7: {
            // Multiplied before dividing, so integer division does not reduce 900 / 1920 to 0. On
            // 1920 x 1080 left is 900 x 506 at 40, 286 and right starts at 980; on 3840 x 2160
            // left is 1800 x 1012 at 80, 572.
            const Rect left{W / 48, H * 286 / 1080, W * 900 / 1920, H * 506 / 1080};
            const Rect right{W * 980 / 1920, H * 286 / 1080, W * 900 / 1920, H * 506 / 1080};
            ra = mode == 6 ? left : right;
            rb = mode == 6 ? right : left;
            break;
        }
        default:
            break;
    }
    if (a) window_set(a, ra);
    if (b) window_set(b, rb);
    std::printf("-----getPipLayerScale----pip mode=%d\r\n", mode);
    std::printf("-----layer a scale pos x=%d,posy=%d,sizex=%d,sizey=%d\r\n", ra.x, ra.y, ra.w,
                ra.h);
    std::printf("-----layer b scale pos x=%d,posy=%d,sizex=%d,sizey=%d\r\n", rb.x, rb.y, rb.w,
                rb.h);
}

// Works on `layer` when one is given, and `l` then plays no part. Without `force`, a layer that is
// already full and shows its whole input is left untouched.
void layer_make_fullscreen(int l, int force, LayerState* layer) {
    LayerState* s = layer ? layer : pst_layer_state(l);
    const int in_w = input_width_get(s->source);
    const int in_h = input_height_get(s->source);
    const bool crop_whole =
        s->crop_x == 0 && s->crop_y == 0 && s->crop_width == in_w && s->crop_height == in_h;
    if (!force && window_full(*s) && crop_whole) return;
    window_set(s, {0, 0, out_w(), out_h()});
    s->crop_x = 0;
    s->crop_y = 0;
    // With no input size known the former crop size stays, rather than being set to 0.
    if (in_w != 0 && in_h != 0) {
        s->crop_width = static_cast<uint16_t>(in_w);
        s->crop_height = static_cast<uint16_t>(in_h);
    }
}

// The window goes back to the whole output, not to that of the current pip mode as in
// Live_ResetScaleCropByLayer. A value other than 0 or 1 changes nothing.
void sel_layer_reset_rect(int crop) {
    LayerState* s = pst_layer_state(selected_layer());
    if (crop == 1)
        crop_set(s, {0, 0, input_width_get(s->source), input_height_get(s->source)});
    else if (crop == 0)
        window_set(s, {0, 0, out_w(), out_h()});
}

void Live_ResetScaleCropByLayer(int l, int which) {
    static const char kName[] = "Live_ResetScaleCropByLayer";
    LayerState* s = pst_layer_state(l);
    print_before(kName, l, *s);
    int in_w = input_width_get(s->source);
    int in_h = input_height_get(s->source);
    // Without an input size the crop is reset to 3840 x 2160 rather than 0 x 0.
    if (in_w == 0 || in_h == 0) {
        in_w = 3840;
        in_h = 2160;
    }
    LayerState a = *pst_layer_state(0);
    LayerState b = *pst_layer_state(1);
    getPipLayerScale(pip_mode_get(), &a, &b);
    const LayerState& laid = l == 0 ? a : b;
    // 0 resets the window, 1 the crop and 2 both.
    if (which != 1)
        window_set(s, {laid.scale_x, laid.scale_y, laid.scale_width, laid.scale_height});
    if (which >= 1) crop_set(s, {0, 0, in_w, in_h});
    print_after(kName, l, *s);
}

void sel_layer_reset_scale_crop(int which) {
    const int mode = pip_mode_get();
    // These modes place the layers side by side, so both are reset whichever one is selected.
    if (mode == 6 || mode == 7) {
        Live_ResetScaleCropByLayer(0, which);
        Live_ResetScaleCropByLayer(1, which);
        return;
    }
    Live_ResetScaleCropByLayer(selected_layer(), which);
}

void Live_ResetLayerCenter(int crop) {
    static const char kName[] = "Live_ResetLayerCenter";
    const int l = selected_layer();
    LayerState* s = pst_layer_state(l);
    print_before(kName, l, *s);
    if (crop == 1) {
        const int in_w = input_width_get(s->source);
        const int in_h = input_height_get(s->source);
        // An upright 9:16 strip of full height: a 1920 x 1080 input gives 1080 * 9 >> 4 = 607 wide
        // at x = 656. A narrower input keeps its full width.
        const int w = std::min(in_w, (in_h * 9) >> 4);
        crop_set(s, {(in_w - w) / 2, 0, w, in_h});
    } else if (crop == 0) {
        const int W = out_w();
        const int H = out_h();
        const int w = std::min(W, H * 9 / 16);
        // Both sides are cut down to a multiple of 4 after x is worked out: on 1920 x 1080, w is
        // 607 and x 656, and the window becomes 604 x 1080.
        window_set(s, {(W - w) / 2, 0, w / 4 * 4, H / 4 * 4});
    }
    print_after(kName, l, *s);
}

void CheckLayerSettingChange() {
    std::printf("--%s--\r\n", "CheckLayerSettingChange");
    ViewSave* v = view_working_copy_get();
    int m = v->pip_mode;
    // A mode of 1 to 6 is kept while its windows still match; otherwise it is dropped and searched
    // for anew, the first match winning. Other modes, kPipModeNone aside, are not compared and
    // stay as stored.
    if (m >= 1 && m <= 6) {
        if (!mode_matches(m, *v)) m = kPipModeNone;
    }
    if (m == kPipModeNone) {
        for (int candidate = 1; candidate <= 6; ++candidate) {
            if (mode_matches(candidate, *v)) {
                m = candidate;
                break;
            }
        }
        std::printf("-----mode_temp=0x%x\r\n", m);
    }
    v->pip_mode = static_cast<uint8_t>(m);
    g_check_result = m;
    v->pip_on = pst_pip_active() ? 1 : 0;
    std::printf("check pip mode=%d,on_off=%d\r\n", m, v->pip_on);
    for (int l = 0; l < 2; ++l)
        layer_fullscreen_flag_set(l, fullscreen_flag_of(v->layers[l]));
}

int pip_mode_check_result() {
    return g_check_result;
}
