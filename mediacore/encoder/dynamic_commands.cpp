/*
 * Turns command lines of text into one record per picture and plays the records to a command
 * sender. A line is cut into tokens; the first gives the picture index, and the others are looked
 * up in a keyword table whose small readers fill the record. The reader class merges the lines of
 * one picture, queues records ahead of the encoding and drops those already passed. Lines and
 * picture calls both have to come in ascending order, because the queue is examined just at its
 * two ends.
 */
#include "mediacore/encoder/dynamic_commands.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

bool IsSeparator(char c) {
    return c == ':' || c == ',' || c == '=' || c == ' ' || c == '\t' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Converting a double outside the int32_t range is undefined in C++, so both bounds are tested
// before the cast.
int32_t SaturateToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);  // truncates toward zero
}

int32_t SaturateToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// A number in the usual text form (sign, digits, fraction, exponent) at the start of `text`, as
// far as it forms one; 0 when it does not start with one.
double ReadNumber(const std::string& text, size_t from = 0) {
    // The extent is scanned by hand so that strtod sees nothing but decimal text. It would
    // otherwise accept "inf" or "0x10"; here the first gives 0 and the second stops after its
    // leading 0.
    size_t i = from;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    // The exponent counts only if a digit follows it, so "4e" and "4e+" read as 4 and "4e3" as
    // 4000.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const std::string number = text.substr(from, i - from);
    return std::strtod(number.c_str(), nullptr);
}

int32_t ReadInteger(const std::string& text, size_t from = 0) {
    return SaturateToInt32(ReadNumber(text, from));
}

// The picture index: a decimal integer of the token's leading digits (with a sign), else 0.
int32_t ReadPictureIndex(const std::string& token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    int64_t v = 0;
    // The cap of 2^32 keeps v * 10 from overflowing int64_t however many digits follow. It still
    // lies above the int32_t range, so a huge index saturates in the return.
    for (; i < token.size() && IsDigit(token[i]); ++i)
        v = std::min<int64_t>(v * 10 + (token[i] - '0'), int64_t{1} << 32);
    return SaturateToInt32(negative ? -v : v);
}

// The product is formed in 64 bits before it is cut to range: 3000000 becomes 2147483647, not a
// wrapped number.
int32_t Thousand(int32_t v) {
    return SaturateToInt32(static_cast<int64_t>(v) * 1000);
}

struct ValueContext {
    const std::string& value;
    const std::string& line;
};

// For "[20;40]" the ';' is found at 3 and the ']' at 6, and the numbers are read from 1 and 4. A
// missing number reads as 0. The pair must hold no blank or comma: the tokenizer cuts "[20; 40]"
// after the ';', and what is left is refused here.
DynamicCommands::Pair ReadPair(const ValueContext& v) {
    const std::string& s = v.value;
    const size_t semi = s.find(';', 1);
    const size_t close = semi == std::string::npos ? semi : s.find(']', semi + 1);
    if (s.empty() || s[0] != '[' || close == std::string::npos)
        throw std::runtime_error("bad range syntax for line " + v.line);
    return {true, ReadInteger(s, 1), ReadInteger(s, semi + 1)};
}

// A list "(a;b;...)": only the first element counts, true exactly when it is "true".
DynamicCommands::Flag ReadList(const ValueContext& v) {
    const size_t open = v.value.find('(');
    const size_t close = open == std::string::npos ? open : v.value.find(')', open + 1);
    if (close == std::string::npos)
        throw std::runtime_error("missing parentheses in dynamic commands");
    const std::string inside = v.value.substr(open + 1, close - open - 1);
    return {true, inside.substr(0, inside.find(';')) == "true"};
}

DynamicCommands::Value Int(const ValueContext& v) {
    return {true, ReadInteger(v.value)};
}

// Expresses a fractional rate as the next whole rate with a clock above 1000. For 29.97 the
// thousandths are 970, so the rate becomes 30 and the clock 1000 + 30 / 30 = 1001. The division is
// an integer one, so other fractions are approximated: 12.5 gives 13 and 1038, about 12.52.
DynamicCommands::Pair FrameRate(const ValueContext& v) {
    const double fps = ReadNumber(v.value);
    int32_t rate = SaturateToInt32(fps);
    int32_t clock = 1000;
    const double scaled = std::isnan(fps) ? 0 : std::max(-9e18, std::min(9e18, fps * 1000));
    const int64_t thousandths = static_cast<int64_t>(scaled) % 1000;
    if (thousandths != 0) {
        if (rate < std::numeric_limits<int32_t>::max()) ++rate;
        // A rate rounded up to 0 would divide by zero: refused like other bad values.
        if (rate == 0) throw std::runtime_error("bad frame rate for line " + v.line);
        clock = SaturateToInt32(1000 + (1000 - thousandths) / rate);
    }
    return {true, rate, clock};
}

