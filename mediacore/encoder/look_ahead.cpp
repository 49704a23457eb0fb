/*
 * Turns the measurements in the look-ahead records of source buffers into scene-cut flags, I/P
 * size ratios and a relative complexity. The free functions find, copy and compare records. The
 * manager applies them to neighbours in its FIFO and writes the results into the front picture's
 * record, so the front must be processed while its followers are still queued. Between calls it
 * carries the last picture compared and the counter and correction behind the complexity.
 */
#include "mediacore/encoder/look_ahead.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kZones = 5;
constexpr uint32_t kEncOptionSceneDetectionOnly = 0x4000;

// A zero divisor gives 0, so a FIFO whose sizes are all 0 ends at the lower complexity bound of
// 100 instead of trapping.
int64_t Divide(int64_t a, int64_t b) {
    return b == 0 ? 0 : a / b;
}

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

// One zone's test: a jump to a mostly intra picture.
bool IsZoneCut(int64_t before, int64_t after) {
    // With `before` at 0 the ratio is at least 8000 for a share that reaches the ranges below, so
    // it passes. Otherwise it is a truncated percentage: 60 to 96 gives 160 and is a cut, 60 to 90
    // gives 150 and is not, 40 to 90 gives 225 and is.
    const int64_t ratio = before == 0 ? after * 100 : after * 100 / before;
    return (after >= 95 && ratio > 135) || (after >= 80 && after <= 94 && ratio > 200);
}

}  // namespace

AL_TLookAheadMetaData* FindLookAheadRecord(const AL_TBuffer* source) {
    if (!source) return nullptr;
    return reinterpret_cast<AL_TLookAheadMetaData*>(
        AL_Buffer_GetMetaData(source, AL_META_TYPE_LOOKAHEAD));
}

AL_TLookAheadMetaData* GetLookAheadRecord(AL_TBuffer* source, const char* refusal) {
    AL_TLookAheadMetaData* meta = FindLookAheadRecord(source);
    if (!meta) {
        meta = AL_LookAheadMetaData_Create();
        if (!AL_Buffer_AddMetaData(source, &meta->tMeta)) {
            // A refused record has no owner but this function, so it is destroyed before the
            // throw.
            AL_MetaData_Destroy(&meta->tMeta);
            throw std::runtime_error(refusal);
        }
    }
    AL_LookAheadMetaData_Reset(meta);
    return meta;
}

void CopyLookAheadRecord(const AL_TLookAheadMetaData& from, AL_TLookAheadMetaData& to) {
    // The struct assignment overwrites the destination's header as well, so the header is saved
    // first and put back.
    const AL_TMetaData header = to.tMeta;
    to = from;
    to.tMeta = header;
}

bool IsLookAheadEnabled(const ConfigFile& cfg) {
    return cfg.look_ahead > 0;
}

void AdjustFirstPassSettings(ConfigFile& cfg) {
    AL_TEncChanParam& chan = cfg.settings.chan;
    chan.subframe_latency = false;
    chan.lda_mode = AL_LDA_DEFAULT;
    // One layer: the settings record here has no further layers to drop.
    if (cfg.scd_first_pass) {
        chan.num_slices = 1;
        chan.enc_options =
            static_cast<AL_EChEncOption>(chan.enc_options | kEncOptionSceneDetectionOnly);
    }
    // One fixed QP for the whole pass lets picture sizes follow the content, which makes them
    // comparable in IPRatio and UpdateComplexity.
    chan.rc.mode = AL_RC_CONST_QP;
    chan.rc.initial_qp = 20;
    chan.rc.options = static_cast<AL_ERateCtrlOption>(chan.rc.options & ~AL_RC_OPT_ENABLE_SKIP);
    chan.gop.mode = AL_GOP_MODE_LOW_DELAY_P;
    chan.gop.length = 0;
    chan.gop.num_b = 0;
}

