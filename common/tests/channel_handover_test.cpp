/*
 * Checks that a source's half-received frame follows it when channels change owners. Scripted
 * steps tell the handover who owns a channel now, then feed that channel's bytes to its parser.
 * Program plays the caller: the handover takes parses out of it, puts them back and reports
 * through it the frames and payloads it gives up. Parses whose source has no channel at the moment
 * are parked inside the handover. The tests compare the live parses, the parked count and the
 * refusals, which name the source by its key.
 */
#include "common/channel_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kChannels = 5;

// A parse: the frame begun, and a payload its frame waits for.
struct Parse {
    // Holds how far the frame has come; state 0 means that no frame is begun.
    FrameParser parser;
    bool waiting = false;
    bool due = false;
    uint64_t payload_source = 0;  // whose request waits for the payload
};

// Gives the characters received so far, or an empty string outside a frame, so a completed frame
// and no frame look the same to the tests.
std::string begun(const FrameParser& parser) {
    return parser.state == 0 ? "" : std::string(parser.text, parser.count);
}

// The program's side: each channel's live parse, and the frames given up with the error answer.
struct Program {
    Parse live[kChannels];
    std::vector<std::pair<uint64_t, std::string>> refused;

    void feed(int channel, const std::string& bytes) {
        for (char c : bytes) {
            // A completed frame is dropped here; the tests look at the parser's state afterwards,
            // not at the frame.
            LinkFrame frame{};
            frame_parser_feed(live[channel].parser, static_cast<uint8_t>(c), frame);
        }
    }
    // Leaves a fresh Parse behind, so the channel's next owner cannot continue the frame of the
    // one before.
    Parse take(int channel) { return std::exchange(live[channel], Parse{}); }
    void put(int channel, const Parse& parse) { live[channel] = parse; }
    bool payload_waiting(const Parse& parse) const { return parse.waiting; }
    bool due(const Parse& parse) const { return parse.due; }
    // Clears the waiting mark before recording, so one payload is refused at most once; the return
    // value tells whether there was one.
    bool refuse_payload(Parse& parse) {
        if (!parse.waiting) return false;
        parse.waiting = false;
        refused.emplace_back(parse.payload_source, "payload");
        return true;
    }
    void refuse_frame(const LinkFrame& frame, uint32_t, uint64_t key) {
        LinkFrame copy = frame;
        const LinkFrameText text = frame_text(copy, 'T');
        // Ten characters are "<T" and eight digits. Digits that never came show as zeros: a frame
        // cut off after "<T0A" is recorded as "<T0a000000".
        refused.emplace_back(key, std::string(text.data(), 10));
    }
};

// The consumer sees channel `channel` owned by `source`, then parses `bytes` of it.
struct Step {
    // Empty bytes mean that the consumer notices the new owner before anything has arrived from
    // it.
    int channel;
    uint64_t source;
    const char* bytes;
};

constexpr uint64_t A = 1, B = 2, C = 3, D = 4, E = 5, F = 6;

TEST(ChannelHandover, ASourcesFrameGoesOnInWhateverChannelItComesNext) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> live;  // each channel's frame begun at the end
        // Sources still parked at the end. In the first case F displaces A, then A displaces B and
        // takes up its "<T00" again, which leaves B parked: 1.
        size_t parked;
    };
    const Case cases[] = {
        {"its old channel's hand-over seen first: parked, then taken up",
         {{0, A, "<T00"}, {1, B, "<T"}, {0, F, ""}, {1, A, "0168"}},
         {"", "<T000168", "", "", ""},
         1},
        {"its new channel seen first: the parse leaves the old one with it",
         {{0, A, "<T00"}, {1, B, "<T"}, {1, A, "0168"}, {0, F, ""}},
         {"", "<T000168", "", "", ""},
         1},
        {"five half frames, a sixth source, then the five move one channel on",
         {{0, A, "<T0A"},
          {1, B, "<T0B"},
          {2, C, "<T0C"},
          {3, D, "<T0D"},
          {4, E, "<T0E"},
          {0, F, ""},
          {1, A, "1"},
          {2, B, "2"},
          {3, C, "3"},
          {4, D, "4"},
          {0, E, "5"}},
         {"<T0E5", "<T0A1", "<T0B2", "<T0C3", "<T0D4"},
         0},
        {"the same, the consumer visiting the channels before the owners moved on",
         {{0, A, "<T0A"},
          {1, B, "<T0B"},
          {2, C, "<T0C"},
          {3, D, "<T0D"},
          {4, E, "<T0E"},
          {1, A, "1"},
          {2, B, "2"},
          {3, C, "3"},
          {4, D, "4"},
          {0, F, ""},
          {0, E, "5"}},
         {"<T0E5", "<T0A1", "<T0B2", "<T0C3", "<T0D4"},
         0},
        {"a finished frame is not parked",
         {{0, A, "<T0001680100000069>"}, {0, B, "<T"}, {0, A, ""}},
         {"", "", "", "", ""},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program;
        ChannelHandover<Parse, kChannels> handover;
        for (const Step& s : c.steps) {
            // The owner change must come before the bytes: it moves the old parse out and brings
            // in the source's own, so "0168" continues A's "<T00" and not B's "<T".
            handover.owner_changed(s.channel, 0, s.source, program);
            program.feed(s.channel, s.bytes);
        }
        for (int i = 0; i < kChannels; ++i)
            EXPECT_EQ(begun(program.live[i].parser), c.live[static_cast<size_t>(i)])
                << "channel " << i;
        EXPECT_EQ(handover.parked(), c.parked);
        EXPECT_TRUE(program.refused.empty());
    }
}

