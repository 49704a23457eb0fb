// The names of the panel's key codes, as the key-test page shows them.
#pragma once

#include <string>

// The name of key code 1-99 ("AFV_1", "CUSTOM_10", "PGM_STILL", "T-Bar", ...); null for other
// codes and for the rocker diagonals 83-86, which have none.
const char* key_name(int code);

// The code the keypad board sends for a key given by its name or by its key code (1-99, as the
// key-test page shows it): the board's codes of 63-66 are swapped against the key codes (the
// program undoes it on input), so a simulated board sends the swapped code. -1 for an unknown
// word.
int board_key_code(const std::string& word);
