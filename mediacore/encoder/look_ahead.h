// Look-ahead support: the per-picture look-ahead record on source buffers, the first-pass settings,
// and `LookAheadManager`, which computes scene changes, I/P size ratios and complexity for the
// picture at the front of the look-ahead FIFO from the pictures behind it.
//
// The look-ahead sink of the encoder owns one manager: it pushes each picture the first-pass
// encoder gives back (`Push`), calls `ProcessFront` just before the front picture leaves the FIFO
// and takes it out (`Pop`). The manager holds one reference on every picture in its FIFO and drops
// the ones still there when it is destroyed. It runs on whichever thread the sink's FIFO step runs
// (the kit's status thread, or the encode thread at the final flush, never both at once); nothing
// is locked. Failures are std::runtime_error.
#pragma once

#include <cstdint>
#include <deque>

#include "mediacore/encoder/config/config_file.h"
#include "platform/vcu/kit_meta.h"

// The buffer's look-ahead record (made and attached when missing), reset to the kit's values.
// `refusal` is thrown when the buffer refuses a new record: the two-pass manager's text by default,
// the look-ahead sink's own (kLookAheadSinkMetaRefusal) when the sink attaches it.
constexpr const char* kTwoPassMetaRefusal = "Add meta shouldn't fail!";
constexpr const char* kLookAheadSinkMetaRefusal = "Add metadata shouldn't fail!";
AL_TLookAheadMetaData* GetLookAheadRecord(AL_TBuffer* source,
                                          const char* refusal = kTwoPassMetaRefusal);
// The record of a buffer, or null (for a null buffer too).
AL_TLookAheadMetaData* FindLookAheadRecord(const AL_TBuffer* source);
// Copies every field of `from` into `to` (the records' headers stay).
void CopyLookAheadRecord(const AL_TLookAheadMetaData& from, AL_TLookAheadMetaData& to);

bool IsLookAheadEnabled(const ConfigFile& cfg);
// Turns a channel's settings into those of a first-pass encoder.
void AdjustFirstPassSettings(ConfigFile& cfg);

// The scene-cut test between an earlier picture `a` and a later `b` (false when one is missing):
// on zone 0 only, or with `allZones` on all five zones (no zone low, more than two hits).
bool IsSceneChange(const AL_TLookAheadMetaData* a, const AL_TLookAheadMetaData* b, bool allZones);
// a's size over b's in per mille, at least 100; 1000 when one is missing or b's size is 0.
int32_t IPRatio(const AL_TLookAheadMetaData* a, const AL_TLookAheadMetaData* b);

class LookAheadManager {
  public:
    LookAheadManager(uint16_t depth, bool sceneDetectionOnly);
    ~LookAheadManager();
    LookAheadManager(const LookAheadManager&) = delete;
    LookAheadManager& operator=(const LookAheadManager&) = delete;

    // Takes a reference on `picture` and puts it at the back.
    void Push(AL_TBuffer* picture);
    // Removes the front picture and hands its reference to the caller; null when empty.
    AL_TBuffer* Pop();
    size_t Size() const { return fifo_.size(); }

    // Fills the front picture's record; "iFifoSize(0) must be higher than 0" on an empty FIFO.
    void ProcessFront();

    // Null-safe scene tests between two FIFO pictures, and against the previous front picture
    // (which then becomes `b`).
    bool IsSceneChange(const AL_TBuffer* a, const AL_TBuffer* b) const;
    bool IsSceneChangeFromPrevious(const AL_TBuffer* b);
    // The intra-pattern test over the zone-0 intra shares of the FIFO's pictures.
    bool HasIntraPattern() const;

    bool ComplexityEnabled() const { return complexityEnabled_; }
    int32_t Complexity() const { return complexity_; }

  private:
    const AL_TLookAheadMetaData* Record(size_t i) const;
    int32_t SceneDistance() const;
    void UpdateComplexity();

    uint16_t depth_;
    bool complexityEnabled_;
    bool sceneDetectionOnly_;
    std::deque<AL_TBuffer*> fifo_;
    int32_t complexity_ = 1000;
    int32_t pictureCounter_ = 0;
    int32_t correction_ = 0;
    AL_TLookAheadMetaData previous_{};
};

// The intra-pattern test over zone-0 intra shares: alternating single intra pictures and zeros.
bool HasIntraPattern(const int8_t* intraPercent, int count);
