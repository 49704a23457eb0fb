// Where an FLV file that a full or failing disk cut short ends whole: after the last tag whose
// header, body and previous-tag size are all there. Walks the tag headers only.
#pragma once

#include <cstdint>

#include "mediacore/runtime/file_cut_back.h"

// The length the file keeps: the end of its last whole tag, the file header alone when no tag is
// whole; 0 when the file header is not whole (or it is no FLV). The largest time stamp of a video
// tag it keeps goes to `largest_video_time` when given (0 without one).
uint64_t flv_whole_tags_end(uint64_t file_size, const FileReadAt& read_at,
                            uint32_t* largest_video_time = nullptr);
