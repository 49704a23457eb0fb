/*
 * Logs picture sizes and intra shares as text in pass 1, then reads them back in blocks in pass 2
 * and derives rate-control hints from them. FillFrame drives the second pass: when its index
 * reaches the end of the block it calls ReadBatch, which parses the next lines and has
 * AnalyseTwoPassBatch work on the whole block. The analysis order matters: scene cuts come first
 * because the size ratios and the groups depend on them, then complexity, then the target levels,
 * which use the scaled complexity. Both passes keep their records in batch_.
 */
#include "mediacore/encoder/two_pass_manager.h"

#include <algorithm>
#include <stdexcept>

#include "mediacore/encoder/look_ahead.h"

namespace {

constexpr size_t kMaxLogLine = 255;

int64_t Divide(int64_t a, int64_t b) {
    return b == 0 ? 0 : a / b;
}

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

// A signed decimal number at the start of a token, saturated; 0 when none.
int32_t ReadDecimal(const std::string& token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    int64_t v = 0;
    // Capping v at 2^32 at every digit keeps v * 10 from overflowing however long the number is,
    // and still lies outside the 32-bit range, so Clamp32 saturates: "-9999999999" gives
    // INT32_MIN.
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (token[i] - '0'), int64_t{1} << 32);
    return Clamp32(negative ? -v : v);
}

std::vector<std::string> SplitAtSpaces(const std::string& line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        const size_t end = line.find(' ', start);
        words.push_back(line.substr(start, end == std::string::npos ? end : end - start));
        pos = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// The log holds only the size and the intra share; the other values set here are neutral, with a
// ratio of 1000 meaning 1:1.
AL_TLookAheadMetaData LogRecord(int32_t size, int8_t intra) {
    AL_TLookAheadMetaData r{};
    AL_LookAheadMetaData_Reset(&r);
    r.iPictureSize = size;
    r.iPercentIntra[0] = intra;
    r.iSceneChange = 0;
    r.iIPRatio = 1000;
    r.iComplexity = 0;
    return r;
}

bool IsCut(const AL_TLookAheadMetaData& a, const AL_TLookAheadMetaData& b) {
    return IsSceneChange(&a, &b, false);
}

int64_t Ratio(const AL_TLookAheadMetaData& a, const AL_TLookAheadMetaData& b) {
    if (b.iPictureSize == 0) return 1000;
    // In thousandths and at least 100: 50000 over 20000 gives 2500, while 1000 over 20000 gives 50
    // and is raised to 100.
    return std::max<int64_t>(int64_t{a.iPictureSize} * 1000 / b.iPictureSize, 100);
}

// Groups of at most G records, each also ending after a record that precedes a scene cut.
std::vector<std::pair<size_t, size_t>> Groups(const std::vector<AL_TLookAheadMetaData>& r,
                                              int64_t gop) {
    std::vector<std::pair<size_t, size_t>> groups;  // first, count
    size_t first = 0;
    while (first < r.size()) {
        size_t count = 0;
        while (first + count < r.size()) {
            // The flag sits on the last record before a cut, so that record is counted before the
            // group ends. With a GOP of 30 and 50 records flagged only at index 9, the groups are
            // (0, 10), (10, 30) and (40, 10).
            const bool cut = r[first + count].iSceneChange == 2;
            ++count;
            if (static_cast<int64_t>(count) >= gop || cut) break;
        }
        groups.emplace_back(first, count);
        first += count;
    }
    return groups;
}

}  // namespace

TwoPassManager::TwoPassManager(std::string logFile, int pass, int gopLength, int cpbLevel,
                               int initialLevel, int frameRate)
    : pass_(pass),
      logFile_(std::move(logFile)),
      gopLength_(gopLength),
      cpbLevel_(cpbLevel),
      initialLevel_(initialLevel),
      frameRate_(frameRate) {}

TwoPassManager TwoPassManager::FromConfig(const ConfigFile& cfg) {
    const AL_TRCParam& rc = cfg.settings.chan.rc;
    const int rate = cfg.input_frame_rate ? static_cast<int>(cfg.input_frame_rate) : rc.frame_rate;
    return TwoPassManager(cfg.two_pass_file, cfg.two_pass, cfg.settings.chan.gop.length,
                          static_cast<int>(rc.cpb_size / 90),
                          static_cast<int>(rc.initial_removal_delay / 90), rate);
}

