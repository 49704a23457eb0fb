/*
 * Forwards run-time commands to the encoder handle, or notes them for the owner to carry out. Most
 * commands make one kit call whose boolean result goes to Check(), which writes a line only on
 * refusal and lets the caller continue; no command returns a status. Input and HDR changes make no
 * kit call: they set a flag and an index that stay until Reset(), so the owner has to clear them,
 * run the commands and then query, in that order.
 */
#include "mediacore/encoder/commands_sender.h"

#include <iostream>

#include "platform/vcu/enc_settings.h"

CommandsSender::CommandsSender(AL_HEncoder encoder) : CommandsSender(encoder, std::cerr) {}

CommandsSender::CommandsSender(AL_HEncoder encoder, std::ostream& report)
    : encoder_(encoder), report_(report) {}

// Clears only the flags. The indices keep their last values, so they mean something only while
// their flag is set.
void CommandsSender::Reset() {
    input_pending_ = false;
    hdr_pending_ = false;
}

// The index is overwritten even when the result is false, with 0 or the last one noted, so callers
// must look at the result first.
bool CommandsSender::HasInputChange(int32_t& index) const {
    index = input_index_;
    return input_pending_;
}

bool CommandsSender::HasHDRChange(int32_t& index) const {
    index = hdr_index_;
    return hdr_pending_;
}

// The kit call is evaluated as this method's argument, so the error code is read right after the
// refusal, with no other kit call from here in between. The call text is fixed: it names the
// setter, not the refused value.
void CommandsSender::Check(bool ok, const char* call) {
    if (ok) return;
    report_ << call << " failed with error : " << AL_Encoder_GetLastError(encoder_) << std::endl;
}

// The notices report nothing: the kit takes them as hints.
void CommandsSender::NotifySceneChange(int ahead) {
    AL_Encoder_NotifySceneChange(encoder_, ahead);
}
void CommandsSender::NotifyIsLongTerm() {
    AL_Encoder_NotifyIsLongTerm(encoder_);
}
void CommandsSender::NotifyUseLongTerm() {
    AL_Encoder_NotifyUseLongTerm(encoder_);
}

