/*
 * Feeds characters one at a time to the frame parser and compares the frames it completes, good or
 * faulty, with the expected ones. A frame is 19 characters long: '<', a start letter, 16 hex
 * digits for 8 bytes, and '>'. The parser keeps its progress between calls, so the tests can cut
 * the input anywhere and go on with the same parser. Finished frames are turned back into text,
 * which lets a case state its result in the same form as its input. The last tests look at what is
 * left of a frame that was begun and not ended.
 */
#include "common/frame_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The frames passed in have 0 as their last byte and the text still counts as a good frame, so the
// sum is filled in by frame_text. Copying into a string lets the cases cut and alter single
// characters.
std::string parser_frame_text(LinkFrame frame, char kind) {
    const LinkFrameText text = frame_text(frame, kind);
    return std::string(text.data(), text.size());
}

// What one completed frame gave: its result and its bytes as decoded (sum as received), shown as
// frame text.
struct Completed {
    // Faulty frames are kept as well as good ones, so a case can tell a wrong end from a wrong sum
    // and still check the decoded bytes.
    FrameParse result;
    std::string frame;  // "<" + start + the 8 decoded bytes in hex + ">"
    bool operator==(const Completed& o) const { return result == o.result && frame == o.frame; }
};

// Lets a failed comparison print the frame as text instead of raw memory.
std::ostream& operator<<(std::ostream& out, const Completed& c) {
    return out << static_cast<int>(c.result) << ' ' << c.frame;
}

// The decoded bytes written back as frame text, without recomputing the sum.
std::string decoded_text(const LinkFrame& frame, char kind) {
    static const char digits[] = "0123456789abcdef";
    std::string text = {'<', kind};
    // The high half of a byte is written first, so 0x68 becomes "68".
    for (int i = 0; i < 8; ++i) {
        text += digits[frame.bytes()[i] >> 4];
        text += digits[frame.bytes()[i] & 0x0F];
    }
    return text + ">";
}

// The parser is taken by reference, so a half frame survives from one read to the next and from
// one call to the next. Where a read ends must make no difference to the result.
std::vector<Completed> feed_all(FrameParser& parser, const std::vector<std::string>& reads) {
    std::vector<Completed> out;
    for (const std::string& read : reads) {
        for (char c : read) {
            LinkFrame frame{};
            const FrameParse result = frame_parser_feed(parser, static_cast<uint8_t>(c), frame);
            if (result != FrameParse::Pending)
                out.push_back({result, decoded_text(frame, parser.start)});
        }
    }
    return out;
}

struct ParserCase {
    const char* name;
    std::vector<std::string> reads;  // fed one after the other to the same parser
    std::vector<Completed> completed;
};

