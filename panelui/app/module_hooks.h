// Connects modules that reach each other through installed callbacks (so that each can be tested
// alone): the board takes, the engine replies handed on by the mixer, the audio-board sender.
#pragma once

void module_hooks_install();
