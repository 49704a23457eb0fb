// The programme's rate as the simulated logic follows it. The real logic outputs the programme
// at the format its registers are set to; off the device the encode channel's settings file
// ("<root>/tmp/encode_0.cfg", written by the engine before each start of the programme channel)
// stands for those registers.
#pragma once

#include <string>

namespace logic_peer {

// The programme channel's settings file below the device root.
std::string programme_settings_path();

// The "FrameRate=N" of a settings file's text (the first such line); 0 when there is none or N
// is not a whole number from 1 to 240.
int programme_rate_of(const std::string& text);

}  // namespace logic_peer