void TwoPassManager::OpenLogFile() {
    if (pass_ == 1) {
        out_.open(logFile_, std::ios::out | std::ios::trunc);
        if (!out_.is_open()) throw std::runtime_error("Can't open TwoPass LogFile");
    } else if (pass_ == 2) {
        in_.open(logFile_);
        if (!in_.is_open()) throw std::runtime_error("Can't open TwoPass LogFile");
    }
}

void TwoPassManager::CloseLogFile() {
    if (out_.is_open()) out_.close();
    if (in_.is_open()) in_.close();
}

void TwoPassManager::AddFrame(const AL_TLookAheadMetaData* record) {
    if (!record)
        throw std::runtime_error(
            "[Pass 1] : No twopass Metadata during pass1, can't create logfile");
    batch_.push_back(*record);
    if (static_cast<int>(batch_.size()) >= kTwoPassSequenceSizeMax) WriteLog();
}

// Unlike the other overload, this one does not write a full block by itself; the records stay in
// batch_ until WriteLog.
void TwoPassManager::AddFrame(int32_t pictureSize, int8_t intraPercent) {
    batch_.push_back(LogRecord(pictureSize, intraPercent));
}

void TwoPassManager::WriteLog() {
    if (!out_.is_open()) OpenLogFile();
    for (const AL_TLookAheadMetaData& r : batch_)
        out_ << r.iPictureSize << ' ' << int{r.iPercentIntra[0]} << '\n' << std::flush;
    batch_.clear();
}

void TwoPassManager::ReadBatch() {
    if (!in_.is_open()) OpenLogFile();
    batch_.clear();
    std::string line;
    // The block size is tested before getline, so the line after a full block stays in the file
    // for the next call.
    while (!inFailed_ && static_cast<int>(batch_.size()) < kTwoPassSequenceSizeMax &&
           std::getline(in_, line)) {
        if (line.size() > kMaxLogLine) {
            inFailed_ = true;  // as a line reader of 255 characters would fail here
            break;
        }
        const std::vector<std::string> words = SplitAtSpaces(line);
        // A line with fewer than two words ends the block; the records read before it are still
        // analysed.
        if (words.size() < 2) break;
        batch_.push_back(
            LogRecord(ReadDecimal(words[0]), static_cast<int8_t>(ReadDecimal(words[1]))));
    }
    // An empty block is not analysed; FillFrame reports it as too few frames.
    if (!batch_.empty()) AnalyseBatch();
}

void TwoPassManager::AnalyseBatch() {
    AnalyseTwoPassBatch(batch_, gopLength_, cpbLevel_, initialLevel_, frameRate_);
}

int TwoPassManager::FillFrame(AL_TLookAheadMetaData* record) {
    // True at the first call too, since the batch starts empty.
    if (readIndex_ >= static_cast<int>(batch_.size())) {
        ReadBatch();
        readIndex_ = 0;
        if (batch_.empty())
            throw std::runtime_error("[Pass 2] : Not enough frames from pass 1 Logfile");
    }
    if (record) CopyLookAheadRecord(batch_[readIndex_], *record);
    // The answer is the 1-based position within the block, so it starts again at 1 after each
    // reload.
    return ++readIndex_;
}

