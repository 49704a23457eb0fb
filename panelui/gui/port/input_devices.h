// The toolkit's two input devices: the touch pointer (no group) and the panel encoder on the
// default group, which is created here so that every focusable widget built afterwards joins it.
// Main thread, once at GUI start.
#pragma once

#include <string>

// `touch_path` is the evdev device (the start-up passes <device root>/dev/input/event0).
void input_devices_init(const std::string& touch_path);
// The input devices' empty hook (nothing calls it yet).
void input_devices_hook();