// The bound counts the sources inside a frame, in the channels or parked (here 5 + 2). Past it
// the source parked longest is given up: a half frame is answered as far as it came, and the
// source's later bytes start afresh without taking anybody's place. A hand-over only moves a parse,
// whichever channel the consumer sees first, so it never gives anybody up.
TEST(ChannelHandover, PastItsBoundTheSourceParkedLongestIsGivenUp) {
    constexpr uint64_t G = 7, H = 8;
    using Refused = std::vector<std::pair<uint64_t, std::string>>;
    // Half frames in all five channels, so a new source in any of them parks its owner.
    const std::vector<Step> five = {
        {0, A, "<T0A"}, {1, B, "<T0B"}, {2, C, "<T0C"}, {3, D, "<T0D"}, {4, E, "<T0E"}};
    const auto with = [&five](std::vector<Step> more) {
        std::vector<Step> steps = five;
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Refused refused;
        // Parked may exceed the template's 2, because the bound of 7 is on parked and live half
        // frames together: with F and G finished or sending noise, A, B and C are parked while D
        // and E are live, 5 in total.
        size_t parked;
        size_t inside;
    };
    // One past the bound: F, G and H park A, B and C. With F, G, H, D and E live that makes 8, so
    // A, parked first, is refused and 7 remain. When A returns with "01>", D is parked but A has
    // begun no frame, so the total stays 7; its "<T0A" then makes 8 again and B goes.
    const Case cases[] = {
        {"exactly the bound: nobody gives way", with({{0, F, "<T0F"}, {1, G, "<T0G"}}), {}, 2, 7},
        {"one past: the source parked longest is answered as far as it came",
         with({{0, F, "<T0F"}, {1, G, "<T0G"}, {2, H, "<T0H"}}),
         {{A, "<T0a000000"}},
         2,
         7},
        {"the source given up sends the rest of its frame: it takes nobody's place",
         with({{0, F, "<T0F"}, {1, G, "<T0G"}, {2, H, "<T0H"}, {3, A, "01>"}}),
         {{A, "<T0a000000"}},
         3,
         7},
        {"... and counts again once its bytes begin a frame",
         with({{0, F, "<T0F"}, {1, G, "<T0G"}, {2, H, "<T0H"}, {3, A, "01><T0A"}}),
         {{A, "<T0a000000"}, {B, "<T0b000000"}},
         2,
         7},
        {"a source's new channel seen before its old one, the bound full",
         {{0, F, "<T0F"},
          {1, G, "<T0G"},
          {0, A, "<T0A"},
          {1, B, "<T0B"},
          {2, C, "<T0C"},
          {3, D, "<T0D"},
          {4, E, "<T0E"},
          {0, B, "1"},
          {1, H, "x"}},
         {},
         3,
         7},
        {"sources outside a frame count for nothing",
         with({{0, F, "<T0001680100000069>"}, {1, G, "noise"}, {2, H, ""}}),
         {},
         3,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program;
        ChannelHandover<Parse, kChannels, 2> handover;
        for (const Step& s : c.steps) {
            handover.owner_changed(s.channel, 0, s.source, program);
            program.feed(s.channel, s.bytes);
            // Called after the bytes are parsed, because only then is it known whether the new
            // owner is inside a frame. This is the step at which a source starts to count and
            // another may be given up.
            handover.settled(s.channel, program.live[s.channel].parser.state != 0, program);
        }
        EXPECT_EQ(program.refused, c.refused);
        EXPECT_EQ(handover.parked(), c.parked);
        EXPECT_EQ(handover.inside(), c.inside);
    }
}

TEST(ChannelHandover, AParkedPayloadOutOfTimeIsGivenUpAHalfFrameWaits) {
    Program program;
    ChannelHandover<Parse, kChannels> handover;
    handover.owner_changed(0, 0, A, program);
    program.feed(0, "<T0001e1");
    // Parks A's half frame, so two parses are parked when expire runs: A's, with no payload to
    // wait for, and B's, which is due.
    handover.owner_changed(0, 0, B, program);
    program.live[0] = Parse{FrameParser{}, true, true, B};  // a payload out of time
    handover.owner_changed(0, 0, C, program);
    handover.expire(program);
    const std::vector<std::pair<uint64_t, std::string>> refused = {{B, "payload"}};
    EXPECT_EQ(program.refused, refused);
    EXPECT_EQ(handover.parked(), 1u);
    // A comes back on another channel and finds its half frame untouched by the expiry.
    handover.owner_changed(1, 0, A, program);
    EXPECT_EQ(begun(program.live[1].parser), "<T0001e1");
}

// Bytes that gave way in the backlog: the frame they began is refused to its source.
TEST(ChannelHandover, AFrameBegunInBytesThatGaveWayIsRefused) {
    Program program;
    const auto gone = [](uint64_t key, const std::string& bytes) {
        return SourceBacklog::GaveWay{0, key, std::vector<uint8_t>(bytes.begin(), bytes.end())};
    };
    // The bytes are parsed afresh for each source. A's frame is complete and still refused, B's
    // noise begins none and gets no answer, and C's frame is found after the stray "xx" and filled
    // up with zeros.
    ChannelHandover<Parse, kChannels>::gave_way(
        {gone(A, "<T0001680100000069>"), gone(B, "noise"), gone(C, "xx<T0003e1")}, program);
    const std::vector<std::pair<uint64_t, std::string>> refused = {{A, "<T00016801"},
                                                                   {C, "<T0003e100"}};
    EXPECT_EQ(program.refused, refused);
}

}  // namespace
