// Board firmware file headers from a file or a remote-command stream: the kind look-ups, the
// fields and the header check on any bytes, with the length the input gives.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "panelui/cloud/board_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy, so that a read past the header's end is seen.
    const std::vector<uint8_t> header(data, data + size);
    uint16_t word = 0;
    board_header_check(header.data(), header.size(), &word);
    if (header.size() >= kBoardHeaderBytes) {
        board_header_kind(header.data());
        board_header_classify(header.data(), kBoardKindIds[0]);
        board_header_device(header.data());
        board_header_data_size(header.data());
    }
    return 0;
}
