// A PC on a control program's remote port: one UDP socket, each request sent once as the cloud
// frames it and its answer awaited.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "panelui/tests/support/panel_program.h"

namespace panel_testing {

class RemotePc {
  public:
    explicit RemotePc(int port);
    ~RemotePc();
    RemotePc(const RemotePc&) = delete;
    RemotePc& operator=(const RemotePc&) = delete;

    // Asks the device type until the program answers (it may still be starting).
    bool wait_started();
    // The JSON of the answer to one request ("" when none came).
    std::string ask(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json);
    // One plain frame (no JSON: command, sub-command, value); true when an answer with its
    // serial came.
    bool frame(uint8_t cmd, uint8_t d0, uint8_t d1);
    // Sends one request; its serial.
    uint8_t send(uint8_t cmd, uint8_t group, uint8_t sub, const std::string& json);
    // Sends bytes as they are (a frame and its payload).
    void send_raw(const std::string& bytes) { send_text(bytes); }
    // The JSON of the answer to the request with this serial ("" when none came in time); a bare
    // acknowledgement before it (a record request's) is passed over.
    std::string answer(uint8_t cmd, uint8_t serial, std::chrono::seconds within = kProgramWait);

  private:
    void send_text(const std::string& text);
    std::string receive(int ms);

    int port_;
    int fd_;
    uint8_t serial_ = 0;
};

}  // namespace panel_testing
