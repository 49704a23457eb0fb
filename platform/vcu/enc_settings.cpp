/*
 * Fills an encoder settings record with a complete starting configuration and checks a record
 * against the limits coded here. The defaults wipe the whole record, so they have to be applied
 * before any individual setting. The check changes nothing and runs to its end instead of stopping
 * at the first problem, so one call reports everything it finds and a result of 0 means accepted.
 * A separate helper turns the rate control's frame rate and clock ratio into a picture period.
 */
#include "platform/vcu/enc_settings.h"

#include <cstring>

void AL_Settings_SetDefaults(AL_TEncSettings* s) {
    // Fields not assigned below rely on this zeroing: picture sizes, crop windows, chroma QP
    // offsets and the plug-in context stay 0 or null.
    std::memset(s, 0, sizeof(*s));
    AL_TEncChanParam& c = s->chan;
    c.profile = AL_PROFILE_HEVC_MAIN;
    c.level = 51;
    c.tier = 0;
    // Depth 8 goes into both low nibbles, giving 0x88, and chroma mode 1 into bits 8 to 11, so the
    // word becomes 0x188.
    c.pic_format = AL_SetChromaMode(AL_SetBitDepths(0, 8), AL_CHROMA_4_2_0);
    c.num_slices = 1;
    c.slice_size = 0;
    c.start_code = AL_START_CODE_AUTO;
    c.sei_flags = AL_SEI_NONE;
    c.enable_aud = true;
    c.filler_mode = AL_FILLER_ENC;
    c.entropy_mode = AL_MODE_CABAC;
    c.cabac_init = 0;
    c.beta_offset = -1;
    c.tc_offset = -1;
    c.enc_tools = static_cast<AL_EChEncTool>(AL_OPT_LF | AL_OPT_LF_X_SLICE | AL_OPT_LF_X_TILE);
    c.enc_options = AL_OPT_RDO_COST_MODE;
    c.num_core = 0;
    c.video_mode = AL_VM_PROGRESSIVE;
    c.auto_qp_mode = AL_QP_CTRL_NONE;
    c.qp_table_mode = AL_QP_TABLE_NONE;
    c.lda_mode = AL_LDA_AUTO;
    const int32_t lda[6] = {51, 90, 151, 151, 151, 151};
    std::memcpy(c.lda_factors, lda, sizeof(lda));

    AL_TRCParam& rc = c.rc;
    rc.mode = AL_RC_CONST_QP;
    // In 90 kHz ticks this is 1.5 s of delay in a 3 s buffer; the validity check refuses a delay
    // larger than the buffer.
    rc.initial_removal_delay = 135000;
    rc.cpb_size = 270000;
    rc.frame_rate = 30;
    rc.clock_ratio = 1000;
    rc.target_bit_rate = 4000000;
    rc.max_bit_rate = 4000000;
    rc.max_consecutive_skip = 0xFFFFFFFFu;
    rc.initial_qp = -1;
    for (int i = 0; i < 3; ++i) {
        // -1 leaves the bound automatic; is_qp_or_auto accepts it beside 0 to 51.
        rc.min_qp[i] = -1;
        rc.max_qp[i] = -1;
        rc.max_picture_size[i] = 0;
    }
    rc.ip_delta = -1;
    rc.pb_delta = -1;
    rc.use_golden_ref = true;
    rc.options = AL_RC_OPT_NONE;
    rc.max_psnr = 4200;

    AL_TGopParam& gop = c.gop;
    gop.mode = AL_GOP_MODE_DEFAULT;
    gop.length = 30;
    gop.num_b = 0;
    gop.freq_idr = 0xFFFFFFFFu;
    gop.enable_lt = false;
    gop.write_avc_header_svc = true;
    gop.freq_lt = 0;
    gop.gdr_mode = AL_GDR_OFF;
    gop.freq_rp = 2147483647;
    for (int i = 0; i < 4; ++i)
        gop.temp_dqp[i] = static_cast<int8_t>(i + 1);

    s->cache_level2 = 0;
    s->aspect_ratio = AL_ASPECT_RATIO_AUTO;
    s->colour_description = AL_COLOUR_DESC_UNSPECIFIED;
    s->transfer_characteristics = AL_TRANSFER_UNSPECIFIED;
    s->colour_matrix = AL_COLOUR_MAT_UNSPECIFIED;
    s->full_range = false;
    s->scaling_list = AL_SCL_RANDOM;
}

