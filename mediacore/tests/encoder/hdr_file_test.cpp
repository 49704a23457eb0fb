// HDR metadata files: the JSON kit's dialect, layout and errors; the block readers on their
// cases; the writer's exact text; records written and read back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mediacore/encoder/app_json.h"
#include "mediacore/encoder/hdr_file.h"
#include "platform/testing/sandbox.h"

namespace {

// A record with every block, lists and matrices not empty.
HDRSEIs RichRecord(int seed) {
    HDRSEIs h;
    h.bHasMDCV = true;
    for (int i = 0; i < 3; ++i) {
        // The seed shifts a few fields so that a record read at the wrong index does not match.
        // With seed 2 the x values are 2, 1002 and 2002; the y values sit at the top of the 16-bit
        // range.
        h.tMDCV.display_primaries_x[i] = static_cast<uint16_t>(1000 * i + seed);
        h.tMDCV.display_primaries_y[i] = static_cast<uint16_t>(65535 - i);
    }
    h.tMDCV.white_point_x = 15635;
    h.tMDCV.white_point_y = 16450;
    h.tMDCV.max_display_mastering_luminance = 0x80000001u;  // top bit set
    h.tMDCV.min_display_mastering_luminance = 50;
    h.bHasCLL = true;
    h.tCLL = {1000, static_cast<uint16_t>(400 + seed)};
    h.bHasATC = true;
    h.tATC.preferred_transfer_characteristics = 18;
    h.bHasST2094_10 = true;
    HDRDynamicMetaST2094_10& a = h.tST2094_10;
    a.application_version = 1;
    a.processing_window_flag = true;
    a.active_area_left_offset = 1;
    a.active_area_right_offset = 2;
    a.active_area_top_offset = 3;
    a.active_area_bottom_offset = 4;
    a.min_pq = 62;
    a.max_pq = 3696;
    a.avg_pq = 1000;
    a.num_manual_adjustments = 2;
    // The last value is ms_weight, the signed one: -1 and 32767 here, while trim_slope, the
    // second, goes up to 65535.
    a.manual_adjustments[0] = {3079, 2048, 2048, 2048, 2048, 2048, -1};
    a.manual_adjustments[1] = {100, 65535, 0, 7, 8, 9, 32767};
    h.bHasST2094_40 = true;
    HDRDynamicMetaST2094_40& b = h.tST2094_40;
    b.application_version = 1;
    b.num_windows = 3;
    // Three windows but two geometries: element 0 of the list has no geometry slot, so
    // processing_windows[w] belongs to element w + 1.
    for (int w = 0; w < 2; ++w)
        b.processing_windows[w] = {1, 2, 300, 400, 150, 200, 45, 10, 20, 30, 1};
    b.targeted_system_display_maximum_luminance = 0xFFFFFFFFu;
    b.targeted_system_display_actual_peak_luminance.present_flag = true;
    b.targeted_system_display_actual_peak_luminance.num_rows = 2;
    b.targeted_system_display_actual_peak_luminance.num_cols = 3;
    b.targeted_system_display_actual_peak_luminance.values[1][2] = 255;
    b.mastering_display_actual_peak_luminance.present_flag = true;
    b.mastering_display_actual_peak_luminance.num_rows = 1;
    b.mastering_display_actual_peak_luminance.num_cols = 1;
    for (int t = 0; t < 3; ++t) {
        HDRTransform& x = b.transforms[t];
        x.maxscl[0] = 1;
        x.maxscl[2] = 0x90000000u;
        x.average_maxrgb = 77;
        x.num_distribution_maxrgb_percentiles = 2;
        x.distribution_maxrgb_percentages[0] = 1;
        x.distribution_maxrgb_percentages[1] = 99;
        x.distribution_maxrgb_percentiles[1] = 123456;
        x.fraction_bright_pixels = 5;
        x.tone_mapping_flag = true;
        x.knee_point_x = 10;
        x.knee_point_y = 20;
        x.num_bezier_curve_anchors = 1;
        x.bezier_curve_anchors[0] = static_cast<uint16_t>(t + seed);
        x.color_saturation_mapping_flag = t == 1;
        x.color_saturation_weight = 4;
    }
    return h;
}

// Every field, as the writer would show it.
std::string Text(const HDRSEIs& h) {
    // The three colour codes are fixed at 0, so two texts differ only where the records do. A
    // field the writer leaves out is not compared.
    return HDRFrameToJson(0, 0, 0, h).Format(0);
}

TEST(AppJson, DialectTable) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The dialect is narrower than JSON: null, fractions, exponents and empty lists or objects are
    // refused. It is also looser, since text after the root value is ignored. Numbers run from the
    // smallest signed 32-bit value to the largest unsigned one, -2147483648 to 4294967295, and one
    // step beyond either end fails.
    const Case cases[] = {
        {"{\"a\": 1}", true},
        {" \t\r\n[1, -2, 4294967295, -2147483648] trailing text", true},
        {"[\"x\\\", true, false]", true},  // no escapes: the string ends at the next quote
        {"[4294967296]", false},
        {"[-2147483649]", false},
        {"[12.5]", false},
        {"[1e3]", false},
        {"[null]", false},
        {"[]", false},
        {"{}", false},
        {"[1,]", false},
        {"{\"a\": 1,}", false},
        {"[-]", false},
        {"{\"a\" 1}", false},
        {"[\"open", false},
        {"\v[1]", false},
        {"", false},
    };
    for (const Case& c : cases) {
        JsonValue v;
        EXPECT_EQ(ParseJsonText(c.text, v), c.ok) << c.text;
    }
    JsonValue v;
    // A hundred nested lists are well formed, so it is the nesting limit that refuses them.
    EXPECT_FALSE(ParseJsonText(std::string(100, '[') + "1" + std::string(100, ']'), v));  // depth
    // Names are case-sensitive, so "B" is a member apart from the repeated "b".
    ASSERT_TRUE(ParseJsonText("{\"b\": 1, \"a\": [3], \"b\": 2, \"B\": 0}", v));
    int32_t n = 0;
    EXPECT_TRUE(v.NumberMember("b", n));
    EXPECT_EQ(n, 2);                             // the last one counts
    EXPECT_FALSE(v.NumberMember("a", n));        // another kind
    EXPECT_EQ(v.Members().begin()->first, "B");  // byte order
    ASSERT_TRUE(ParseJsonText("[4294967295]", v));
    // Numbers are handed out as signed 32 bits: 4294967295 has all bits set and comes back as -1.
    // Unsigned fields depend on this, as converting back to unsigned restores the value.
    EXPECT_EQ(v.Element(0, JsonKind::Number)->NumberValue(), -1);
    EXPECT_EQ(v.Element(1, JsonKind::Number), nullptr);
}