using CommandReader = void (*)(DynamicCommands&, const ValueContext&);

struct Keyword {
    const char* name;
    CommandReader read;
};

// Names are compared whole and with case, so "QP" does not catch "QPOffset" and the order of
// entries does not matter. The entries that just set a bool ignore a value: "KF=0" still asks for
// a key frame.
const Keyword kKeywords[] = {
    {"SC", [](DynamicCommands& c, const ValueContext&) { c.sceneChange = true; }},
    {"LT", [](DynamicCommands& c, const ValueContext&) { c.isLongTerm = true; }},
    {"UseLT", [](DynamicCommands& c, const ValueContext&) { c.useLongTerm = true; }},
    {"KF", [](DynamicCommands& c, const ValueContext&) { c.keyFrame = true; }},
    {"RP", [](DynamicCommands& c, const ValueContext&) { c.recoveryPoint = true; }},
    {"GopLen", [](DynamicCommands& c, const ValueContext& v) { c.gopLength = Int(v); }},
    {"NumB", [](DynamicCommands& c, const ValueContext& v) { c.numB = Int(v); }},
    {"FreqIDR", [](DynamicCommands& c, const ValueContext& v) { c.freqIDR = Int(v); }},
    {"BR",
     [](DynamicCommands& c, const ValueContext& v) {
         // The file gives thousands of bits per second: 4000 becomes 4000000. The zero test
         // follows the truncation, so "0.5" and a missing value are refused too.
         const int32_t kbps = ReadInteger(v.value);
         if (kbps == 0) throw std::runtime_error("New dynamic bitrate must not be null");
         c.bitRate = {true, Thousand(kbps)};
     }},
    {"BR.MaxBR",
     [](DynamicCommands& c, const ValueContext& v) {
         const DynamicCommands::Pair p = ReadPair(v);
         if (p.first == 0 || p.second == 0)
             throw std::runtime_error("New dynamic target bitrate must not be null");
         c.maxBitRate = {true, Thousand(p.first), Thousand(p.second)};
     }},
    {"Fps", [](DynamicCommands& c, const ValueContext& v) { c.frameRate = FrameRate(v); }},
    {"QP", [](DynamicCommands& c, const ValueContext& v) { c.qp = Int(v); }},
    {"QPOffset", [](DynamicCommands& c, const ValueContext& v) { c.qpOffset = Int(v); }},
    {"QPBounds", [](DynamicCommands& c, const ValueContext& v) { c.qpBounds = ReadPair(v); }},
    {"QPBounds.I", [](DynamicCommands& c, const ValueContext& v) { c.qpBoundsI = ReadPair(v); }},
    {"QPBounds.P", [](DynamicCommands& c, const ValueContext& v) { c.qpBoundsP = ReadPair(v); }},
    {"QPBounds.B", [](DynamicCommands& c, const ValueContext& v) { c.qpBoundsB = ReadPair(v); }},
    {"IPDelta", [](DynamicCommands& c, const ValueContext& v) { c.ipDelta = Int(v); }},
    {"PBDelta", [](DynamicCommands& c, const ValueContext& v) { c.pbDelta = Int(v); }},
    {"Input", [](DynamicCommands& c, const ValueContext& v) { c.input = Int(v); }},
    {"LF.Mode", [](DynamicCommands& c, const ValueContext& v) { c.lfMode = Int(v); }},
    {"LF.BetaOffset", [](DynamicCommands& c, const ValueContext& v) { c.lfBetaOffset = Int(v); }},
    {"LF.TcOffset", [](DynamicCommands& c, const ValueContext& v) { c.lfTcOffset = Int(v); }},
    {"CostMode", [](DynamicCommands& c, const ValueContext& v) { c.costMode = ReadList(v); }},
    {"MaxPictureSize",
     [](DynamicCommands& c, const ValueContext& v) {
         c.maxPictureSize = {true, Thousand(ReadInteger(v.value))};
     }},
    {"MaxPictureSize.I",
     [](DynamicCommands& c, const ValueContext& v) {
         c.maxPictureSizeI = {true, Thousand(ReadInteger(v.value))};
     }},
    {"MaxPictureSize.P",
     [](DynamicCommands& c, const ValueContext& v) {
         c.maxPictureSizeP = {true, Thousand(ReadInteger(v.value))};
     }},
    {"MaxPictureSize.B",
     [](DynamicCommands& c, const ValueContext& v) {
         c.maxPictureSizeB = {true, Thousand(ReadInteger(v.value))};
     }},
    {"QPChromaOffsets",
     [](DynamicCommands& c, const ValueContext& v) { c.qpChromaOffsets = ReadPair(v); }},
    {"AutoQP", [](DynamicCommands& c, const ValueContext& v) { c.autoQP = ReadList(v); }},
    {"HDRIndex", [](DynamicCommands& c, const ValueContext& v) { c.hdrIndex = Int(v); }},
};

}  // namespace

