// The failures that leave an encode channel run.
//
// `codec_error` carries the codec kit's code (128 and above: errors, 1 to 127: warnings) with the
// kit's text for it; `channel_runtime_error` stands for a channel that ended with an ordinary
// error whose text was already printed (its message is empty).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class codec_error : public std::runtime_error {
  public:
    codec_error(const std::string& message, int32_t code)
        : std::runtime_error(message), code_(code) {}
    int32_t Code() const { return code_; }

  private:
    int32_t code_;
};

class channel_runtime_error : public std::runtime_error {
  public:
    channel_runtime_error() : std::runtime_error("") {}
};
