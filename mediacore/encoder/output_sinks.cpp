/*
 * Writes what the encoder produces to files, digests and the stream writer. Each sink opens its
 * output in its constructor, except the rate-control one, which checks its folder there and opens
 * files on demand. Buffers then arrive one by one through ProcessFrame, where null is ignored.
 * Totals and digests build up in members and are complete only at destruction, so a sink has to be
 * destroyed for its closing text to appear. Files share one opener, which makes later write errors
 * throw.
 */
#include "mediacore/encoder/output_sinks.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <numeric>

#include "common/regular_file.h"
#include "mediacore/encoder/config/cfg_values.h"
#include "mediacore/encoder/stream_file_report.h"
#include "mediacore/runtime/logger.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_convert.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_rtos.h"

namespace {

// The run's files (Stream.bin on every encode run) are opened, and emptied, by the one safe
// opener: a link planted at the name is refused rather than its target truncated, and a FIFO never
// holds the run. The kit's opener then takes that very file through the descriptor's entry in
// /proc, not the name again; a failed write throws.
void open_for_writing(std::ofstream& file, const std::string& path, bool binary) {
    const std::string resolved = host::output_path(path);
    RegularFileResult why = RegularFileResult::Ok;
    const int fd = regular_file_open_write(resolved, RegularFileWrite::CreateEmpty, &why);
    // Saved at once, because the string building and calls below may change errno before it is
    // turned into text.
    const int error = errno;
    const std::string refused = "Can't open file for writing: '" + resolved + "'";
    if (fd < 0) {
        // The run fails and so does every later one while this stays: the operator hears why.
        const bool kind =
            why == RegularFileResult::NotRegular || why == RegularFileResult::LeavesRoot;
        stream_file_refused(path +
                            (kind ? " refused: " + regular_file_refusal(resolved, why)
                                  : " cannot be written: " + std::string(std::strerror(error))));
        throw std::runtime_error(kind ? refused + ": " + regular_file_refusal(resolved, why)
                                      : refused);
    }
    stream_file_opened();
    try {
        open_output_file(file, "/proc/self/fd/" + std::to_string(fd), binary);
    } catch (const std::runtime_error&) {
        ::close(fd);
        // The descriptor is closed on this path and on the normal one; once opened, the stream has
        // a descriptor of its own.
        throw std::runtime_error(refused);
    }
    ::close(fd);
    // Set after the opening, so it governs the writes. It is also why the destructors below catch:
    // an exception leaving a destructor would end the program.
    file.exceptions(std::ios::badbit);
}

}  // namespace

// The caller owns the returned sink.
IFrameSink* CreateBitstreamWriter(std::string path, ConfigFile const& cfg) {
    if (cfg.two_pass == 1) return new NullFrameSink();
    return new BitstreamWriter(std::move(path), cfg);
}

// ---- BitstreamWriter ----

bool BitstreamFileWanted(ConfigFile const& cfg) {
    return !cfg.rec_file.empty() || !cfg.md5RecFile.empty() || !cfg.md5StreamFile.empty();
}

// The configuration is copied, so ProcessFrame and the destructor do not depend on the caller's
// object staying alive or unchanged.
BitstreamWriter::BitstreamWriter(std::string path, ConfigFile const& cfg)
    : write_file_(BitstreamFileWanted(cfg)), cfg_(cfg) {
    open_for_writing(file_, path, true);
}

BitstreamWriter::~BitstreamWriter() {
    stream_hook_finish(cfg_.videoID);
    const AL_TRCParam& rc = cfg_.settings.chan.rc;
    const int64_t bits = static_cast<int64_t>(bytes_) * 8;
    const float layers = 1.0f;  // one layer per channel
    // Frame rate over clock ratio is frames per millisecond, so the result is bits per
    // millisecond, which equals kbit/s. At 30 and 1000, 300 frames last 10000 ms, and 3750000
    // bytes give 3000 Kbps.
    const float rate =
        static_cast<float>(bits) / (static_cast<float>(frame_count_) /
                                    (static_cast<float>(rc.frame_rate) / rc.clock_ratio * layers));
    LogVerbose(5, "Achieved bitrate = %.4f Kbps\n", rate);
    try {
        file_.flush();
        file_.close();
    } catch (const std::exception&) {
        // Nothing more can be done about a stream file that cannot be closed; the outputs have
        // every unit.
    }
}

void BitstreamWriter::ProcessFrame(AL_TBuffer* stream) {
    if (!stream) return;
    // The file is written before the stream writer runs, so a unit that the writer gives up below
    // is still in the file.
    if (write_file_)
        ForEachStreamPiece(stream, [this](const uint8_t* data, size_t size) {
            file_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        });
    try {
        // When the call throws, frame_count_ stays as it was, while bytes_ goes in by pointer and
        // keeps what was added before the throw.
        frame_count_ += stream_writer_write(stream, cfg_.settings, cfg_.videoID, &bytes_);
    } catch (const StreamWriterError& e) {
        // The channel goes on: this unit and the rest of the buffer are lost, the next delimiter
        // starts afresh.
        LOG_I("stream writer of video id %d: %s; unit dropped", cfg_.videoID, e.what());
        stream_hook_drop_unit(cfg_.videoID);
    }
}