void CommandsSender::RestartGop() {
    Check(AL_Encoder_RestartGop(encoder_), "AL_Encoder_RestartGop(hEnc)");
}
void CommandsSender::RestartGopRecoveryPoint() {
    Check(AL_Encoder_RestartGopRecoveryPoint(encoder_), "AL_Encoder_RestartGopRecoveryPoint(hEnc)");
}
void CommandsSender::SetGopLength(int length) {
    Check(AL_Encoder_SetGopLength(encoder_, length), "AL_Encoder_SetGopLength(hEnc, gopLength)");
}
void CommandsSender::SetGopNumB(int numB) {
    Check(AL_Encoder_SetGopNumB(encoder_, numB), "AL_Encoder_SetGopNumB(hEnc, numB)");
}
void CommandsSender::SetFreqIDR(int freqIDR) {
    Check(AL_Encoder_SetFreqIDR(encoder_, freqIDR), "AL_Encoder_SetFreqIDR(hEnc, freqIDR)");
}
// Both numbers reach the kit as unsigned 16-bit values, so only 0 to 65535 arrives unchanged.
void CommandsSender::SetFrameRate(int frameRate, int clockRatio) {
    Check(AL_Encoder_SetFrameRate(encoder_, static_cast<uint16_t>(frameRate),
                                  static_cast<uint16_t>(clockRatio)),
          "AL_Encoder_SetFrameRate(hEnc, frameRate, clockRatio)");
}
void CommandsSender::SetBitRate(int bitRate) {
    Check(AL_Encoder_SetBitRate(encoder_, bitRate), "AL_Encoder_SetBitRate(hEnc, bitRate)");
}
// The target comes first and the maximum second; two ints in the wrong order would still compile.
void CommandsSender::SetMaxBitRate(int target, int max) {
    Check(AL_Encoder_SetMaxBitRate(encoder_, target, max),
          "AL_Encoder_SetMaxBitRate(hEnc, iTargetBitRate, iMaxBitRate)");
}
void CommandsSender::SetQP(int qp) {
    Check(AL_Encoder_SetQP(encoder_, static_cast<int16_t>(qp)), "AL_Encoder_SetQP(hEnc, qp)");
}
void CommandsSender::SetQPOffset(int offset) {
    Check(AL_Encoder_SetQPOffset(encoder_, static_cast<int16_t>(offset)),
          "AL_Encoder_SetQPOffset(hEnc, iQpOffset)");
}
void CommandsSender::SetQPBounds(int min, int max) {
    Check(AL_Encoder_SetQPBounds(encoder_, static_cast<int16_t>(min), static_cast<int16_t>(max)),
          "AL_Encoder_SetQPBounds(hEnc, iMinQP, iMaxQP)");
}
// This and the P and B forms differ only in the slice type passed. The report text spells it out
// as well, so a refusal shows which frame type it concerned; keep the two in step.
void CommandsSender::SetQPBoundsI(int min, int max) {
    Check(AL_Encoder_SetQPBoundsPerFrameType(encoder_, static_cast<int16_t>(min),
                                             static_cast<int16_t>(max), AL_SLICE_I),
          "AL_Encoder_SetQPBoundsPerFrameType(hEnc, iMinQP_I, iMaxQP_I, AL_SLICE_I)");
}
void CommandsSender::SetQPBoundsP(int min, int max) {
    Check(AL_Encoder_SetQPBoundsPerFrameType(encoder_, static_cast<int16_t>(min),
                                             static_cast<int16_t>(max), AL_SLICE_P),
          "AL_Encoder_SetQPBoundsPerFrameType(hEnc, iMinQP_P, iMaxQP_P, AL_SLICE_P)");
}
void CommandsSender::SetQPBoundsB(int min, int max) {
    Check(AL_Encoder_SetQPBoundsPerFrameType(encoder_, static_cast<int16_t>(min),
                                             static_cast<int16_t>(max), AL_SLICE_B),
          "AL_Encoder_SetQPBoundsPerFrameType(hEnc, iMinQP_B, iMaxQP_B, AL_SLICE_B)");
}
void CommandsSender::SetQPIPDelta(int delta) {
    Check(AL_Encoder_SetQPIPDelta(encoder_, static_cast<int16_t>(delta)),
          "AL_Encoder_SetQPIPDelta(hEnc, iQPDelta)");
}
void CommandsSender::SetQPPBDelta(int delta) {
    Check(AL_Encoder_SetQPPBDelta(encoder_, static_cast<int16_t>(delta)),
          "AL_Encoder_SetQPPBDelta(hEnc, iQPDelta)");
}
// Only noted here. Within one step the last call wins: inputs 1 and then 2 leave index 2 for a
// query made after both.
void CommandsSender::SetDynamicInput(int input) {
    input_pending_ = true;
    input_index_ = input;
}
void CommandsSender::SetLoopFilterMode(int mode) {
    Check(AL_Encoder_SetLoopFilterMode(encoder_, mode),
          "AL_Encoder_SetLoopFilterMode(hEnc, iMode)");
}
// The offset travels as a signed 8-bit value, so -128 to 127 arrives unchanged.
void CommandsSender::SetLoopFilterBetaOffset(int offset) {
    Check(AL_Encoder_SetLoopFilterBetaOffset(encoder_, static_cast<int8_t>(offset)),
          "AL_Encoder_SetLoopFilterBetaOffset(hEnc, iBetaOffset)");
}
void CommandsSender::SetLoopFilterTcOffset(int offset) {
    Check(AL_Encoder_SetLoopFilterTcOffset(encoder_, static_cast<int8_t>(offset)),
          "AL_Encoder_SetLoopFilterTcOffset(hEnc, iTcOffset)");
}
void CommandsSender::SetCostMode(bool costMode) {
    Check(AL_Encoder_SetCostMode(encoder_, costMode), "AL_Encoder_SetCostMode(hEnc, bCostMode)");
}
// The size is converted to unsigned, so it must not be negative.
void CommandsSender::SetMaxPictureSize(int size) {
    Check(AL_Encoder_SetMaxPictureSize(encoder_, static_cast<uint32_t>(size)),
          "AL_Encoder_SetMaxPictureSize(hEnc, iMaxPictureSize)");
}
void CommandsSender::SetMaxPictureSizeI(int size) {
    Check(
        AL_Encoder_SetMaxPictureSizePerFrameType(encoder_, static_cast<uint32_t>(size), AL_SLICE_I),
        "AL_Encoder_SetMaxPictureSizePerFrameType(hEnc, iMaxPictureSize, AL_SLICE_I)");
}
void CommandsSender::SetMaxPictureSizeP(int size) {
    Check(
        AL_Encoder_SetMaxPictureSizePerFrameType(encoder_, static_cast<uint32_t>(size), AL_SLICE_P),
        "AL_Encoder_SetMaxPictureSizePerFrameType(hEnc, iMaxPictureSize, AL_SLICE_P)");
}
void CommandsSender::SetMaxPictureSizeB(int size) {
    Check(
        AL_Encoder_SetMaxPictureSizePerFrameType(encoder_, static_cast<uint32_t>(size), AL_SLICE_B),
        "AL_Encoder_SetMaxPictureSizePerFrameType(hEnc, iMaxPictureSize, AL_SLICE_B)");
}
// One call carries both chroma offsets, so changing just one means passing the other's current
// value again.
void CommandsSender::SetQPChromaOffsets(int offset1, int offset2) {
    Check(AL_Encoder_SetQPChromaOffsets(encoder_, static_cast<int8_t>(offset1),
                                        static_cast<int8_t>(offset2)),
          "AL_Encoder_SetQPChromaOffsets(hEnc, iQp1Offset, iQp2Offset)");
}
void CommandsSender::SetAutoQP(bool useAutoQP) {
    Check(AL_Encoder_SetAutoQP(encoder_, useAutoQP), "AL_Encoder_SetAutoQP(hEnc, bUseAutoQP)");
}
// Kept apart from the input change, so both can be pending in the same step and each is queried on
// its own.
void CommandsSender::SetHDRIndex(int index) {
    hdr_pending_ = true;
    hdr_index_ = index;
}
