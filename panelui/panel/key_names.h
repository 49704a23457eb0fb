// The names of the panel's key codes, as the key-test page shows them.
#pragma once

// The name of key code 1-99 ("AFV_1", "CUSTOM_10", "PGM_STILL", "T-Bar", ...); null for other
// codes and for the rocker diagonals 83-86, which have none.
const char* key_name(int code);