namespace {

struct Checker {
    FILE* out;
    int errors = 0;
    // The count rises even when there is no output stream, so the result does not depend on
    // whether messages are wanted.
    void fail(const char* what) {
        ++errors;
        if (out) std::fprintf(out, "Invalid parameter: %s\n", what);
    }
    // Both bounds are inclusive. Widening to long long lets signed and unsigned fields of
    // different sizes share one comparison without sign surprises.
    template <typename T>
    void range(T v, long long lo, long long hi, const char* what) {
        if (static_cast<long long>(v) < lo || static_cast<long long>(v) > hi) fail(what);
    }
};

// Compares the full value, because AL_IsAvc tests only the top byte and takes any number below
// 0x01000000 for AVC. AL_PROFILE_AVC_C_BASELINE needs no entry, as it equals
// AL_PROFILE_AVC_BASELINE.
bool is_known_profile(uint32_t p) {
    static const uint32_t known[] = {
        AL_PROFILE_HEVC_MONO12,
        AL_PROFILE_HEVC_MONO10,
        AL_PROFILE_HEVC_MONO,
        AL_PROFILE_HEVC_MAIN_422_10_INTRA,
        AL_PROFILE_HEVC_MAIN_422_10,
        AL_PROFILE_HEVC_MAIN_422_12,
        AL_PROFILE_HEVC_MAIN_422,
        AL_PROFILE_HEVC_MAIN_INTRA,
        AL_PROFILE_HEVC_MAIN_STILL,
        AL_PROFILE_HEVC_MAIN10_INTRA,
        AL_PROFILE_HEVC_MAIN10,
        AL_PROFILE_HEVC_MAIN12,
        AL_PROFILE_HEVC_MAIN,
        AL_PROFILE_AVC_BASELINE,
        AL_PROFILE_AVC_MAIN,
        AL_PROFILE_AVC_HIGH10_INTRA,
        AL_PROFILE_AVC_HIGH10,
        AL_PROFILE_AVC_HIGH_422_INTRA,
        AL_PROFILE_AVC_HIGH_422,
        AL_PROFILE_AVC_HIGH_INTRA,
        AL_PROFILE_AVC_HIGH,
        AL_PROFILE_AVC_C_HIGH,
        AL_PROFILE_AVC_PROG_HIGH,
        AL_PROFILE_XAVC_HIGH10_INTRA_CBG,
        AL_PROFILE_XAVC_HIGH10_INTRA_VBR,
        AL_PROFILE_XAVC_HIGH_422_INTRA_CBG,
        AL_PROFILE_XAVC_HIGH_422_INTRA_VBR,
        AL_PROFILE_XAVC_LONG_GOP_MAIN_MP4,
        AL_PROFILE_XAVC_LONG_GOP_HIGH_MP4,
        AL_PROFILE_XAVC_LONG_GOP_HIGH_MXF,
        AL_PROFILE_XAVC_LONG_GOP_HIGH_422_MXF,
    };
    for (uint32_t k : known)
        if (k == p) return true;
    return false;
}

bool is_qp_or_auto(int16_t qp) {
    return qp == -1 || (qp >= 0 && qp <= 51);
}

}  // namespace

