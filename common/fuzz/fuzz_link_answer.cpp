// Feeds arbitrary bytes, in pieces of varying size, to the answer reader and checks that every
// answer it completes has a good sum and exactly the payload its frame announced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/link_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LinkAnswerReader reader;
    size_t at = 0;
    size_t piece = 1;
    while (at < size) {
        const size_t n = piece < size - at ? piece : size - at;
        reader.feed(data + at, n);
        at += n;
        piece = piece % 61 + 7;
        LinkAnswer a;
        while (reader.next(a)) {
            if (!frame_sum_ok(a.frame)) abort();
            if (a.payload.size() != link_answer_payload_length(a.frame)) abort();
            (void)link_answer_payload_text(a);
            (void)link_answer_frame_line(a.frame);
        }
    }
    return 0;
}