TEST(AppJson, BuildersRefuseTheWrongKind) {
    JsonValue array(JsonKind::Array);
    JsonValue object(JsonKind::Object);
    // EXPECT_THROW would check the type but not the message.
    try {
        array.SetNumber("x", 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "eType must be JSON_VALUE_OBJECT");
    }
    try {
        object.AppendNumber(1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "eType must be JSON_VALUE_ARRAY");
    }
    object.AddMember("x", JsonKind::Array).AppendNumber(1);
    object.SetNumber("x", 2);  // replaces
    EXPECT_EQ(object.Format(0), "{\n\t\"x\": 2\n}");
}

TEST(HDRWriter, GoldenTextOfTwoFrames) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/hdr.json";
    {
        // Lives in an inner scope so that the file is complete before it is read.
        HDRWriter writer(path);
        HDRSEIs first;
        first.bHasCLL = true;
        first.tCLL = {1000, 400};
        // The codes go in as primaries, transfer, matrix: 16 comes out as
        // transfer_characteristics.
        EXPECT_TRUE(writer.Write(9, 16, 9, first));
        HDRSEIs second;
        second.bHasMDCV = true;
        // The struct holds three x values, then three y values, whereas the file pairs them: 13250
        // and 34500 become the first entry.
        second.tMDCV = {{13250, 7500, 34000}, {34500, 3000, 16000}, 15635, 16450, 10000000, 50};
        EXPECT_TRUE(writer.Write(1, 1, 1, second));
    }
    // Members come out in byte order, so block names with a capital precede the lower-case codes
    // and matrix_coefficients precedes transfer_characteristics. Blocks whose flag is off leave no
    // trace, and a list of plain numbers stays on one line.
    EXPECT_EQ(dir.read("hdr.json"),
              "[\n"
              "\t{\n"
              "\t\t\"ContentLightLevel\":\n"
              "\t\t{\n"
              "\t\t\t\"max_content_light_level\": 1000,\n"
              "\t\t\t\"max_pic_average_light_level\": 400\n"
              "\t\t},\n"
              "\t\t\"colour_primaries\": 9,\n"
              "\t\t\"matrix_coefficients\": 9,\n"
              "\t\t\"transfer_characteristics\": 16\n"
              "\t},\n"
              "\t{\n"
              "\t\t\"MasteringDisplayColorVolume\":\n"
              "\t\t{\n"
              "\t\t\t\"display_primaries\":\n"
              "\t\t\t[\n"
              "\t\t\t\t[13250, 34500],\n"
              "\t\t\t\t[7500, 3000],\n"
              "\t\t\t\t[34000, 16000]\n"
              "\t\t\t],\n"
              "\t\t\t\"max_display_mastering_luminance\": 10000000,\n"
              "\t\t\t\"min_display_mastering_luminance\": 50,\n"
              "\t\t\t\"white_point\": [15635, 16450]\n"
              "\t\t},\n"
              "\t\t\"colour_primaries\": 1,\n"
              "\t\t\"matrix_coefficients\": 1,\n"
              "\t\t\"transfer_characteristics\": 1\n"
              "\t}\n"
              "]\n");
}