// One table for both directions: the letter after '<' is all that tells them apart.
TEST(FrameParser, Table) {
    for (const char start : {'T', 'F'}) {
        const char other = start == 'T' ? 'F' : 'T';
        const std::string good = parser_frame_text(LinkFrame{0, 1, 0x68, 1, 0, 0, 0, 0}, start);
        const std::string next = parser_frame_text(LinkFrame{3, 2, 0x10, 0x83, 1, 0, 0, 0}, start);
        std::string bad_sum = good;
        // Index 17 is the last digit of the sum, just before the '>'. It is changed to a digit
        // that surely differs, whatever the sum is.
        bad_sum[17] = bad_sum[17] == '0' ? '1' : '0';
        std::string bad_end = good;
        bad_end[18] = ')';
        std::string bad_both = bad_sum;
        bad_both[18] = ')';
        std::string upper = good;
        // Only a to f are changed, so the digits 0 to 9 and the header stay as they are.
        for (char& c : upper)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        std::string non_hex = good;
        non_hex[8] = 'g';  // "g1" decodes as 0x01, as "01" would
        std::string other_kind = good;
        other_kind[1] = other;

        // A frame with a wrong end decodes like the same digits closed by '>'.
        auto closed = [](std::string text) {
            text[18] = '>';
            return text;
        };
        const Completed ok{FrameParse::Frame, good};
        // Digits begin at index 2, two to a byte, so index 6 is the high digit of the third byte,
        // 0x68. In the last case a '>' there counts as 0 and the byte becomes 0x08, which no
        // longer fits the sum, so the result is BadSum and not BadEnd.
        const ParserCase cases[] = {
            {"whole frame", {good}, {ok}},
            {"split across reads", {good.substr(0, 5), good.substr(5, 9), good.substr(14)}, {ok}},
            {"split before the closing mark", {good.substr(0, 18), ">"}, {ok}},
            {"two frames in one read", {good + next}, {ok, Completed{FrameParse::Frame, next}}},
            {"noise between frames is skipped",
             {"xx>\r\n" + good + "zz" + next},
             {ok, Completed{FrameParse::Frame, next}}},
            {"'<' after the header restarts", {good.substr(0, 2) + good}, {ok}},
            {"'<' among the digits restarts", {good.substr(0, 9) + good}, {ok}},
            {"'<' as the 19th character restarts", {good.substr(0, 18) + good}, {ok}},
            {"the other direction's frames are skipped", {other_kind}, {}},
            {"lower-case start letter is no header",
             {std::string("<") + static_cast<char>(start + 32) + good.substr(2)},
             {}},
            {"upper-case digits", {upper}, {ok}},
            {"non-hex digit counts as 0", {non_hex}, {ok}},
            {"wrong end", {bad_end, good}, {Completed{FrameParse::BadEnd, closed(bad_end)}, ok}},
            {"wrong sum", {bad_sum, good}, {Completed{FrameParse::BadSum, bad_sum}, ok}},
            {"the sum is looked at only after a right end",
             {bad_both},
             {Completed{FrameParse::BadEnd, closed(bad_both)}}},
            {"a '>' among the digits is a digit",
             {good.substr(0, 6) + ">" + good.substr(7)},
             {Completed{FrameParse::BadSum, good.substr(0, 6) + "0" + good.substr(7)}}},
        };
        for (const ParserCase& c : cases) {
            SCOPED_TRACE(std::string(1, start) + ": " + c.name);
            FrameParser parser{start};
            EXPECT_EQ(feed_all(parser, c.reads), c.completed);
        }
    }
}

TEST(FrameParser, ResetDropsAHalfFrameAndKeepsTheStartLetter) {
    const std::string good = parser_frame_text(LinkFrame{0, 1, 0x68, 1, 0, 0, 0, 0}, 'F');
    FrameParser parser{'F'};
    EXPECT_TRUE(feed_all(parser, {good.substr(0, 10)}).empty());
    frame_parser_reset(parser);
    // The second half has no '<' of its own. Had the reset kept the first 10 characters, these
    // would have completed the frame.
    EXPECT_TRUE(feed_all(parser, {good.substr(10)}).empty());
    EXPECT_EQ(parser.start, 'F');
    EXPECT_EQ(feed_all(parser, {good}), (std::vector<Completed>{{FrameParse::Frame, good}}));
    // The text of the last frame stays in the parser after completion, closed with a zero.
    EXPECT_STREQ(parser.text, good.c_str());
}

}  // namespace

// A frame given up before its end is answered for the digits that came; the rest count as 0.
TEST(FrameParser, ABegunFrameDecodesAsFarAsItsDigitsCame) {
    struct Case {
        const char* fed;
        LinkFrame begun;
    };
    // "<T000168010" carries nine digits: four whole bytes, 00 01 68 01, and one digit of the
    // fifth, with the rest 0. With all 16 digits the last byte, 0x69, is there too, and the frame
    // still counts as begun until the '>' comes.
    const Case cases[] = {
        {"", LinkFrame{}},
        {"<T", LinkFrame{}},
        {"<T000168010", LinkFrame{0, 1, 0x68, 1, 0, 0, 0, 0}},
        {"<T0001680100000", LinkFrame{0, 1, 0x68, 1, 0, 0, 0, 0}},
        {"<T0001680100000069", LinkFrame{0, 1, 0x68, 1, 0, 0, 0, 0x69}},
        {"<T0001680100000069>", LinkFrame{}},  // complete: no frame begun
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fed);
        FrameParser parser;
        for (const char* p = c.fed; *p; ++p) {
            LinkFrame frame{};
            frame_parser_feed(parser, static_cast<uint8_t>(*p), frame);
        }
        const LinkFrame got = frame_parser_begun(parser);
        // The strings are built from a start and an end pointer, so zero bytes are compared too
        // and do not cut the text short.
        EXPECT_EQ(std::string(got.bytes(), got.bytes() + 8),
                  std::string(c.begun.bytes(), c.begun.bytes() + 8));
    }
}
