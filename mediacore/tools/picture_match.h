// Tells dropped pictures from wrong ones: the pictures a decode run handed over are matched, in
// order, against a reference decode of the same clip (FFmpeg's, display order, NV12). A taken
// picture equal to a later reference picture names the ones between as dropped; one equal to
// none is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mediacore/decoder/decode_feed.h"

class PictureMatch {
  public:
    // Decodes the units with FFmpeg; false when they do not decode to 8-bit 4:2:0 pictures.
    bool load_reference(const std::vector<AccessUnit>& units);
    size_t reference_count() const { return reference_.size(); }

    enum class Fate { kTaken, kDropped, kWrong };
    struct Entry {
        Fate fate;
        int64_t picture;  // reference index (display order); -1 for a wrong picture
    };
    // One handed-over picture (NV12, display size).
    void taken(const std::vector<uint8_t>& nv12);
    // The reference pictures after the last match were dropped too.
    void finish();

    const std::vector<Entry>& entries() const { return entries_; }
    size_t count(Fate fate) const;
    // One line per entry: "<picture> taken", "<picture> dropped" or "wrong".
    std::string listing() const;

  private:
    std::vector<uint64_t> reference_;  // hashes of the NV12 pictures
    size_t next_ = 0;
    std::vector<Entry> entries_;
};

uint64_t picture_hash(const std::vector<uint8_t>& nv12);