void AnalyseTwoPassBatch(std::vector<AL_TLookAheadMetaData>& r, int gopLength, int cpbLevel,
                         int initialLevel, int frameRate) {
    const int64_t n = static_cast<int64_t>(r.size());
    std::vector<int8_t> intra;
    for (const AL_TLookAheadMetaData& x : r)
        intra.push_back(x.iPercentIntra[0]);
    // With an intra pattern, every size but the last becomes 0 and the other fields keep their
    // values; the checks and steps below are not reached.
    if (HasIntraPattern(intra.data(), static_cast<int>(n))) {
        for (int64_t i = 0; i + 1 < n; ++i)
            r[i].iPictureSize = 0;
        return;
    }
    // The last record has no successor to compare with, so its flag and its ratio stay as they
    // came in.
    for (int64_t i = 0; i + 1 < n; ++i)
        r[i].iSceneChange = IsCut(r[i], r[i + 1]) ? 2 : 0;
    for (int64_t i = 0; i + 1 < n; ++i) {
        int64_t ratio = Ratio(r[i], r[i + 1]);
        // Takes the smallest ratio against up to three following pictures, stopping at a cut
        // between them. Sizes 90000, 30000, 45000, 20000 give 3000, 2000 and 4500 for the first
        // picture, so 2000 is kept.
        for (int64_t j = i + 1; j + 1 < std::min<int64_t>(i + 4, n); ++j) {
            if (IsCut(r[j], r[j + 1])) break;
            ratio = std::min(ratio, Ratio(r[i], r[j + 1]));
        }
        r[i].iIPRatio = Clamp32(ratio);
    }

    // The two-pass values.
    if (n <= 0)
        throw std::runtime_error("iSequenceSize(" + std::to_string(n) + ") must be higher than 0");
    if (n > kTwoPassSequenceSizeMax)
        throw std::runtime_error("iSequenceSize(" + std::to_string(n) +
                                 ") must be lower than SEQUENCE_SIZE_MAX(" +
                                 std::to_string(kTwoPassSequenceSizeMax) + ")");
    if (cpbLevel < initialLevel)
        throw std::runtime_error("iCpbLevel(" + std::to_string(cpbLevel) +
                                 ") should be higher or equal than iInitialLevel(" +
                                 std::to_string(initialLevel) + ")");
    // Without a positive GOP length there are no groups; the cuts and ratios above are already
    // stored.
    if (gopLength <= 0) return;
    const int64_t G = gopLength, R = frameRate, CPB = cpbLevel, INIT = initialLevel;

    const auto groups = Groups(r, G);
    int64_t sumOfAverages = 0;
    for (const auto& g : groups) {
        int64_t sum = 0;
        for (size_t i = g.first; i < g.first + g.second; ++i)
            sum += r[i].iPictureSize;
        // Each picture takes its group's average size, and the mean below counts every group once,
        // whatever its length.
        const int32_t average = Clamp32(Divide(sum, static_cast<int64_t>(g.second)));
        for (size_t i = g.first; i < g.first + g.second; ++i)
            r[i].iComplexity = average;
        sumOfAverages += average;
    }
    const int64_t mean = Divide(sumOfAverages, static_cast<int64_t>(groups.size()));

    int64_t level = 0, high = 0, low = 0;
    for (AL_TLookAheadMetaData& x : r) {
        // Complexity is now the deviation from the mean in thousandths: 3000 against a mean of
        // 2000 gives 500. At 50 pictures per second, each such picture lowers the level by 10 ms.
        x.iComplexity = Clamp32(Divide(int64_t{x.iComplexity} * 1000, mean) - 1000);
        level -= Divide(x.iComplexity, R);
        high = std::max(high, level);
        low = std::min(low, level);
    }
    int64_t scale = 1000;
    // Shrinks the deviations to fit the highest rise into the room above the initial level and the
    // deepest fall into nine tenths of that level. With CPB 3000, INIT 1000, high 4000 and low
    // -3000, the limits are 500 and 300, so the scale is 300.
    if (high > 0) scale = std::min<int64_t>(Divide((CPB - INIT) * 1000, high), 1000);
    if (low < 0) scale = std::min<int64_t>(scale, Divide(INIT * -900, low));
    // Back to a value centred on 1000: a deviation of 500 at scale 300 gives 1150.
    for (AL_TLookAheadMetaData& x : r)
        x.iComplexity = Clamp32(Divide(scale * x.iComplexity, 1000) + 1000);

    level = INIT;
    for (const auto& g : groups) {
        const int64_t d = int64_t{r[g.first].iComplexity} - 1000;
        // All pictures of a group aim at the level a full GOP would reach, while the running level
        // moves only by the group's real length. From 1000 with d = 150, G = 50 and R = 50, the
        // target is 850, but a group of 10 leaves the level at 970.
        for (size_t i = g.first; i < g.first + g.second; ++i)
            r[i].iTargetLevel = Clamp32(level - Divide(G * d, R));
        level -= Divide(static_cast<int64_t>(g.second) * d, R);
    }
}