TEST(HDRWriter, NoWriteNoFileAndAnUnwritableFileAnswersFalse) {
    testing_support::TempDir dir;
    { HDRWriter writer(dir.path() + "/never.json"); }
    EXPECT_FALSE(dir.exists("never.json"));
    // The parent folder is missing. The constructor accepts that and Write reports it.
    HDRWriter writer(dir.path() + "/no/folder/hdr.json");
    EXPECT_FALSE(writer.Write(1, 1, 1, HDRSEIs{}));
}

TEST(HDRFile, ThreeRecordsWrittenReadBackEqual) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/hdr.json";
    {
        HDRWriter writer(path);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(writer.Write(9, 16, 9, RichRecord(i)));
    }
    for (int i = 0; i < 3; ++i) {
        HDRSEIs read;
        ASSERT_TRUE(ReadHDR(path, read, i)) << i;
        EXPECT_EQ(Text(read), Text(RichRecord(i))) << i;
        EXPECT_EQ(read.tST2094_10.manual_adjustments[0].ms_weight, -1);
        EXPECT_EQ(read.tST2094_10.manual_adjustments[1].trim_slope, 65535);
        EXPECT_EQ(read.tMDCV.max_display_mastering_luminance, 0x80000001u);
        EXPECT_EQ(read.tST2094_40.targeted_system_display_maximum_luminance, 0xFFFFFFFFu);
    }
    const std::string text = dir.read("hdr.json");
    EXPECT_NE(text.find("\"ms_weight\": -1,"), std::string::npos);
    EXPECT_NE(text.find("\"trim_slope\": 65535"), std::string::npos);
    // The writer shows 32-bit values as signed: 0x80000001 is 2147483649, less 4294967296 gives
    // -2147483647. The reader turns it back, as checked above. The 16-bit 65535 needs no such wrap
    // and is written as it is.
    EXPECT_NE(text.find("\"max_display_mastering_luminance\": -2147483647,"), std::string::npos);
    HDRSEIs read;
    EXPECT_FALSE(ReadHDR(path, read, 3));
    EXPECT_FALSE(ReadHDR(path, read, -1));
}

// Reads `frame` (one frame object's text) as a root object.
HDRSEIs ReadFrame(const std::string& frame, bool expect_ok = true) {
    JsonValue root;
    HDRSEIs h;
    EXPECT_TRUE(ParseJsonText(frame, root)) << frame;
    // A root object counts as a list of one frame, so index 0 is the one to ask for.
    EXPECT_EQ(ReadHDRFromJsonValue(root, h, 0), expect_ok);
    return h;
}

