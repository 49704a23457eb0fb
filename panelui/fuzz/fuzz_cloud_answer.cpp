// HTTPS answer chunks of the cloud service as the post callbacks get them: the bind-code and
// create-address readers and the console form of the chunk.
#include <cstddef>
#include <cstdint>

#include "panelui/cloud/cloud_answers.h"
#include "panelui/runtime/log_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    ZelBindInfo info;
    bind_answer_read(text, size, &info);
    CreateAddrAnswer answer;
    create_addr_answer_read(text, size, &answer);
    log_text(text, size);
    return 0;
}
