// A fragmented MP4 recording that a full or failing disk ended in the middle of a fragment: the
// file is cut back to the end of its last whole fragment (a "moof" box and the "mdat" box after
// it, both complete), so players read it to the end without a "partial file" complaint.
//
// The top-level boxes are walked with reads of their headers only, so a file of any size costs a
// few reads per fragment. Used by the MP4 writer's close, on the writer's thread, through the
// engine's one cut back of files whose writes failed (file_cut_back.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "mediacore/runtime/file_cut_back.h"

using Mp4ReadAt = FileReadAt;

// The length the file keeps: the end of its last whole fragment, or of its index ("moov") when no
// fragment is whole; `file_size` when the file already ends at a box's end. 0 for a file that
// does not begin with whole "ftyp" and "moov" boxes (it is left alone).
uint64_t mp4_whole_fragments_end(uint64_t file_size, const Mp4ReadAt& read_at);

// Cuts the regular file at `path` back as above; false when it was not cut (nothing to cut, not
// a regular file, no whole index, or an error), with the length it keeps in `kept` when it was.
bool mp4_cut_to_whole_fragments(const char* path, uint64_t* kept);