// ---- StreamMd5Sink ----

StreamMd5Sink::StreamMd5Sink(const std::string& path) {
    open_for_writing(file_, path, true);
}

StreamMd5Sink::~StreamMd5Sink() {
    try {
        // std::endl flushes here, so a full disk shows up inside the try and not later.
        file_ << md5_.Finish() << std::endl;
    } catch (const std::exception&) {
    }
}

void StreamMd5Sink::ProcessFrame(AL_TBuffer* stream) {
    if (stream) md5_.ProcessStream(stream);
}

// ---- RecFileWriter ----

RecFileWriter::RecFileWriter(const std::string& path) {
    open_for_writing(file_, path, true);
}

void RecFileWriter::ProcessFrame(AL_TBuffer* picture) {
    if (!picture) return;
    // A false return becomes an exception that names the format, so a picture missing from the
    // file does not go unnoticed.
    if (!WriteOneFrame(file_, picture))
        throw std::runtime_error("Can't write the reconstructed picture: format " +
                                 cfg_fourcc_to_text(AL_PixMapBuffer_GetFourCC(picture)));
}

// ---- BitrateWriter ----

BitrateWriter::BitrateWriter(std::string path, ConfigFile const& cfg) {
    const AL_TRCParam& rc = cfg.settings.chan.rc;
    // Frames per second: 30 with a clock ratio of 1000 gives 30, with 1001 about 29.97.
    frame_rate_ = static_cast<float>(rc.frame_rate) / static_cast<float>(rc.clock_ratio) * 1000.0f;
    open_for_writing(file_, path, true);
}

BitrateWriter::~BitrateWriter() {
    try {
        file_ << "]" << std::endl;
        file_.close();
    } catch (const std::exception&) {
    }
}

void BitrateWriter::ProcessFrame(AL_TBuffer* stream) {
    if (!stream) return;
    // Entries still unfinished after the call stay in pending_ for the next buffer, so a picture
    // spread over several buffers is reported once, with its whole size.
    split_picture_sizes(stream, pending_);
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!it->finished) {
            ++it;
            continue;
        }
        report(it->size);
        // Erasing from a deque invalidates iterators, so the loop goes on from the one returned.
        it = pending_.erase(it);
    }
}

// Bits over milliseconds give the Kbps figures. At 25 frames per second a picture of 5000 bytes is
// 40000 bits in 40 ms, so 1000 Kbps alone. The window divides by the pictures it holds, so the
// first 29 reports average over fewer than 30.
void BitrateWriter::report(int32_t size) {
    frame_counter_ += 1;
    const int64_t bits = static_cast<int64_t>(size) * 8;
    window_.push_back(bits);
    if (window_.size() > kWindowSize) window_.pop_front();
    total_ += bits;
    const int64_t sum = std::accumulate(window_.begin(), window_.end(), int64_t{0});
    const float n = static_cast<float>(window_.size());
    const float window_rate = static_cast<float>(sum) / (n / frame_rate_ * 1000.0f);
    const float alone = static_cast<float>(bits) / (1.0f / frame_rate_ * 1000.0f);
    const float total_rate =
        static_cast<float>(total_) / (static_cast<float>(frame_counter_) / frame_rate_ * 1000.0f);
    if (frame_counter_ == 1)
        file_ << "["
              << "{ \"line_type\" : \"header\", \"window size\" : " << kWindowSize
              << ", \"units\" : \"size in bytes, bitrate in Kbps\" }";
    // The comma goes before each picture's object, after the header object, so none is left
    // dangling before the closing bracket.
    file_ << "," << std::endl;
    file_ << "{ \"frame\" : " << frame_counter_ << ", \"size \" : " << size
          << ", \"window bitrate\" : " << window_rate << ", \"bitrate alone\" : " << alone
          << ", \"total bitrate\" : " << total_rate << "}";
}

// ---- SinkRateCtrlMeta ----

SinkRateCtrlMeta::SinkRateCtrlMeta(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty()) throw std::runtime_error("Output directory for stat is not set");
    // The folder is opened only to prove that it exists, so a bad path fails at construction and
    // not at the first statistics record.
    DIR* dir = host::device_opendir(folder_);
    if (!dir) throw std::runtime_error("Output directory for stat does not exist");
    closedir(dir);
}

