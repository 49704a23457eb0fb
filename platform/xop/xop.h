// The RTSP server kit the RTSP outputs are written against, as a stand-in of our own.
//
// It listens for real (a taken port makes Start fail) and reports real TCP clients through the
// sessions' connected and disconnected callbacks, but it speaks no RTSP, RTP or SDP: every pushed
// frame is recorded (see xop_sim.h) and appended, channel 0 to `video.h264` and channel 1 to
// `audio.aac`, below `<device root>/tmp/rtsp-out/<session suffix>/` (fresh for each session).
//
// Threads: the server's own thread accepts and watches clients and runs the callbacks; PushFrame
// may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace xop {

using MediaSessionId = uint32_t;

enum MediaChannelId { channel_0 = 0, channel_1 = 1 };

enum FrameType : uint8_t { VIDEO_FRAME_I = 1, VIDEO_FRAME_P = 2, AUDIO_FRAME = 17 };

struct AVFrame {
    explicit AVFrame(uint32_t size = 0)
        : buffer(new uint8_t[size + 1], std::default_delete<uint8_t[]>()), size(size) {}
    std::shared_ptr<uint8_t> buffer;
    uint32_t size;
    uint8_t type = 0;
    uint32_t timestamp = 0;
};

class MediaSource {
  public:
    virtual ~MediaSource() = default;
    virtual const char* kind() const = 0;
};

class H264Source : public MediaSource {
  public:
    static H264Source* CreateNew(uint32_t framerate = 25);
    // 90 kHz clock.
    static uint32_t GetTimestamp();
    const char* kind() const override { return "H264"; }
    uint32_t framerate = 25;
};

class H265Source : public MediaSource {
  public:
    static H265Source* CreateNew(uint32_t framerate = 25);
    static uint32_t GetTimestamp();
    const char* kind() const override { return "H265"; }
    uint32_t framerate = 25;
};

class AACSource : public MediaSource {
  public:
    static AACSource* CreateNew(uint32_t samplerate = 44100, uint32_t channels = 2,
                                bool has_adts = true);
    // The sample clock.
    static uint32_t GetTimestamp(uint32_t samplerate = 44100);
    const char* kind() const override { return "AAC"; }
    uint32_t samplerate = 44100, channels = 2;
    bool has_adts = true;
};

using NotifyConnectedCallback =
    std::function<void(MediaSessionId session_id, std::string peer_ip, uint16_t peer_port)>;
using NotifyDisconnectedCallback = NotifyConnectedCallback;

class MediaSession {
  public:
    static MediaSession* CreateNew(std::string url_suffix = "live");
    ~MediaSession();
    // Takes the source; false for a channel that has one.
    bool AddSource(MediaChannelId channel, MediaSource* source);
    bool RemoveSource(MediaChannelId channel);
    void AddNotifyConnectedCallback(const NotifyConnectedCallback& callback);
    void AddNotifyDisconnectedCallback(const NotifyDisconnectedCallback& callback);
    std::string GetRtspUrlSuffix() const { return suffix_; }

  private:
    friend class RtspServer;
    explicit MediaSession(std::string suffix) : suffix_(std::move(suffix)) {}
    std::string suffix_;
    MediaSource* sources_[2] = {};
    NotifyConnectedCallback connected_;
    NotifyDisconnectedCallback disconnected_;
    MediaSessionId id_ = 0;
};

class EventLoop {
  public:
    explicit EventLoop(uint32_t num_threads = 1) : threads_(num_threads) {}
    uint32_t threads() const { return threads_; }

  private:
    uint32_t threads_;
};

class RtspServer {
  public:
    static std::shared_ptr<RtspServer> Create(EventLoop* loop);
    ~RtspServer();
    // Listens on ip:port; false when it cannot (port taken, bad address).
    bool Start(std::string ip, uint16_t port, uint32_t max_num_conn = 100);
    void Stop();
    // Takes the session; its id (0 when refused).
    MediaSessionId AddSession(MediaSession* session);
    void RemoveSession(MediaSessionId session_id);
    bool PushFrame(MediaSessionId session_id, MediaChannelId channel, AVFrame frame);

    struct Impl;

  private:
    RtspServer() = default;
    std::unique_ptr<Impl> impl_;
};

}  // namespace xop
