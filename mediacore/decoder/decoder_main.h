// The decoder application: decodes the access units queued for one decode channel (or several,
// argument groups separated by "--next-chan") and hands every picture to the logic.
//
// `decoder_main` runs on the caller's thread (the decode channel controller's thread) until the
// channel is stopped or the run fails. It never ends the process: errors of the run, of the codec
// kit's threads and of the input thread are printed on the error stream ("Codec error: ",
// "Exception caught: ") and turned into the result: 0, a kit error code, or 1.
#pragma once

// 0 on a normal end, the code of a codec error, 1 for any other error.
int decoder_main(int argc, char** argv);