// A member without surrounding braces, to be spliced into a window object. Both distribution lists
// have two values; a test below lengthens one to break the pairing.
const char* kTransform =
    "\"transform\": {\"maxscl\": [1, 2, 3], \"average_maxrgb\": 4, "
    "\"distribution_maxrgb_percentages\": [5, 6], \"distribution_maxrgb_percentiles\": [7, 8], "
    "\"fraction_bright_pixels\": 9}";

// Puts a window list and a targeted-display matrix into an otherwise valid frame. The mastering
// matrix stays [[3]], so a test can see a bad peak dropped while its neighbour survives.
std::string St2094_40(const std::string& windows, const std::string& peak = "[[1, 2]]") {
    return "{\"DynamicMeta_ST2094_40\": {\"application_version\": 1, \"processing_windows\": " +
           windows +
           ", \"targeted_system_display\": {\"maximum_luminance\": 5, "
           "\"peak_luminance\": " +
           peak + "}, \"mastering_display_peak_luminance\": [[3]]}}";
}

// The geometry member is optional because element 0 does without it and later elements need it. In
// base_window the second pair is the lower right corner, with x = 3.
std::string Window(bool geometry, const std::string& transform = kTransform) {
    return std::string("{") +
           (geometry ? "\"window\": {\"base_window\": [[1, 2], [3, 4]], \"center_of_ellipse\": "
                       "[5, 6], \"rotation_angle\": 7, \"semimajor_axis_internal_ellipse\": 8, "
                       "\"semimajor_axis_external_ellipse\": 9, "
                       "\"semiminor_axis_external_ellipse\": 10, \"overlap_process_option\": 1}, "
                     : "") +
           transform + "}";
}

// Matrix(2, 3) gives [[1, 1, 1], [1, 1, 1]]. Every row has the same length, so only the dimensions
// are at stake.
std::string Matrix(int rows, int cols) {
    std::string m = "[";
    for (int r = 0; r < rows; ++r) {
        m += r ? ", [" : "[";
        for (int c = 0; c < cols; ++c)
            m += c ? ", 1" : "1";
        m += "]";
    }
    return m + "]";
}

