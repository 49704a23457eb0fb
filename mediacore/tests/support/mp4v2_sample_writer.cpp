/*
 * Turns an H.264 byte stream into an MP4 file with one video track. The writer loads the input,
 * finds the start codes and hands each unit, start code included, to the packet function, which
 * picks the mp4v2 call by the unit's header byte. The first SPS creates the track, so picture
 * units ahead of it are dropped. Two flags shared by both functions keep repeated parameter sets
 * out of the track.
 */
#include "mediacore/tests/support/mp4v2_sample_writer.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {
// 20 MiB (20,971,520 bytes), allocated in full for each run; input beyond it is not read.
constexpr size_t kInputLimit = 20u << 20;
// Reset at the start of each run. They belong to the process and not to a file, so two files must
// not be written at the same time.
bool sps_added = false;
bool pps_added = false;
}  // namespace

void mp4_video_packet_process(MP4FileHandle file, MP4TrackId* track, uint8_t* data, int size) {
    if (!data || size < 5) return;
    std::printf("==dbg naldata:0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n", data[0], data[1],
                data[2], data[3], data[4], size > 5 ? data[5] : 0);
    // The whole byte is compared, not just its five type bits: 0x65 is type 5 like 0x25, but goes
    // to the default case and is not written.
    const uint8_t header = data[4];
    const uint8_t* nal = data + 4;
    const int nal_size = size - 4;
    switch (header) {
        case 0x21:
        case 0x25: {
            if (*track == MP4_INVALID_TRACK_ID) return;
            // The start code becomes the unit's length.
            data[0] = static_cast<uint8_t>(nal_size >> 24);
            data[1] = static_cast<uint8_t>(nal_size >> 16);
            data[2] = static_cast<uint8_t>(nal_size >> 8);
            data[3] = static_cast<uint8_t>(nal_size);
            // The sample is the 4-byte big-endian length plus the unit, so a unit of 1000 bytes
            // starts with 00 00 03 E8. The caller's buffer is changed in place, which the scan
            // allows because it has already found the next start code. Without a duration of its
            // own the sample gets the track's 3000 ticks, 1/30 s at 90000.
            MP4WriteSample(file, *track, data, static_cast<uint32_t>(size), MP4_INVALID_DURATION, 0,
                           header == 0x25);
            break;
        }
        case 0x67:
            // Bytes 1 to 3 of the SPS are profile, compatibility flags and level, hence the
            // minimum of 4 bytes. The final 3 means length fields of 3 + 1 = 4 bytes, matching the
            // samples.
            if (*track == MP4_INVALID_TRACK_ID && nal_size >= 4) {
                *track =
                    MP4AddH264VideoTrack(file, 90000, 3000, 1920, 1080, nal[1], nal[2], nal[3], 3);
                if (*track == MP4_INVALID_TRACK_ID) return;
                MP4SetVideoProfileLevel(file, 0x7F);
            }
            if (!sps_added && *track != MP4_INVALID_TRACK_ID) {
                MP4AddH264SequenceParameterSet(file, *track, nal, static_cast<uint16_t>(nal_size));
                sps_added = true;
            }
            break;
        case 0x68:
            if (!pps_added && *track != MP4_INVALID_TRACK_ID) {
                MP4AddH264PictureParameterSet(file, *track, nal, static_cast<uint16_t>(nal_size));
                pps_added = true;
            }
            break;
        default:
            break;
    }
}

int mp4v2_sample_write(const char* input, const char* output, int pause_ms) {
    sps_added = pps_added = false;
    MP4FileHandle file = MP4Create(output, 0, 90000);
    if (file == MP4_INVALID_FILE_HANDLE) {
        std::printf("open file fialed.\n");
        return -1;
    }
    MP4SetTimeScale(file, 90000);
    FILE* in = std::fopen(input, "rb");
    if (!in) {
        std::printf("failed to open input file %s\n", "geth264.h264");
        MP4Close(file);
        return -1;
    }
    std::vector<uint8_t> data(kInputLimit);
    const size_t size = std::fread(data.data(), 1, data.size(), in);
    std::fclose(in);
    for (size_t i = 0; i < size && i < 1024; ++i)
        std::printf("%02x%s", data[i], (i + 1) % 16 ? " " : "\n");
    std::printf("\n");
    MP4TrackId track = MP4_INVALID_TRACK_ID;
    auto is_start = [&](size_t i) {
        return i + 4 <= size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 &&
               data[i + 3] == 1;
    };
    size_t start = 0;
    while (start < size && !is_start(start))
        ++start;
    while (start < size) {
        // Begins behind the unit's own start code, which would otherwise be found again and give
        // an empty unit without end.
        size_t next = start + 4;
        while (next < size && !is_start(next))
            ++next;
        mp4_video_packet_process(file, &track, data.data() + start, static_cast<int>(next - start));
        if (pause_ms > 0) usleep(static_cast<useconds_t>(pause_ms) * 1000);
        start = next;
    }
    MP4Close(file);
    return 0;
}
