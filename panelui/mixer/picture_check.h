// Whether a picture file can go to the mixer as the logo, background or still: it must be a
// regular file itself (a link, FIFO or folder is named as what it is), of at most
// kPictureMaxBytes, a PNG picture that decodes whole (the one PNG reader, platform/png, that the
// toolkit's library thumbnails use too) and no larger than the output, which the mixer lays it on.
// The answer is kept per file until the file, its size or time, or the limit changes: a key or a
// remote PC switching a layer again does not decode it again. Any thread.
#pragma once

#include <cstdint>
#include <string>

// The largest picture file taken from a USB disk, compared or checked (a 4K picture as PNG stays
// below it).
constexpr uint64_t kPictureMaxBytes = 64ull << 20;
// A picture of 9 pixels or less on a side is nothing the mixer can show.
constexpr int kPictureSideMin = 10;

struct PictureCheck {
    int width = 0;  // the picture's size whenever its header could be read
    int height = 0;
    bool missing = false;  // nothing at the path
    // "" when the picture can go to the mixer; otherwise why not, as the words after the file's
    // name: "is missing", "is a link, not a picture file", "is not a PNG picture",
    // "cannot be decoded: ...", "is 8000 x 8000, bigger than the output's 1920 x 1080", ...
    std::string problem;
    bool usable() const { return problem.empty(); }
};

// The picture at `path` (a host path) for an output of max_width x max_height.
PictureCheck picture_check(const std::string& path, int max_width, int max_height);

// Tests: every kept answer forgotten.
void picture_checks_forget();
