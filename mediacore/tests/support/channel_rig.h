// Test rig of an encode channel: a sandbox with the codec device and the mailbox window mapped
// from it, a channel's settings record made the way the engine makes it (settings file and seven
// words), and a logic peer thread that fills and releases the posted pictures.
#pragma once

#include <memory>
#include <string>

#include "mediacore/encoder/config/config_file.h"
#include "mediacore/encoder/encoder_app.h"
#include "mediacore/encoder/encoder_command_line.h"
#include "mediacore/encoder/picture_handover.h"
#include "mediacore/encoder/vcu_config.h"
#include "platform/logic_peer/logic_peer.h"
#include "platform/vcu/kit_settings.h"
#include "platform/testing/sandbox.h"

namespace testing_support {

// A device root with the codec device and the mailbox window mapped from it.
class ChannelSandbox : public SandboxRoot {
  public:
    ChannelSandbox() {
        write("dev/hwcodecIP", "");
        write("tmp/.keep", "");
        MailboxResetForTests();
        MailboxWindow();
        // The tests' logic hands slots back at once, not at the channel's rate.
        PicturePacingForTests(false);
        for (auto& byte : encode_enable)
            byte = 0;
    }
    ~ChannelSandbox() {
        PicturePacingForTests(true);
        MailboxResetForTests();
    }
};

// The settings record of channel `chID` encoding `videoID` at the given size, as a run parses it.
inline std::unique_ptr<ConfigFile> channel_config(int chID, int videoID, int width, int height,
                                                  int fps = 60, int kbps = 2000) {
    vcu_config_data_init(videoID, width, height, fps, kbps);
    auto cfg = std::make_unique<ConfigFile>();
    SetEncoderConfigDefaults(*cfg);
    CfgParser parser;
    const std::string file = "/tmp/encode_" + std::to_string(videoID) + ".cfg";
    const std::string ch = std::to_string(chID), video = std::to_string(videoID);
    const char* argv[] = {"",         "-cfg",      file.c_str(), "--chID",
                          ch.c_str(), "--videoID", video.c_str()};
    ParseCommandLine(7, argv, *cfg, parser);
    AL_Settings_SetDefaultParam(&cfg->settings);
    CompleteEncoderConfig(*cfg);
    ValidateEncoderConfig(*cfg);
    return cfg;
}

// The simulated logic at a fast clock (tests stay short).
class PeerThread {
  public:
    explicit PeerThread(logic_peer::LogicPeerOptions options = fast()) {
        ok_ = peer_.start(options, &reason_);
    }
    ~PeerThread() { peer_.stop(); }
    bool ok() const { return ok_; }
    const std::string& reason() const { return reason_; }
    logic_peer::SlotCounters counters(size_t slot) const { return peer_.counters(slot); }
    static logic_peer::LogicPeerOptions fast() {
        logic_peer::LogicPeerOptions o;
        o.rate = 240;
        return o;
    }

  private:
    logic_peer::LogicPeer peer_;
    bool ok_ = false;
    std::string reason_;
};

}  // namespace testing_support
