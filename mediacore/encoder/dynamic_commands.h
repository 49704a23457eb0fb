// Dynamic commands: a text file that changes the encoder's parameters picture by picture.
//
// File form: one line per picture and group of commands, "<picture>:<command>,<command>...", where
// a command is a keyword ("KF", "SC", "LT", "UseLT", "RP") or "keyword=value" ("BR=4000",
// "QPBounds=[20;40]", "CostMode=(true)", "Fps=29.97"). Tokens are separated by runs of ':' ','
// '=' blank, tab and carriage return. Consecutive lines of one picture make one record; lines must
// come in ascending picture order (a line for a picture already passed never applies).
//
// `DynamicCommandsReader` reads the stream ahead of the encoding, at most `lookAhead` records, and
// applies the record of a picture through an `ICommandsSender` when `ProcessPicture` is called for
// it, just before the picture goes to the encoder. A scene change ("SC") is announced `lookAhead`
// pictures early. Bad values raise std::runtime_error while records are read (in the constructor
// for the first ones, else in `ProcessPicture`); the caller ends the run with them.
//
// Ownership and threads: the stream is the caller's and must outlive the reader (an unopened
// stream reads as an empty file). One reader per encoder sink, used only on the encode thread.
#pragma once

#include <cstdint>
#include <deque>
#include <istream>
#include <string>
#include <vector>

#include "mediacore/encoder/commands_sender.h"

// The commands of one picture. Every command has a set-flag; absent ones stay unset.
struct DynamicCommands {
    struct Value {
        bool set = false;
        int32_t value = 0;
    };
    struct Pair {
        bool set = false;
        int32_t first = 0;
        int32_t second = 0;
    };
    struct Flag {
        bool set = false;
        bool value = false;
    };

    int32_t picture = 0;
    bool sceneChange = false;
    bool isLongTerm = false;
    bool useLongTerm = false;
    bool keyFrame = false;
    bool recoveryPoint = false;
    Value gopLength;
    Value numB;
    Value freqIDR;
    Pair frameRate;   // frame rate, clock ratio
    Value bitRate;    // bit/s
    Pair maxBitRate;  // target, maximum in bit/s
    Value qp;
    Value qpOffset;
    Pair qpBounds;
    Pair qpBoundsI;
    Pair qpBoundsP;
    Pair qpBoundsB;
    Value ipDelta;
    Value pbDelta;
    Value input;
    Value lfMode;
    Value lfBetaOffset;
    Value lfTcOffset;
    Flag costMode;
    Value maxPictureSize;  // bits
    Value maxPictureSizeI;
    Value maxPictureSizeP;
    Value maxPictureSizeB;
    Pair qpChromaOffsets;
    Flag autoQP;
    Value hdrIndex;
};

// One token of a line and the value given to it with '=' (empty when none).
struct DynamicCommandToken {
    std::string keyword;
    std::string value;
    bool hasValue = false;
};

// Splits one line into its tokens. A keyword followed by '=' and nothing else ends the line's
// tokens (the keyword is dropped).
std::vector<DynamicCommandToken> TokenizeDynamicCommandLine(const std::string& line);

// Parses one line into `commands` (which may hold commands of earlier lines of the same picture);
// answers whether the line had a token. The picture index is stored in `commands.picture`.
bool ParseDynamicCommandLine(const std::string& line, DynamicCommands& commands);

class DynamicCommandsReader {
  public:
    // Reads the first records for picture 0 (their errors leave the constructor).
    DynamicCommandsReader(std::istream& stream, int32_t lookAhead, int32_t freqLT);

    // Applies what is due for `picture`, then reads ahead for the next one.
    void ProcessPicture(ICommandsSender& sender, int picture);

    // For tests: the records read and not yet passed.
    const std::deque<DynamicCommands>& Pending() const { return pending_; }

  private:
    bool ReadRecord(DynamicCommands& record);
    void Refill(int64_t picture);
    void Apply(ICommandsSender& sender, const DynamicCommands& c);

    std::istream& stream_;
    int32_t lookAhead_;
    int32_t freqLT_;
    bool longTermNoticed_ = false;
    bool hasPushedBack_ = false;
    std::string pushedBack_;
    std::deque<DynamicCommands> pending_;
};
