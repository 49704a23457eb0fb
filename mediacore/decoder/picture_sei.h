// The per-picture SEI list of a channel run: at the end of parsing a picture takes the SEI
// messages off the stream buffer it was parsed from; once the picture is decoded they go to the
// SEI companion file (numbered with the picture) and are released.
//
// Threads: the kit's callbacks of one decoder; a lock keeps the list whole should they come from
// two threads.
#pragma once

#include <map>
#include <mutex>
#include <ostream>
#include <vector>

#include "platform/vcu/dec_meta.h"

namespace DECODER {

class PictureSeiList {
  public:
    PictureSeiList() = default;
    PictureSeiList(const PictureSeiList&) = delete;
    PictureSeiList& operator=(const PictureSeiList&) = delete;
    ~PictureSeiList();

    // End of parsing of `picture` from the stream section `parsing_id`. Throws "ParsingId is out
    // of bounds", "pStream is not allocated" or "Input parsing error".
    void Collect(AL_TBuffer* picture, int parsing_id);
    // `picture` decoded: its messages into `companion` (when given and good) as picture
    // `picture_number`, then released.
    void Release(AL_TBuffer* picture, std::ostream* companion, int picture_number);
    size_t pictures();

  private:
    std::mutex mutex_;
    std::map<AL_TBuffer*, std::vector<AL_TSeiMetaData*>> list_;
};

}  // namespace DECODER
