/*
 * Checks the helpers that describe video formats against literal results: display text, engine
 * codes, the record format table and the timing taken from an EDID block. For the record table,
 * the programme and six input channels go through record_formats_build into entries, which are
 * then turned into bytes or printed. The EDID test works on one stored timing that outlives each
 * call, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelui/video/edid.h"
#include "panelui/video/input_format_text.h"
#include "panelui/video/output_format_codes.h"
#include "panelui/video/record_formats.h"

namespace {

// Inputs 0 and 5 show the given name, here with ids up to 123, and inputs 1 to 4 show the numbers,
// here with ids from 124. Id 127 gives "NO INPUT" even when a size is passed, inputs -1 and 6 give
// "N/A" despite a name, and zeros are printed as they are.
TEST(InputFormatText, ByInputAndFormatId) {
    const struct {
        int input, id, w, h, rate;
        const char* name;
        const char* text;
    } cases[] = {
        {2, 124, 1280, 720, 50, "unused", "1280x720x50"},
        {2, 127, 1280, 720, 50, "unused", "NO INPUT"},
        {6, 10, 1920, 1080, 60, "1920x1080x60", "N/A"},
        {-1, 10, 1920, 1080, 60, "1920x1080x60", "N/A"},
        {0, 10, 0, 0, 0, "1920x1080x60", "1920x1080x60"},
        {5, 0, 0, 0, 0, "720x480x60", "720x480x60"},
        {5, 123, 0, 0, 0, "last row", "last row"},
        {1, 125, 3840, 2160, 30, "unused", "3840x2160x30"},
        {1, 126, 0, 0, 0, "unused", "0x0x0"},
        {3, 200, 1024, 768, 60, "unused", "1024x768x60"},
        {4, 124, 65535, 65535, 255, "unused", "65535x65535x255"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(input_format_text_of(c.input, c.id, c.w, c.h, c.rate, c.name), c.text)
            << c.input << " " << c.id;
    const std::string long_name(200, 'x');
    EXPECT_EQ(std::string(input_format_text_of(0, 1, 0, 0, 0, long_name.c_str())).size(), 63u)
        << "bounded by the 64-byte buffer";
}

TEST(OutputFormatCodes, EngineDisplayModeAndBitRates) {
    // Each pair is the mode and its expected code. Modes 5 and 124 come back unchanged.
    const int modes[][2] = {{12, 0}, {10, 1}, {75, 2}, {76, 3}, {74, 4}, {5, 5}, {124, 124}};
    for (const auto& m : modes)
        EXPECT_EQ(engine_display_mode_code(m[0]), m[1]) << m[0];
    const uint32_t kbps[] = {2000, 4000, 6000, 8000, 16000, 32000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bitrate_kbps_of_index(i), kbps[i]);
    // An index outside 0 to 5 answers 0 on either side of the table.
    EXPECT_EQ(bitrate_kbps_of_index(6), 0u);
    EXPECT_EQ(bitrate_kbps_of_index(-1), 0u);
}

TEST(RecordFormats, ProgrammeAndTheFirstThreeEnabledInputs) {
    const RecordChannelFormat programme{true, 3840, 2160, 60};
    RecordChannelFormat inputs[kRecordInputChannels];
    // Each channel's numbers carry its own, so channel 4 is 1004x504 at 24 and a mixed-up field or
    // channel shows in the bytes.
    for (int ch = 1; ch <= 6; ++ch)
        inputs[ch - 1] = {false, static_cast<uint16_t>(1000 + ch), static_cast<uint16_t>(500 + ch),
                          static_cast<uint8_t>(20 + ch)};
    for (int ch : {2, 4, 5, 6})
        inputs[ch - 1].enabled = true;

    RecordFormatEntry entries[kRecordFormatEntries];
    record_formats_build(programme, inputs, entries);
    uint8_t payload[kRecordFormatsPayload];
    record_formats_payload(entries, payload);
    // Six bytes an entry: width and height with the low byte first, rate, source. 3840 is 0x0F00,
    // hence 00 0F. An input's source is its channel less one, the programme's is 15.
    const std::vector<uint8_t> expected = {
        0x00, 0x0F, 0x70, 0x08, 60, 15,  // programme 3840 x 2160
        0xEA, 0x03, 0xF6, 0x01, 22, 1,   // channel 2
        0xEC, 0x03, 0xF8, 0x01, 24, 3,   // channel 4
        0xED, 0x03, 0xF9, 0x01, 25, 4,   // channel 5; channel 6 is not sent
    };
    // The 24 bytes add up to 1751, and the check byte keeps the low eight bits: 1751 - 6 * 256 =
    // 215.
    unsigned sum = 0;
    for (uint8_t b : expected)
        sum += b;
    EXPECT_EQ(std::vector<uint8_t>(payload, payload + 24), expected);
    EXPECT_EQ(payload[24], static_cast<uint8_t>(sum));

    testing::internal::CaptureStdout();
    record_formats_print(entries);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "set record format [3],width =1005,h=505,f=25,src_id=4\r\n"),
              std::string::npos);
}

TEST(RecordFormats, UnusedEntriesKeepTheirDefaults) {
    const RecordChannelFormat programme{true, 1280, 720, 50};
    RecordChannelFormat inputs[kRecordInputChannels] = {};
    // Index 5 is channel 6. Enabled inputs are packed from entry 1 on, so it lands there and only
    // its source tells the channel.
    inputs[5] = {true, 720, 576, 25};
    RecordFormatEntry entries[kRecordFormatEntries];
    record_formats_build(programme, inputs, entries);
    EXPECT_EQ(entries[1].width, 720);
    EXPECT_EQ(entries[1].source, 5);
    for (int i : {2, 3}) {
        EXPECT_EQ(entries[i].width, 1920);
        EXPECT_EQ(entries[i].height, 1080);
        EXPECT_EQ(entries[i].rate, 60);
        EXPECT_EQ(entries[i].source, 0);
    }
}

TEST(EdidSync, KeepsTheReadTimingAndIgnoresShortAnswers) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(edid_sync_store(kEdidTemplate, kEdidSize));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sync edid = 3840x2160@60\n");

    testing::internal::CaptureStdout();
    // A refused answer prints nothing and leaves the timing of the first store in place.
    EXPECT_FALSE(edid_sync_store(kEdidTemplate, 71));
    EXPECT_FALSE(edid_sync_store(nullptr, kEdidSize));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(edid_stored().width, 3840);
    EXPECT_EQ(edid_stored().rate, 60);

    // A full-length block of zeros is still taken and replaces the stored timing with zeros.
    const uint8_t zeros[kEdidSize] = {};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(edid_sync_store(zeros, sizeof zeros));
    // Ends the capture, since gtest allows only one at a time; the text itself is not checked.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(edid_stored().width, 0);
    EXPECT_EQ(edid_stored().rate, 0);
}

}  // namespace