bool IsSceneChange(const AL_TLookAheadMetaData* a, const AL_TLookAheadMetaData* b, bool allZones) {
    if (!a || !b) return false;
    if (!allZones) return IsZoneCut(a->iPercentIntra[0], b->iPercentIntra[0]);
    int hits = 0;
    for (int z = 0; z < kZones; ++z) {
        // A single zone under 40 rules out the cut, even when the other four zones jump.
        if (b->iPercentIntra[z] < 40) return false;
        hits += IsZoneCut(a->iPercentIntra[z], b->iPercentIntra[z]);
    }
    return hits > 2;
}

int32_t IPRatio(const AL_TLookAheadMetaData* a, const AL_TLookAheadMetaData* b) {
    if (!a || !b || b->iPictureSize == 0) return 1000;
    // The product is formed in 64 bits. Sizes 30000 and 12000 give 2500; 500 and 10000 give 50,
    // which is raised to 100.
    return Clamp32(std::max<int64_t>(int64_t{a->iPictureSize} * 1000 / b->iPictureSize, 100));
}

bool HasIntraPattern(const int8_t* v, int n) {
    if (n < 5) return false;
    int run = 0, longest = 0, zeros = 0;
    for (int i = 1; i < n; ++i) {
        if (v[i] != 0) {
            ++run;
            continue;
        }
        // Entry 0 is not looked at, and a run counts once a zero ends it. The shares 9, 0, 30, 0,
        // 30, 0, 0 have a longest run of 1 and four zeros where three are needed, so they match.
        longest = std::max(longest, run);
        run = 0;
        ++zeros;
    }
    return longest == 1 && zeros >= (n - 1) / 2;
}

LookAheadManager::LookAheadManager(uint16_t depth, bool sceneDetectionOnly)
    : depth_(depth),
      complexityEnabled_(depth >= 10 && !sceneDetectionOnly),
      sceneDetectionOnly_(sceneDetectionOnly) {
    AL_LookAheadMetaData_Reset(&previous_);
    // At 100 in each zone the first comparison cannot be a cut: even 127, the largest int8_t,
    // gives a ratio of 127, below both limits.
    for (int8_t& p : previous_.iPercentIntra)
        p = 100;
}

LookAheadManager::~LookAheadManager() {
    // The pictures still here were never handed on: their references go with the FIFO.
    for (AL_TBuffer* b : fifo_)
        if (b) AL_Buffer_Unref(b);
}

void LookAheadManager::Push(AL_TBuffer* picture) {
    if (picture) AL_Buffer_Ref(picture);
    fifo_.push_back(picture);
}

AL_TBuffer* LookAheadManager::Pop() {
    if (fifo_.empty()) return nullptr;
    AL_TBuffer* b = fifo_.front();
    fifo_.pop_front();
    return b;
}

// An index past the end and a picture without a record both give null, so callers need just one
// check.
const AL_TLookAheadMetaData* LookAheadManager::Record(size_t i) const {
    return i < fifo_.size() ? FindLookAheadRecord(fifo_[i]) : nullptr;
}

bool LookAheadManager::IsSceneChange(const AL_TBuffer* a, const AL_TBuffer* b) const {
    return ::IsSceneChange(FindLookAheadRecord(a), FindLookAheadRecord(b), sceneDetectionOnly_);
}

bool LookAheadManager::IsSceneChangeFromPrevious(const AL_TBuffer* b) {
    const AL_TLookAheadMetaData* record = FindLookAheadRecord(b);
    if (!record) return false;
    // The test must come before the copy, which replaces the picture it compares with.
    const bool cut = ::IsSceneChange(&previous_, record, sceneDetectionOnly_);
    CopyLookAheadRecord(*record, previous_);
    return cut;
}

bool LookAheadManager::HasIntraPattern() const {
    std::vector<int8_t> v;
    for (size_t i = 0; i < fifo_.size(); ++i) {
        const AL_TLookAheadMetaData* r = Record(i);
        v.push_back(r ? r->iPercentIntra[0] : 0);
    }
    return ::HasIntraPattern(v.data(), static_cast<int>(v.size()));
}

