// The decoder application's entry: runs one decode channel on the argument vector that
// DecoderCtrl builds ("-avc", "-in", "test.h264", "--prealloc-args" WxH:progr:420:8:AVC_HIGH:L,
// "--chID" N, "--fps" F) and returns when its input ends.
#pragma once

int decoder_main(int argc, char** argv);