// The channel is passed separately and s->chan is not read here; s supplies only the scaling list.
// Both pointers must be valid, while out may be null.
int AL_Settings_CheckValidity(const AL_TEncSettings* s, const AL_TEncChanParam* c, FILE* out) {
    Checker k{out};
    const bool avc = AL_IsAvc(c->profile);
    if (!is_known_profile(c->profile)) k.fail("Profile");
    const uint32_t depth = AL_GetLumaBitDepth(c->pic_format);
    if (depth != 8 && depth != 10 && depth != 12) k.fail("BitDepth");
    if (AL_GetChromaMode(c->pic_format) > AL_CHROMA_4_4_4) k.fail("ChromaMode");
    if (c->num_slices < 1 || c->num_slices > (avc ? 256 : 128)) k.fail("NumSlices");
    // 0 passes as its own case; any other size must be at least 95.
    if (c->slice_size != 0 && c->slice_size < 95) k.fail("SliceSize");
    if (c->level == 0) k.fail("Level");
    k.range(c->cabac_init, 0, avc ? 2 : 1, "CabacInit");
    k.range(c->beta_offset, -6, 6, "LoopFilter.BetaOffset");
    k.range(c->tc_offset, -6, 6, "LoopFilter.TcOffset");
    k.range(c->pic_cb_qp_offset, -12, 12, "PicCbQpOffset");
    k.range(c->pic_cr_qp_offset, -12, 12, "PicCrQpOffset");
    // The slice offset is judged by its sum with the picture offset: 8 and 6 would each fit alone,
    // but 14 is refused. The addition is done in int, so it cannot wrap at int8_t.
    k.range(c->pic_cb_qp_offset + c->slice_cb_qp_offset, -12, 12, "SliceCbQpOffset");
    k.range(c->pic_cr_qp_offset + c->slice_cr_qp_offset, -12, 12, "SliceCrQpOffset");
    k.range(c->cu_qp_delta_depth, 0, 2, "CuQpDeltaDepth");
    k.range(c->num_core, 0, 4, "NumCore");

    const AL_TRCParam& rc = c->rc;
    if (rc.frame_rate < 1 || rc.frame_rate > 240 || rc.clock_ratio == 0) k.fail("FrameRate");
    if (!is_qp_or_auto(rc.initial_qp)) k.fail("SliceQP");
    for (int i = 0; i < 3; ++i) {
        if (!is_qp_or_auto(rc.min_qp[i])) k.fail("MinQP");
        if (!is_qp_or_auto(rc.max_qp[i])) k.fail("MaxQP");
        // Order matters only when both bounds are explicit. Without the sign tests, a minimum of
        // 20 with an automatic maximum of -1 would be refused.
        if (rc.min_qp[i] >= 0 && rc.max_qp[i] >= 0 && rc.min_qp[i] > rc.max_qp[i])
            k.fail("MinQP > MaxQP");
    }
    // With constant QP the bit rates and buffer times are not examined, so they may hold any value
    // in that mode.
    if (rc.mode != AL_RC_CONST_QP) {
        if (rc.target_bit_rate == 0) k.fail("BitRate");
        if (rc.max_bit_rate < rc.target_bit_rate) k.fail("MaxBitRate");
        if (rc.initial_removal_delay > rc.cpb_size) k.fail("InitialDelay");
    }

    const AL_TGopParam& gop = c->gop;
    k.range(gop.length, 0, 1000, "Gop.Length");
    // The limit of 4 applies to this mode alone; in other modes num_b is not checked.
    if (gop.mode == AL_GOP_MODE_DEFAULT && gop.num_b > 4) k.fail("Gop.NumB");
    for (int8_t d : gop.temp_dqp)
        k.range(d, -51, 51, "Gop.TempDQP");

    if (s->scaling_list < AL_SCL_FLAT || s->scaling_list > AL_SCL_RANDOM) k.fail("ScalingList");
    return k.errors;
}

namespace vcu {

int64_t picture_period_us(uint32_t frame_rate, uint32_t clock_ratio) {
    if (frame_rate == 0 || clock_ratio == 0) return 0;
    // The 64-bit constants keep the products from overflowing 32 bits, and the division rounds
    // down: 30 with ratio 1000 gives 33333, with 1001 it gives 33366.
    return static_cast<int64_t>(1000000ull * clock_ratio / (frame_rate * 1000ull));
}

}  // namespace vcu
