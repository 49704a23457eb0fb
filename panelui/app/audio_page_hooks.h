// Hands the audio pages the audio-effect board of the front-panel room.
#pragma once

void audio_board_ops_install();