// Gives the index of the first picture after a cut, or the FIFO size when there is none: a cut
// between entries 2 and 3 gives 3. Pairs with a missing record are passed over.
int32_t LookAheadManager::SceneDistance() const {
    const size_t n = fifo_.size();
    for (size_t b = 1; b < n; ++b) {
        const AL_TLookAheadMetaData* prev = Record(b - 1);
        const AL_TLookAheadMetaData* cur = Record(b);
        if (prev && cur && ::IsSceneChange(prev, cur, sceneDetectionOnly_))
            return static_cast<int32_t>(b);
    }
    return static_cast<int32_t>(n);
}

// Computes a new complexity when the counter is a multiple of 5 and keeps the old one in between.
// 1000 means that the first five pictures have an average share of the FIFO's bytes.
void LookAheadManager::UpdateComplexity() {
    const size_t n = fifo_.size();
    if (pictureCounter_ % 5 != 0) {
        ++pictureCounter_;
        if (n <= 1) return;
    } else {
        complexity_ = 1000;
        if (n <= 4) {
            pictureCounter_ = 1;
            if (n <= 1) return;
        } else if (Record(0)) {
            int64_t front = 0, rest = 0;
            for (size_t i = 0; i < n; ++i) {
                const AL_TLookAheadMetaData* r = Record(i);
                (i < 5 ? front : rest) += r ? r->iPictureSize : 0;
            }
            // With ten pictures, 6000 of 10000 bytes in the first five and no correction, this is
            // 6000 * 2000 / 10000 = 1200.
            const int64_t c =
                Divide(front * (200 * static_cast<int64_t>(n) + correction_), front + rest);
            complexity_ = static_cast<int32_t>(std::max<int64_t>(100, std::min<int64_t>(3000, c)));
            ++pictureCounter_;
            // Carries the distance from 1000 into the next computation, so values average out near
            // 1000: after 1200 the correction is -200, and the same sizes then give 1080.
            correction_ = Clamp32(int64_t{correction_} - complexity_ + 1000);
        } else {
            ++pictureCounter_;
        }
    }
    // A cut right behind the front restarts the count, so the next call computes afresh with the
    // new scene at the front.
    if (Record(0) && Record(1) && ::IsSceneChange(Record(0), Record(1), sceneDetectionOnly_))
        pictureCounter_ = 0;
}

void LookAheadManager::ProcessFront() {
    const size_t n = fifo_.size();
    if (n == 0) throw std::runtime_error("iFifoSize(0) must be higher than 0");
    AL_TLookAheadMetaData* front = FindLookAheadRecord(fifo_[0]);
    if (!front) return;
    // With a depth of 1 no follower is available, so the front is compared with the picture before
    // it and 1 marks the first picture of a scene. Below, 2 marks the last picture before a cut.
    if (depth_ == 1) {
        front->iPictureSize = 0;
        front->iSceneChange = IsSceneChangeFromPrevious(fifo_[0]) ? 1 : 0;
        return;
    }
    if (complexityEnabled_) {
        UpdateComplexity();
        front->iComplexity = complexity_;
    }
    if (n == 1) return;
    front->iSceneChange =
        Record(1) && ::IsSceneChange(front, Record(1), sceneDetectionOnly_) ? 2 : 0;
    if (sceneDetectionOnly_) {
        front->iPictureSize = 0;
        return;
    }
    int32_t ratio = IPRatio(front, Record(1));
    const int32_t distance = SceneDistance();
    // Later followers count only when no cut was found up to them, and the smallest ratio wins. A
    // front of 40000 before 10000, 16000 and 8000 gives 4000, 2500 and 5000, so 2500 is stored.
    if (distance >= 3) ratio = std::min(ratio, IPRatio(front, Record(2)));
    if (distance >= 4) ratio = std::min(ratio, IPRatio(front, Record(3)));
    front->iIPRatio = ratio;
}
