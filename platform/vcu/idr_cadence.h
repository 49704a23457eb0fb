// Where the software encoder puts IDR pictures. libx264 and libx265 cannot change their key-frame
// interval once open, so the codec runs without one and the encoder forces every IDR picture
// itself: at the GOP length or the IDR frequency (whichever is shorter), at a restart, at a
// notified scene change and at a new stream.
#pragma once

#include <cstdint>

namespace vcu {

class IdrCadence {
  public:
    // `gop_length` and `freq_idr` as in the channel settings (0 or less: none; FreqIDR
    // 0x7FFFFFFF: none).
    IdrCadence(int gop_length, int64_t freq_idr) { set(gop_length, freq_idr); }

    void set_gop_length(int length) { set(length, freq_idr_); }
    void set_freq_idr(int64_t freq_idr) { set(gop_length_, freq_idr); }
    // The picture `ahead` pictures after the next one handed over is an IDR picture.
    void notify_scene_change(int ahead) { scene_change_at_ = handed_over_ + ahead; }

    // Decides for the next picture handed over; `forced` when something else asks for an IDR
    // (a restart, a new stream). Counts the picture.
    bool next(bool forced);

    // Pictures between IDR pictures; 0 when only forced ones come.
    int period() const { return period_; }

  private:
    void set(int gop_length, int64_t freq_idr);

    int gop_length_ = 0;
    int64_t freq_idr_ = 0;
    int period_ = 0;
    int64_t handed_over_ = 0;
    int64_t since_idr_ = 0;  // pictures since the last IDR picture, that one included
    int64_t scene_change_at_ = -1;
};

}  // namespace vcu