TEST(HDRFile, ReadTable) {
    // Four primaries where the record holds three: the extra pair is ignored and the block still
    // counts.
    const std::string mdcv3 =
        "{\"MasteringDisplayColorVolume\": {\"display_primaries\": [[1, 2], [3, 4], [5, 6], "
        "[7, 8]], \"white_point\": [9, 10], \"max_display_mastering_luminance\": 11, "
        "\"min_display_mastering_luminance\": 12}, \"ContentLightLevel\": "
        "{\"max_content_light_level\": 1, \"max_pic_average_light_level\": 2}}";
    HDRSEIs h = ReadFrame(mdcv3);
    EXPECT_TRUE(h.bHasMDCV);
    EXPECT_EQ(h.tMDCV.display_primaries_x[2], 5);
    h = ReadFrame(
        "{\"MasteringDisplayColorVolume\": {\"display_primaries\": [[1, 2], [3, 4]], "
        "\"white_point\": [9, 10], \"max_display_mastering_luminance\": 11, "
        "\"min_display_mastering_luminance\": 12}, \"ContentLightLevel\": "
        "{\"max_content_light_level\": 1, \"max_pic_average_light_level\": 2}}");
    // Two primaries are too few. Only this block is dropped; the light levels of the same frame
    // are still read.
    EXPECT_FALSE(h.bHasMDCV);
    EXPECT_TRUE(h.bHasCLL);

    // Having no known block is not an error: the read succeeds with every flag off.
    h = ReadFrame("{\"colour_primaries\": 1}");
    EXPECT_FALSE(h.bHasMDCV || h.bHasCLL || h.bHasATC || h.bHasST2094_10 || h.bHasST2094_40);

    std::string adjustments;
    for (int i = 0; i < 17; ++i)
        adjustments += std::string(i ? ", " : "") +
                       "{\"target_max_pq\": 1, \"trim_slope\": 2, \"trim_offset\": 3, "
                       "\"trim_power\": 4, \"trim_chroma_weight\": 5, "
                       "\"trim_saturation_gain\": 6, \"ms_weight\": -7}";
    const std::string st10 =
        "{\"DynamicMeta_ST2094_10\": {\"application_version\": 1, \"image_characteristics\": "
        "{\"min_pq\": 1, \"max_pq\": 2, \"avg_pq\": 3}, \"manual_adjustments\": [";
    // Too many entries drop the whole block instead of being cut to 16.
    EXPECT_FALSE(ReadFrame(st10 + adjustments + "]}}").bHasST2094_10);
    // Only the adjustments are separated by ", {", so the last such place is where the seventeenth
    // begins; cutting there leaves sixteen.
    const std::string sixteen = adjustments.substr(0, adjustments.rfind(", {"));
    h = ReadFrame(st10 + sixteen + "]}}");
    EXPECT_TRUE(h.bHasST2094_10);
    EXPECT_EQ(h.tST2094_10.num_manual_adjustments, 16);
    EXPECT_EQ(h.tST2094_10.manual_adjustments[15].ms_weight, -7);
    // An adjustment lacking its other six members also drops the block.
    EXPECT_FALSE(ReadFrame(st10 + "{\"target_max_pq\": 1}]}}").bHasST2094_10);

    EXPECT_TRUE(ReadFrame(St2094_40("[" + Window(false) + "]")).bHasST2094_40);
    // Four windows are refused, while the three of RichRecord are read back.
    const std::string four =
        "[" + Window(false) + ", " + Window(true) + ", " + Window(true) + ", " + Window(true) + "]";
    EXPECT_FALSE(ReadFrame(St2094_40(four)).bHasST2094_40);
    EXPECT_FALSE(ReadFrame(St2094_40("[" + Window(false) + ", " + Window(false) + "]"))
                     .bHasST2094_40);  // a second element without "window"
    // "[7, 8]" is 6 characters long. Three percentiles against two percentages do not pair up, and
    // the block is refused.
    const std::string longer =
        std::string(kTransform).replace(std::string(kTransform).find("[7, 8]"), 6, "[7, 8, 9]");
    EXPECT_FALSE(ReadFrame(St2094_40("[" + Window(false, longer) + "]")).bHasST2094_40);

    // Matrices go up to 25 by 25. One row or column more loses that matrix only: the block and the
    // mastering matrix remain.
    for (const std::string& peak : {Matrix(1, 26), Matrix(26, 1)}) {
        h = ReadFrame(St2094_40("[" + Window(false) + "]", peak));
        EXPECT_TRUE(h.bHasST2094_40);
        EXPECT_FALSE(h.tST2094_40.targeted_system_display_actual_peak_luminance.present_flag);
        EXPECT_TRUE(h.tST2094_40.mastering_display_actual_peak_luminance.present_flag);
    }
    h = ReadFrame(St2094_40("[" + Window(false) + "]", Matrix(25, 25)));
    EXPECT_TRUE(h.tST2094_40.targeted_system_display_actual_peak_luminance.present_flag);
    EXPECT_FALSE(ReadFrame(St2094_40("[" + Window(false) + "]", "[[1, 2], [3]]"))
                     .tST2094_40.targeted_system_display_actual_peak_luminance.present_flag);
}

TEST(HDRFile, ForeignElementsReadAsZeroAndNoNegativeGeometry) {
    // A string, a list and an object stand where numbers belong. Each reads as 0, the numbers
    // beside them are kept, and the block still counts.
    HDRSEIs h = ReadFrame(
        "{\"ContentLightLevel\": {\"max_content_light_level\": 1, "
        "\"max_pic_average_light_level\": 2}, \"MasteringDisplayColorVolume\": "
        "{\"display_primaries\": [[\"a\", 2], [3, [4]], [5, 6]], \"white_point\": [{\"x\": 1}, "
        "10], \"max_display_mastering_luminance\": 11, \"min_display_mastering_luminance\": 12}}");
    EXPECT_TRUE(h.bHasMDCV);
    EXPECT_EQ(h.tMDCV.display_primaries_x[0], 0);
    EXPECT_EQ(h.tMDCV.display_primaries_y[1], 0);
    EXPECT_EQ(h.tMDCV.white_point_x, 0);
    EXPECT_EQ(h.tMDCV.white_point_y, 10);
    // A "window" on element 0 has no geometry slot: ignored.
    h = ReadFrame(St2094_40("[" + Window(true) + ", " + Window(true) + "]"));
    EXPECT_TRUE(h.bHasST2094_40);
    EXPECT_EQ(h.tST2094_40.num_windows, 2);
    EXPECT_EQ(h.tST2094_40.processing_windows[0].lower_right_corner_x, 3);
}

