/*
 * Keeps PCM as one run of bytes, appended at the back and taken from the front under the vector's
 * own lock. Push boundaries are not kept, so one pop may return parts of several pushes.
 */
#include "mediacore/audio/alsa/pcm_vector.h"

#include <cstdio>
#include <cstring>

void audiovector_init(PcmVector* vector) {
    printf("audiovector_init ...\n");
    if (vector) audiovector_clear(vector);
}

int audiovector_push(PcmVector* vector, const uint8_t* data, size_t length) {
    if (!vector || !data || length == 0) {
        printf("vector == NULL || data==NULL || length ==0\n");
        return kPcmVectorBadArgument;
    }
    std::lock_guard<std::mutex> hold(vector->lock);
    // The test covers only what is already stored: at exactly 409600 bytes a push of 4096 still
    // goes in, and the next one is refused.
    if (vector->bytes.size() > kPcmVectorMax) {
        printf("==dbg push error, size>max\n");
        return kPcmVectorFull;
    }
    vector->bytes.insert(vector->bytes.end(), data, data + length);
    return kPcmVectorOk;
}

size_t audiovector_pop(PcmVector* vector, uint8_t* out, size_t length) {
    if (!vector || !out) return 0;
    std::lock_guard<std::mutex> hold(vector->lock);
    const size_t take = length < vector->bytes.size() ? length : vector->bytes.size();
    if (take == 0) return 0;
    memcpy(out, vector->bytes.data(), take);
    vector->bytes.erase(vector->bytes.begin(), vector->bytes.begin() + long(take));
    return take;
}

void audiovector_clear(PcmVector* vector) {
    if (!vector) return;
    std::lock_guard<std::mutex> hold(vector->lock);
    vector->bytes.clear();
}

void audiovector_destroy(PcmVector* vector) {
    if (!vector) return;
    std::lock_guard<std::mutex> hold(vector->lock);
    // Swapping with an empty vector gives back the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(vector->bytes);
}

size_t audiovector_size(PcmVector* vector) {
    if (!vector) return 0;
    std::lock_guard<std::mutex> hold(vector->lock);
    return vector->bytes.size();
}
