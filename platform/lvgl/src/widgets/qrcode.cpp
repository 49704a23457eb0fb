// QR code: an image of size x size pixels; libqrencode makes the module matrix (level L). The
// code is drawn with the light quiet zone of four modules a reader needs around it, inside the
// widget's own area.
#include <qrencode.h>

#include <cstdlib>
#include <vector>

#include "core/internal.h"

namespace {

// Modules of light margin on each side that QR readers expect.
constexpr int kQuietModules = 4;

struct lv_qrcode_t {
    lv_img_t img;
    lv_img_dsc_t dsc;
    uint32_t* buf;
    lv_color_t dark;
    lv_color_t light;
    lv_coord_t size;
};

struct Params {
    lv_coord_t size;
    lv_color_t dark, light;
};
Params g_next{};

lv_qrcode_t* as_qr(lv_obj_t* obj) {
    return reinterpret_cast<lv_qrcode_t*>(obj);
}

void fill(lv_qrcode_t* q, uint32_t argb) {
    size_t n = (size_t)q->size * q->size;
    for (size_t i = 0; i < n; ++i)
        q->buf[i] = argb;
}

void qr_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_qrcode_t* q = as_qr(obj);
    q->size = LV_MAX(1, g_next.size);
    q->dark = g_next.dark;
    q->light = g_next.light;
    q->buf = static_cast<uint32_t*>(calloc((size_t)q->size * q->size, 4));
    fill(q, q->light.full | 0xFF000000u);
    q->dsc.header.cf = LV_IMG_CF_TRUE_COLOR_ALPHA;
    q->dsc.header.w = (uint32_t)q->size;
    q->dsc.header.h = (uint32_t)q->size;
    q->dsc.data_size = (uint32_t)q->size * q->size * 4;
    q->dsc.data = reinterpret_cast<const uint8_t*>(q->buf);
    lv_img_set_src(obj, &q->dsc);
}

void qr_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_qrcode_t* q = as_qr(obj);
    free(q->buf);
    q->buf = nullptr;
}

}  // namespace

const lv_obj_class_t lv_qrcode_class = {
    &lv_img_class,
    qr_constructor,
    qr_destructor,
    nullptr,
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    sizeof(lv_qrcode_t),
};

lv_obj_t* lv_qrcode_create(lv_obj_t* parent, lv_coord_t size, lv_color_t dark_color,
                           lv_color_t light_color) {
    g_next = {size, dark_color, light_color};
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_qrcode_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

lv_res_t lv_qrcode_update(lv_obj_t* obj, const void* data, uint32_t data_len) {
    lv_qrcode_t* q = as_qr(obj);
    fill(q, q->light.full | 0xFF000000u);
    lv_obj_invalidate(obj);
    if (!data || data_len == 0) return LV_RES_INV;
    QRcode* code =
        QRcode_encodeData((int)data_len, static_cast<const unsigned char*>(data), 0, QR_ECLEVEL_L);
    if (!code) return LV_RES_INV;
    int modules = code->width;
    int scale = q->size / (modules + 2 * kQuietModules);
    // Too small for the margin: the code alone, which a reader may still take from a light page.
    if (scale < 1) scale = q->size / modules;
    if (scale < 1) {  // does not fit: leave it blank
        QRcode_free(code);
        return LV_RES_INV;
    }
    int ofs = (q->size - modules * scale) / 2;
    uint32_t dark = q->dark.full | 0xFF000000u;
    for (int my = 0; my < modules; ++my)
        for (int mx = 0; mx < modules; ++mx) {
            if (!(code->data[my * modules + mx] & 1)) continue;
            for (int y = 0; y < scale; ++y)
                for (int x = 0; x < scale; ++x)
                    q->buf[(size_t)(ofs + my * scale + y) * q->size + (ofs + mx * scale + x)] =
                        dark;
        }
    QRcode_free(code);
    return LV_RES_OK;
}

void lv_qrcode_delete(lv_obj_t* qrcode) {
    lv_obj_del(qrcode);
}