std::vector<DynamicCommandToken> TokenizeDynamicCommandLine(const std::string& line) {
    std::vector<DynamicCommandToken> tokens;
    size_t pos = 0;
    const size_t end = line.size();
    for (;;) {
        while (pos < end && IsSeparator(line[pos]))
            ++pos;
        if (pos >= end) break;
        DynamicCommandToken token;
        const size_t start = pos;
        while (pos < end && !IsSeparator(line[pos]))
            ++pos;
        token.keyword = line.substr(start, pos - start);
        // An '=' has to follow the keyword directly. "BR = 4000" gives two keywords, "BR" without
        // a value and "4000", whereas "BR= 4000" works because separators after the '=' are
        // skipped.
        if (pos < end && line[pos] == '=') {
            while (pos < end && IsSeparator(line[pos]))
                ++pos;
            if (pos >= end) break;  // "key=" at the end: dropped with the rest
            const size_t value_start = pos;
            while (pos < end && !IsSeparator(line[pos]))
                ++pos;
            token.value = line.substr(value_start, pos - value_start);
            token.hasValue = true;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// The first token is taken as the picture index whatever it is, so a line with just "KF" means
// picture 0 and no command. A repeated value keyword overwrites the earlier one, also across lines
// of one picture, and an unknown keyword is skipped without a message.
bool ParseDynamicCommandLine(const std::string& line, DynamicCommands& commands) {
    const std::vector<DynamicCommandToken> tokens = TokenizeDynamicCommandLine(line);
    if (tokens.empty()) return false;
    commands.picture = ReadPictureIndex(tokens[0].keyword);
    for (size_t i = 1; i < tokens.size(); ++i) {
        for (const Keyword& k : kKeywords) {
            if (tokens[i].keyword != k.name) continue;
            k.read(commands, ValueContext{tokens[i].value, line});
            break;
        }
    }
    return true;
}

DynamicCommandsReader::DynamicCommandsReader(std::istream& stream, int32_t lookAhead,
                                             int32_t freqLT)
    : stream_(stream), lookAhead_(lookAhead), freqLT_(freqLT) {
    // Queues the first records before any ProcessPicture call. A look-ahead below 1 makes Refill
    // return without reading.
    Refill(0);
}

// The end of a record shows only when a line with another index turns up, so that line is stored
// in pushedBack_ and opens the next call.
bool DynamicCommandsReader::ReadRecord(DynamicCommands& record) {
    bool hasLine = false;
    for (;;) {
        std::string line;
        if (hasPushedBack_) {
            line = std::move(pushedBack_);
            pushedBack_.clear();
            hasPushedBack_ = false;
        } else if (!std::getline(stream_, line)) {
            break;
        }
        if (line.empty()) continue;
        const std::vector<DynamicCommandToken> tokens = TokenizeDynamicCommandLine(line);
        if (tokens.empty() && !hasLine) {
            // A line of separators only: kept back, so nothing after it is ever read.
            pushedBack_ = std::move(line);
            hasPushedBack_ = true;
            return false;
        }
        // A line of separators inside a record counts as index 0: it joins a record of picture 0
        // without effect and closes any other.
        const int32_t index = tokens.empty() ? 0 : ReadPictureIndex(tokens[0].keyword);
        if (hasLine && index != record.picture) {
            pushedBack_ = std::move(line);
            hasPushedBack_ = true;
            break;
        }
        ParseDynamicCommandLine(line, record);
        record.picture = index;
        hasLine = true;
    }
    return hasLine;
}

// Reading stops once the queue holds lookAhead_ records or its last one is at or beyond picture +
// lookAhead_. With a look-ahead of 3 and a first record for picture 7, Refill(0) reads that record
// and stops, as 7 is not below 3.
void DynamicCommandsReader::Refill(int64_t picture) {
    while (!pending_.empty() && pending_.front().picture < picture)
        pending_.pop_front();
    const int64_t wanted = lookAhead_;
    if (static_cast<int64_t>(pending_.size()) >= wanted) return;
    while (pending_.empty() || pending_.back().picture < picture + wanted) {
        DynamicCommands record;
        if (!ReadRecord(record)) break;
        pending_.push_back(record);
        if (static_cast<int64_t>(pending_.size()) >= wanted) break;
    }
}

void DynamicCommandsReader::ProcessPicture(ICommandsSender& sender, int picture) {
    if (pending_.empty()) return;
    const int64_t p = picture;
    // A scene change is looked for in the last queued record, at the exact distance: with a
    // look-ahead of 3, picture 7 announces one stored for picture 10.
    if (pending_.back().picture == p + lookAhead_) {
        if (pending_.back().sceneChange) sender.NotifySceneChange(lookAhead_);
        // Nothing is due now, but the window still has to move on for the next picture.
        if (pending_.front().picture != p) {
            Refill(p + 1);
            return;
        }
    } else if (pending_.front().picture != p) {
        return;
    }
    const DynamicCommands due = pending_.front();
    // Sent before the refill: Refill(p + 1) drops this record, and if it throws on a bad later
    // line, these commands have already gone out.
    Apply(sender, due);
    Refill(p + 1);
}

// The set flag decides, not the value, so "NumB=0" is sent as a 0. sceneChange is absent because
// ProcessPicture announces it.
void DynamicCommandsReader::Apply(ICommandsSender& s, const DynamicCommands& c) {
    // Tested before isLongTerm, so an "LT" in the same record does not count yet. With freqLT_ at
    // 0, "UseLT" is dropped until an earlier record has carried "LT".
    if (c.useLongTerm && (freqLT_ != 0 || longTermNoticed_)) s.NotifyUseLongTerm();
    if (c.isLongTerm) {
        s.NotifyIsLongTerm();
        longTermNoticed_ = true;
    }
    if (c.keyFrame) s.RestartGop();
    if (c.recoveryPoint) s.RestartGopRecoveryPoint();
    if (c.gopLength.set) s.SetGopLength(c.gopLength.value);
    if (c.numB.set) s.SetGopNumB(c.numB.value);
    if (c.freqIDR.set) s.SetFreqIDR(c.freqIDR.value);
    if (c.frameRate.set) s.SetFrameRate(c.frameRate.first, c.frameRate.second);
    if (c.bitRate.set) s.SetBitRate(c.bitRate.value);
    if (c.maxBitRate.set) s.SetMaxBitRate(c.maxBitRate.first, c.maxBitRate.second);
    if (c.qpBounds.set) s.SetQPBounds(c.qpBounds.first, c.qpBounds.second);
    if (c.qpBoundsI.set) s.SetQPBoundsI(c.qpBoundsI.first, c.qpBoundsI.second);
    if (c.qpBoundsP.set) s.SetQPBoundsP(c.qpBoundsP.first, c.qpBoundsP.second);
    if (c.qpBoundsB.set) s.SetQPBoundsB(c.qpBoundsB.first, c.qpBoundsB.second);
    if (c.ipDelta.set) s.SetQPIPDelta(c.ipDelta.value);
    if (c.pbDelta.set) s.SetQPPBDelta(c.pbDelta.value);
    if (c.qp.set) s.SetQP(c.qp.value);
    if (c.qpOffset.set) s.SetQPOffset(c.qpOffset.value);
    if (c.input.set) s.SetDynamicInput(c.input.value);
    if (c.lfMode.set) s.SetLoopFilterMode(c.lfMode.value);
    if (c.lfBetaOffset.set) s.SetLoopFilterBetaOffset(c.lfBetaOffset.value);
    if (c.lfTcOffset.set) s.SetLoopFilterTcOffset(c.lfTcOffset.value);
    if (c.costMode.set) s.SetCostMode(c.costMode.value);
    if (c.maxPictureSize.set) s.SetMaxPictureSize(c.maxPictureSize.value);
    if (c.maxPictureSizeI.set) s.SetMaxPictureSizeI(c.maxPictureSizeI.value);
    if (c.maxPictureSizeP.set) s.SetMaxPictureSizeP(c.maxPictureSizeP.value);
    if (c.maxPictureSizeB.set) s.SetMaxPictureSizeB(c.maxPictureSizeB.value);
    if (c.qpChromaOffsets.set)
        s.SetQPChromaOffsets(c.qpChromaOffsets.first, c.qpChromaOffsets.second);
    if (c.autoQP.set) s.SetAutoQP(c.autoQP.value);
    if (c.hdrIndex.set) s.SetHDRIndex(c.hdrIndex.value);
}
