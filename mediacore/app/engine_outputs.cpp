/*
 * Builds the list of output descriptors on the first call and hands the registry that same vector;
 * later calls return a reference to it, not a copy.
 */
#include "mediacore/app/engine_outputs.h"

#include "mediacore/outputs/h264/output_registry.h"
#include "mediacore/outputs/ndi/ndi_output.h"
#include "mediacore/outputs/record/record_output.h"
#include "mediacore/outputs/rtmp/rtmp_output.h"
#include "mediacore/outputs/rtsp/rtsp_output.h"

const std::vector<const OutputDescriptor*>& engine_outputs() {
    static const std::vector<const OutputDescriptor*> list = {
        &kRecordOutput, &kRtmpOutput, &kNdiHxOutput, &kNdiTxOutput, &kRtspOutput,
    };
    return list;
}

void engine_outputs_install() {
    output_registry_install(engine_outputs());
}
