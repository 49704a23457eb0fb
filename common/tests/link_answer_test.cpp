#include "common/link_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string answer_text(LinkFrame frame) {
    const LinkFrameText text = frame_text(frame, 'F');
    return std::string(text.begin(), text.end());
}

std::string json_answer(uint8_t cmd, uint8_t serial, const std::string& json) {
    const size_t n = json.size() + 1;
    return answer_text(LinkFrame{0, serial, cmd, 0x01, 0x05, static_cast<uint8_t>(n),
                                 static_cast<uint8_t>(n >> 8), 0}) +
           json + "a";
}

std::vector<LinkAnswer> read_all(LinkAnswerReader& reader) {
    std::vector<LinkAnswer> out;
    LinkAnswer a;
    while (reader.next(a))
        out.push_back(a);
    return out;
}

struct Expected {
    uint8_t cmd;
    uint8_t serial;
    std::string payload;
};

TEST(LinkAnswerReader, SplitsAStreamIntoAnswersWithTheirPayloads) {
    const std::string json = R"({"code":"0","deviceUuid":"x","msg":"success"})";
    const std::string serial_payload = std::string("ABCDEFGHIJKLMNOPQRST") + '\xcc';
    std::string bad = answer_text(LinkFrame{0, 9, 0x68, 1, 0, 0, 0, 0});
    bad[17] = bad[17] == '0' ? '1' : '0';  // wrong sum
    struct Case {
        const char* name;
        std::string stream;
        std::vector<Expected> answers;
        uint32_t bad_frames;
    } cases[] = {
        {"plain answer", answer_text(LinkFrame{0, 7, 0x68, 1, 0x41, 5, 0, 0}), {{0x68, 7, ""}}, 0},
        {"json reply with trailer", json_answer(0xE0, 3, json), {{0xE0, 3, json + "a"}}, 0},
        {"error answer of E1 has no payload",
         answer_text(LinkFrame{0, 4, 0xE1, 0xFF, 0xFF, 0xFF, 0xFF, 0}) +
             answer_text(LinkFrame{0, 5, 0x68, 1, 0, 0, 0, 0}),
         {{0xE1, 4, ""}, {0x68, 5, ""}},
         0},
        {"serial read then a frame",
         answer_text(LinkFrame{0, 2, 0xF1, 0x44, 0, 21, 0, 0}) + serial_payload +
             answer_text(LinkFrame{0, 3, 0x78, 0, 0, 0, 0, 0}),
         {{0xF1, 2, serial_payload}, {0x78, 3, ""}},
         0},
        {"payload holding '<F' is not parsed as a frame",
         json_answer(0xE1, 1, R"({"a":"<F0001680100000069>"})"),
         {{0xE1, 1, R"({"a":"<F0001680100000069>"})" + std::string("a")}},
         0},
        {"bare acknowledgement: the request's length announced, only the closing byte sent",
         answer_text(LinkFrame{0, 6, 0xE0, 8, 1, 16, 0, 0}) + "a" + json_answer(0xE0, 7, json),
         {{0xE0, 6, "a"}, {0xE0, 7, json + "a"}},
         0},
        {"noise and a bad sum are skipped",
         "xx<T12>" + bad + answer_text({0, 8, 0x10, 0, 0, 0, 0, 0}),
         {{0x10, 8, ""}},
         1},
    };
    for (const Case& c : cases) {
        // Whole, and byte by byte as datagrams may cut it anywhere.
        for (size_t piece : {c.stream.size(), size_t{1}}) {
            LinkAnswerReader reader;
            for (size_t at = 0; at < c.stream.size(); at += piece)
                reader.feed(reinterpret_cast<const uint8_t*>(c.stream.data()) + at,
                            std::min(piece, c.stream.size() - at));
            const std::vector<LinkAnswer> got = read_all(reader);
            ASSERT_EQ(got.size(), c.answers.size()) << c.name;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].frame.cmd, c.answers[i].cmd) << c.name;
                EXPECT_EQ(got[i].frame.serial, c.answers[i].serial) << c.name;
                EXPECT_EQ(std::string(got[i].payload.begin(), got[i].payload.end()),
                          c.answers[i].payload)
                    << c.name;
            }
            EXPECT_EQ(reader.bad_frames(), c.bad_frames) << c.name;
            LinkAnswer rest;
            EXPECT_FALSE(reader.partial(rest)) << c.name;
        }
    }
}

TEST(LinkAnswerReader, AShortPayloadStaysPartial) {
    LinkAnswerReader reader;
    const std::string stream = json_answer(0xE0, 1, R"({"code":"0"})");
    reader.feed(reinterpret_cast<const uint8_t*>(stream.data()), stream.size() - 4);
    LinkAnswer a;
    EXPECT_FALSE(reader.next(a));
    ASSERT_TRUE(reader.partial(a));
    EXPECT_EQ(a.announced, 13u);
    EXPECT_EQ(a.payload.size(), 13u - 4u);
    EXPECT_EQ(link_answer_leftovers(reader),
              link_answer_frame_line(a.frame) + "\n  payload cut short: 9 of 13 bytes\n");
}

TEST(LinkAnswerText, FrameLineAndPayloadForAPerson) {
    const LinkFrame frame{0, 7, 0x68, 1, 0x41, 5, 0, 0xB6};
    EXPECT_EQ(link_answer_frame_line(frame),
              "<F00076801410500b6> addr 00 serial 07 cmd 68 data 01 41 05 00");
    struct Case {
        uint8_t cmd;
        std::string payload;
        std::string shown;
    } cases[] = {
        {0xE0, R"({"code":"0","msg":"success"})" + std::string("a"),
         R"({"code":"0","msg":"success"})"},
        {0xE1, "a", "(empty reply)"},
        {0xF1, std::string("AB") + '\x83', "AB (sum ok)"},
        {0xF1, std::string("\x01\x02\x03", 3), "01 02 03"},
        {0xE0, std::string("\x01\xff", 2), "01 ff"},
    };
    for (const Case& c : cases) {
        LinkAnswer a;
        a.frame.cmd = c.cmd;
        a.payload.assign(c.payload.begin(), c.payload.end());
        EXPECT_EQ(link_answer_payload_text(a), c.shown);
    }
}

TEST(LinkAnswerRefused, Codes) {
    struct Row {
        LinkFrame frame;
        std::string payload;
        bool refused;
        long code;  // -1: none
    };
    const Row rows[] = {
        {{0, 1, 0xE0, 1, 5, 0, 0, 0}, R"({"msg":"success","code":0}a)", false, 0},
        {{0, 1, 0xE0, 1, 5, 0, 0, 0}, R"({"msg":"no url","code":3}a)", true, 3},
        {{0, 1, 0xE1, 8, 0, 0, 0, 0}, R"({"code":"4","msg":"record failed"})", true, 4},
        {{0, 1, 0xE0, 8, 1, 0, 0, 0}, R"({"msg":"success","code":1}a)", true, 1},
        {{0, 1, 0xE0, 8, 1, 0, 0, 0}, "a", false, -1},
        {{0, 1, 0xE0, 8, 1, 0, 0, 0}, R"({"code":"x"}a)", false, -1},
        {{0, 1, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0}, "", true, -1},
    };
    for (const Row& r : rows) {
        LinkAnswer a;
        a.frame = r.frame;
        a.payload.assign(r.payload.begin(), r.payload.end());
        EXPECT_EQ(link_answer_refused(a), r.refused) << r.payload;
        EXPECT_EQ(link_answer_code(a).value_or(-1), r.code) << r.payload;
    }
}

}  // namespace
