// The dynamic commands one encoder takes while it runs, and their sender on the codec kit's
// encoder handle.
//
// `ICommandsSender` is what the dynamic-commands reader talks to; tests and the fuzz target record
// the calls instead. `CommandsSender` calls one kit setter per command; a refused call is reported
// as one line "<call> failed with error : <code>" on the report stream (standard error unless the
// owner gives another) and encoding goes on. Input and HDR changes are only noted: the encoder sink
// asks `HasInputChange`/`HasHDRChange` after its step and acts on them, after `Reset` at the start
// of the step.
//
// Ownership and threads: one sender per encoder sink, used only on that channel's encode thread;
// the encoder handle stays the sink's. Nothing is locked.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "platform/vcu/kit_encoder.h"

class ICommandsSender {
  public:
    virtual ~ICommandsSender() = default;
    virtual void NotifySceneChange(int ahead) = 0;
    virtual void NotifyIsLongTerm() = 0;
    virtual void NotifyUseLongTerm() = 0;
    virtual void RestartGop() = 0;
    virtual void RestartGopRecoveryPoint() = 0;
    virtual void SetGopLength(int length) = 0;
    virtual void SetGopNumB(int numB) = 0;
    virtual void SetFreqIDR(int freqIDR) = 0;
    virtual void SetFrameRate(int frameRate, int clockRatio) = 0;
    virtual void SetBitRate(int bitRate) = 0;
    virtual void SetMaxBitRate(int target, int max) = 0;
    virtual void SetQP(int qp) = 0;
    virtual void SetQPOffset(int offset) = 0;
    virtual void SetQPBounds(int min, int max) = 0;
    virtual void SetQPBoundsI(int min, int max) = 0;
    virtual void SetQPBoundsP(int min, int max) = 0;
    virtual void SetQPBoundsB(int min, int max) = 0;
    virtual void SetQPIPDelta(int delta) = 0;
    virtual void SetQPPBDelta(int delta) = 0;
    virtual void SetDynamicInput(int input) = 0;
    virtual void SetLoopFilterMode(int mode) = 0;
    virtual void SetLoopFilterBetaOffset(int offset) = 0;
    virtual void SetLoopFilterTcOffset(int offset) = 0;
    virtual void SetCostMode(bool costMode) = 0;
    virtual void SetMaxPictureSize(int size) = 0;
    virtual void SetMaxPictureSizeI(int size) = 0;
    virtual void SetMaxPictureSizeP(int size) = 0;
    virtual void SetMaxPictureSizeB(int size) = 0;
    virtual void SetQPChromaOffsets(int offset1, int offset2) = 0;
    virtual void SetAutoQP(bool useAutoQP) = 0;
    virtual void SetHDRIndex(int index) = 0;
};

class CommandsSender : public ICommandsSender {
  public:
    // `report` receives the failure lines (standard error by default); it must outlive the sender.
    explicit CommandsSender(AL_HEncoder encoder);
    CommandsSender(AL_HEncoder encoder, std::ostream& report);

    void Reset();
    // The pending flag; `index` gets the pending index.
    bool HasInputChange(int32_t& index) const;
    bool HasHDRChange(int32_t& index) const;

    void NotifySceneChange(int ahead) override;
    void NotifyIsLongTerm() override;
    void NotifyUseLongTerm() override;
    void RestartGop() override;
    void RestartGopRecoveryPoint() override;
    void SetGopLength(int length) override;
    void SetGopNumB(int numB) override;
    void SetFreqIDR(int freqIDR) override;
    void SetFrameRate(int frameRate, int clockRatio) override;
    void SetBitRate(int bitRate) override;
    void SetMaxBitRate(int target, int max) override;
    void SetQP(int qp) override;
    void SetQPOffset(int offset) override;
    void SetQPBounds(int min, int max) override;
    void SetQPBoundsI(int min, int max) override;
    void SetQPBoundsP(int min, int max) override;
    void SetQPBoundsB(int min, int max) override;
    void SetQPIPDelta(int delta) override;
    void SetQPPBDelta(int delta) override;
    void SetDynamicInput(int input) override;
    void SetLoopFilterMode(int mode) override;
    void SetLoopFilterBetaOffset(int offset) override;
    void SetLoopFilterTcOffset(int offset) override;
    void SetCostMode(bool costMode) override;
    void SetMaxPictureSize(int size) override;
    void SetMaxPictureSizeI(int size) override;
    void SetMaxPictureSizeP(int size) override;
    void SetMaxPictureSizeB(int size) override;
    void SetQPChromaOffsets(int offset1, int offset2) override;
    void SetAutoQP(bool useAutoQP) override;
    void SetHDRIndex(int index) override;

  private:
    // Writes the failure line for `call` when `ok` is false.
    void Check(bool ok, const char* call);

    AL_HEncoder encoder_;
    std::ostream& report_;
    bool input_pending_ = false;
    int32_t input_index_ = 0;
    bool hdr_pending_ = false;
    int32_t hdr_index_ = 0;
};
