// The programme safe signal: a fallback picture (type 0), the safe input (type 1), an input
// (type 2) or the test pattern (type 3) put on the programme. Main thread only.
#pragma once

constexpr int kSafeTestPattern = 3;
constexpr int kSafeIndexMax = 10;

// The on (type, port) or off (type) step alone.
void setPgmSafeSignal(int on, int type, int port);
// Toggles the same type and port; another type or port replaces the stored one and switches on.
void switchPgmSafeSignal(int type, int port);
// Run by every take, apply and manual take end: test pattern off when it was the signal; state off.
void pgm_safe_signal_reset();

bool pgm_safe_signal_on();
int pgm_safe_signal_type();
int pgm_safe_signal_port();

// Safe input (UserSetting byte 1676): values above 10 are ignored.
void pgm_safe_index_set(int i);
int pgm_safe_index_get();

// Tests: off, type and port -1.
void safe_signal_state_reset();
