// The test main of the NDI device harness: one encode-mode device that publishes the engine's
// programme, fed through the gated queues of the NDI|HX output (ndi_hx_gated_queues.h).
//
// `NDI_Test_Main` blocks: it raises the gate `ndi_tx_enabled`, then waits in 1 s steps until
// someone lowers it (`ndi_tx_enabled_test_and_clear`), then stops and destroys the device and
// disables the queues. Nothing in the engine calls it.
#pragma once

#include "mediacore/outputs/ndi/ndi_dev.h"

// 1 after a run, -1 when the device could not be created or started.
int NDI_Test_Main(const char* source_name);
// The test's holder (profile path "/tmp/NDI6/ndi6-config.v1.json").
NDI_Dev_Ctrl* ndi_test_ctrl();
// Prints and fills the test stream description (1280x720 at 60, H.264, 48 kHz stereo).
void NDI_Test_Get_Stream_Info(NdiDevEncodeParams* params);

// The queue consumers (callbacks of the encode parameters).
int ndi_test_video_consumer(NdiDevFrameRequest* request);
int ndi_test_audio_consumer(NdiDevFrameRequest* request);
int ndi_test_proxy_consumer(NdiDevFrameRequest* request);