void SinkRateCtrlMeta::ProcessFrame(AL_TBuffer* stream) {
    if (!stream) return;
    auto* meta = reinterpret_cast<AL_TRateCtrlMetaData*>(
        AL_Buffer_GetMetaData(stream, AL_META_TYPE_RATECTRL));
    if (!meta) return;
    // Bit 1 of the flags asks for motion vectors and bit 0 for statistics. Each file is created at
    // the first buffer with its bit set, so an unused kind leaves no file, and a failed opening
    // throws from here.
    if ((meta->uModeFlags & 2) && !motion_vectors_.is_open())
        open_for_writing(motion_vectors_, folder_ + "/motion_vectors.bin", false);
    if ((meta->uModeFlags & 1) && !statistics_.is_open())
        open_for_writing(statistics_, folder_ + "/rate_ctrl_stats.txt", false);
    if (meta->uModeFlags & 1)
        statistics_ << "NumBytes: " << meta->uNumBytes << ", MinQP: " << meta->iMinQP
                    << ", MaxQP: " << meta->iMaxQP << ", NumSkip: " << meta->uNumSkip
                    << ", NumIntra: " << meta->uNumIntra << "\n";
    // The flag may be set without a vector buffer; then nothing is written for this picture.
    if ((meta->uModeFlags & 2) && meta->pMVBuf)
        motion_vectors_.write(reinterpret_cast<const char*>(AL_Buffer_GetData(meta->pMVBuf)),
                              static_cast<std::streamsize>(AL_Buffer_GetSize(meta->pMVBuf)));
}

// ---- YuvMd5Calculator ----

YuvMd5Calculator::YuvMd5Calculator(std::string path, ConfigFile const& cfg)
    : target_fourcc_(cfg.rec_fourcc) {
    // An empty path leaves out_ null: pictures are still hashed, but the destructor prints
    // nothing.
    if (path == "stdout") {
        out_ = &std::cout;
    } else if (!path.empty()) {
        open_for_writing(file_, path, true);
        out_ = &file_;
    }
}

YuvMd5Calculator::~YuvMd5Calculator() {
    try {
        if (out_) *out_ << md5_.Finish() << std::endl;
    } catch (const std::exception&) {
    }
    conversion_.reset();
}

void YuvMd5Calculator::ProcessFrame(AL_TBuffer* picture) {
    if (!picture) return;
    const AL_TBuffer* hashed = picture;
    const TFourCC fourcc = AL_PixMapBuffer_GetFourCC(picture);
    // A compressed picture is not converted even when its format differs; it is hashed as it
    // stands.
    if (fourcc != target_fourcc_ && !AL_IsCompressed(fourcc)) {
        const AL_TDimension dim = AL_PixMapBuffer_GetDimension(picture);
        if (conversion_) {
            const AL_TDimension have = AL_PixMapBuffer_GetDimension(conversion_.get());
            // The conversion buffer is reused while it is large enough both ways: one set to
            // 1920x1080 takes 1280x720, but not 1080x1920. The size compared is the one last set,
            // so going back up after a smaller picture allocates again.
            if (have.iWidth < dim.iWidth || have.iHeight < dim.iHeight) conversion_.reset();
        }
        if (!conversion_) {
            AL_TBuffer* buffer = AllocateDefaultYuvIOBuffer(dim, target_fourcc_);
            if (!buffer)
                throw std::runtime_error("Couldn't allocate reconstruct conversion buffer");
            // The buffer comes from the kit, so the shared pointer must release it with the kit's
            // function instead of delete.
            conversion_.reset(buffer, AL_Buffer_Destroy);
        }
        const AL_FConvertPicture convert = AL_GetConvertFunction(fourcc, target_fourcc_);
        // A reused buffer may still carry a larger picture's size, which would add stale rows to
        // the digest.
        AL_PixMapBuffer_SetDimension(conversion_.get(), dim);
        if (!convert)
            throw std::runtime_error("Can't find a conversion function suitable for format");
        // Only tiled sources are converted; a raw picture in another format than the target ends
        // the run here.
        if (!AL_IsTiled(fourcc)) throw std::runtime_error("FourCC must be in Tile mode");
        convert(picture, conversion_.get());
        hashed = conversion_.get();
    }
    // The digest is that of the reconstructed file: the visible rows, not the buffer's padding
    // (whose bytes no file holds). A compressed or tiled picture has no raw form: its chunks.
    const TFourCC hashed_fourcc = AL_PixMapBuffer_GetFourCC(hashed);
    if (!AL_IsTiled(hashed_fourcc) && !AL_IsCompressed(hashed_fourcc))
        ForEachRawPicturePiece(hashed,
                               [this](const uint8_t* row, size_t size) { md5_.Update(row, size); });
    else
        for (int chunk = 0; chunk < AL_Buffer_GetChunkCount(hashed); ++chunk)
            md5_.Update(AL_Buffer_GetDataChunk(hashed, chunk),
                        AL_Buffer_GetSizeChunk(hashed, chunk));
}