TEST(HDRFile, RootsIndexesAndTheTextForm) {
    testing_support::TempDir dir;
    // The percent sign marks where frame(n) puts its number, so the value read back tells which
    // frame was taken.
    const std::string cll =
        "{\"ContentLightLevel\": {\"max_content_light_level\": %, "
        "\"max_pic_average_light_level\": 2}}";
    auto frame = [&](int n) {
        std::string f = cll;
        return f.replace(f.find('%'), 1, std::to_string(n));
    };
    const std::string list =
        dir.write("list.json", "[" + frame(0) + ", " + frame(1) + ", " + frame(2) + "]");
    HDRSEIs h;
    ASSERT_TRUE(ReadHDR(list, h, 2));
    EXPECT_EQ(h.tCLL.max_content_light_level, 2);
    EXPECT_FALSE(ReadHDR(list, h, 3));
    const std::string one = dir.write("one.json", frame(5));
    EXPECT_TRUE(ReadHDR(one, h, 0));
    EXPECT_FALSE(ReadHDR(one, h, 1));

    // Ten numbers follow the first word: three x y pairs, the white point, then maximum and
    // minimum. The sixth is therefore y of the third pair, and -1 lands in the unsigned maximum as
    // 0xFFFFFFFF.
    const std::string text = dir.write(
        "hdr.txt",
        "MasteringDisplayColorVolume: 1 2 3 4 5 6 7 8 -1 9\n ContentLightLevelInfo: 10 11\n"
        "ContentLightLevelInfo: 12 13\n");
    ASSERT_TRUE(ReadHDR(text, h, 0));
    EXPECT_TRUE(h.bHasMDCV && h.bHasCLL);
    EXPECT_EQ(h.tMDCV.display_primaries_y[2], 6);
    EXPECT_EQ(h.tMDCV.max_display_mastering_luminance, 0xFFFFFFFFu);
    EXPECT_EQ(h.tCLL.max_content_light_level, 12);  // the later one
    EXPECT_FALSE(ReadHDR(text, h, 1));              // no index in the text form
    // An empty text is accepted, but a word where a number belongs is not.
    EXPECT_TRUE(ReadHDR(dir.write("empty.txt", ""), h, 0));
    EXPECT_FALSE(ReadHDR(dir.write("short.txt", "ContentLightLevelInfo: 10 x"), h, 0));
    // 12.5 is no JSON number: the text form is tried and fails on the first word.
    EXPECT_FALSE(ReadHDR(dir.write("frac.json", "[{\"ContentLightLevel\": 12.5}]"), h, 0));
    EXPECT_FALSE(ReadHDR(dir.path() + "/missing.json", h, 0));
}

TEST(HDRFile, EmptyListsAreWrittenButCannotBeReadBack) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/hdr.json";
    HDRSEIs h = RichRecord(0);
    // A count of 0 makes the writer emit empty lists, which the JSON dialect refuses, so the whole
    // file cannot be parsed.
    h.tST2094_40.transforms[0].num_distribution_maxrgb_percentiles = 0;
    { HDRWriter(path).Write(1, 1, 1, h); }
    EXPECT_NE(dir.read("hdr.json").find("\"distribution_maxrgb_percentages\": [],"),
              std::string::npos);
    HDRSEIs read;
    // Asks the JSON reader directly, without the text form that ReadHDR falls back on.
    EXPECT_FALSE(ReadHDRFromJson(path, read, 0));
}

}  // namespace
