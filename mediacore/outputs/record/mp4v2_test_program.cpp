/*
 * Turns an H.264 start-code stream into an MP4 file. The main function creates the output, loads
 * the input into memory, prints its first bytes, then passes each unit to the packet function,
 * which changes the buffer in place. The track and parameter-set flags carry over between units,
 * so nothing is stored until an SPS has created the track.
 */
#include "mediacore/outputs/record/mp4v2_test_program.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/regular_file.h"
#include "platform/host_paths.h"

namespace {

constexpr size_t kInputLimit = 20u << 20;
constexpr size_t kPrintedBytes = 1024;

// The first kInputLimit bytes of a regular file; false when it cannot be opened or is not one.
bool read_input(const std::string& path, std::vector<uint8_t>* data) {
    RegularFileResult result;
    const int fd = regular_file_open(path, UINT64_MAX, &result);
    if (fd < 0) return false;
    data->assign(kInputLimit, 0);
    size_t size = 0;
    while (size < data->size()) {
        const ssize_t n = read(fd, data->data() + size, data->size() - size);
        // An error ends the loop just as the end of the file does; what was read so far is kept.
        if (n <= 0) break;
        size += static_cast<size_t>(n);
    }
    close(fd);
    data->resize(size);
    return true;
}

bool start_code_at(const std::vector<uint8_t>& data, size_t i) {
    return i + 4 <= data.size() && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 &&
           data[i + 3] == 1;
}

}  // namespace

void mp4_video_packet_process(Mp4v2TestFile& out, uint8_t* data, int size) {
    if (!data || size < 5) return;
    std::printf("==dbg naldata:0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n", data[0], data[1],
                data[2], data[3], data[4], size > 5 ? data[5] : 0);
    const uint8_t header = data[4];
    const uint8_t* nal = data + 4;
    const int nal_size = size - 4;
    switch (header) {
        case 0x21:
        case 0x25:
            // Without a track there is nowhere to write, so slices before the first SPS are
            // dropped.
            if (out.track == MP4_INVALID_TRACK_ID) return;
            // The length overwrites the start code, high byte first: a 1004-byte unit has nal_size
            // 1000, giving 00 00 03 E8. The sample then spans all 1004 bytes.
            data[0] = static_cast<uint8_t>(nal_size >> 24);
            data[1] = static_cast<uint8_t>(nal_size >> 16);
            data[2] = static_cast<uint8_t>(nal_size >> 8);
            data[3] = static_cast<uint8_t>(nal_size);
            MP4WriteSample(out.file, out.track, data, static_cast<uint32_t>(size),
                           MP4_INVALID_DURATION, 0, header == 0x25);
            break;
        case 0x67:
            if (out.track == MP4_INVALID_TRACK_ID && nal_size >= 4) {
                // The three SPS bytes after the header give profile, compatibility and level,
                // hence the test for four bytes. The last 3 is the length field's size minus one,
                // matching the four-byte prefix; 3000 of 90000 ticks make 30 pictures a second.
                out.track = MP4AddH264VideoTrack(out.file, 90000, 3000, 1920, 1080, nal[1], nal[2],
                                                 nal[3], 3);
                if (out.track == MP4_INVALID_TRACK_ID) return;
                MP4SetVideoProfileLevel(out.file, 0x7F);
            }
            if (!out.sps_added && out.track != MP4_INVALID_TRACK_ID) {
                MP4AddH264SequenceParameterSet(out.file, out.track, nal,
                                               static_cast<uint16_t>(nal_size));
                out.sps_added = true;
            }
            break;
        case 0x68:
            // A PPS that comes before the track is skipped without setting the flag, so a later
            // one can still be added.
            if (!out.pps_added && out.track != MP4_INVALID_TRACK_ID) {
                MP4AddH264PictureParameterSet(out.file, out.track, nal,
                                              static_cast<uint16_t>(nal_size));
                out.pps_added = true;
            }
            break;
        default:
            break;
    }
}

int savemp4_test_main() {
    Mp4v2TestFile out;
    out.file = MP4Create(host::output_path(kMp4v2TestOutput).c_str(), 0, 90000);
    if (out.file == MP4_INVALID_FILE_HANDLE) {
        std::printf("open file fialed.\n");
        return -1;
    }
    MP4SetTimeScale(out.file, 90000);
    std::vector<uint8_t> data;
    if (!read_input(host::output_path(kMp4v2TestInput), &data)) {
        std::printf("failed to open input file %s\n", "geth264.h264");
        MP4Close(out.file);
        return -1;
    }
    for (size_t i = 0; i < data.size() && i < kPrintedBytes; ++i)
        std::printf("%02x%s", data[i], (i + 1) % 16 ? " " : "\n");
    std::printf("\n");
    size_t start = 0;
    // Bytes before the first start code are skipped; with no start code at all, no unit is
    // written.
    while (start < data.size() && !start_code_at(data, start))
        ++start;
    while (start < data.size()) {
        // The search begins behind this unit's own start code. With codes at 0 and 30 the unit is
        // bytes 0 to 29; the last unit runs to the end of the data.
        size_t next = start + 4;
        while (next < data.size() && !start_code_at(data, next))
            ++next;
        mp4_video_packet_process(out, data.data() + start, static_cast<int>(next - start));
        usleep(kMp4v2TestPauseMs * 1000);
        start = next;
    }
    MP4Close(out.file);
    return 0;
}
