/*
 * Turns HDR metadata between files and HDRSEIs records. Reading starts with the JSON form and
 * falls back to the text form for record 0; ReadHDRFromJsonValue picks the frame object and hands
 * its blocks to the Read helpers, whose results become the presence flags. The helpers write
 * straight into the record as they go, so a failed block can leave half-filled fields behind a
 * false flag, and callers must look at the flag first. Writing runs the other way: HDRFrameToJson
 * builds an object with the same key names for the flagged blocks, and HDRWriter appends it to its
 * file.
 */
#include "mediacore/encoder/hdr_file.h"

#include <fstream>
#include <sstream>

namespace {

using K = JsonKind;

// An element of a pair or number list: a number, else 0.
int32_t NumberAt(const JsonValue& list, size_t i) {
    // An element of another kind counts as 0 and does not fail the block: [null, 5] gives 0 and 5.
    // The callers check the list's length before they ask.
    const JsonValue* v = list.Element(i, K::Number);
    return v ? v->NumberValue() : 0;
}

// A member array of exactly `n` elements.
const JsonValue* ArrayOf(const JsonValue& obj, const char* name, size_t n) {
    const JsonValue* a = obj.Member(name, K::Array);
    return a && a->Size() == n ? a : nullptr;
}

// Reads number members into fields of any width (only the low bits are kept).
template <typename T>
bool Num(const JsonValue& obj, const char* name, T& field) {
    int32_t v;
    if (!obj.NumberMember(name, v)) return false;
    // In a uint16_t field 70000 is kept as 4464 (70000 - 65536), and in a uint8_t field -1 becomes
    // 255; both still count as read.
    field = static_cast<T>(v);
    return true;
}

// Needs three primaries as [x, y] pairs, a white point pair and both luminances. Entries after the
// third primary are ignored, but a pair that does not have exactly two elements fails the block.
bool ReadMasteringDisplay(const JsonValue& o, AL_TMasteringDisplayColourVolume& m) {
    const JsonValue* primaries = o.Member("display_primaries", K::Array);
    if (!primaries || primaries->Size() < 3) return false;
    for (size_t i = 0; i < 3; ++i) {
        const JsonValue* pair = primaries->Element(i, K::Array);
        if (!pair || pair->Size() != 2) return false;
        m.display_primaries_x[i] = static_cast<uint16_t>(NumberAt(*pair, 0));
        m.display_primaries_y[i] = static_cast<uint16_t>(NumberAt(*pair, 1));
    }
    const JsonValue* white = ArrayOf(o, "white_point", 2);
    if (!white) return false;
    m.white_point_x = static_cast<uint16_t>(NumberAt(*white, 0));
    m.white_point_y = static_cast<uint16_t>(NumberAt(*white, 1));
    return Num(o, "max_display_mastering_luminance", m.max_display_mastering_luminance) &&
           Num(o, "min_display_mastering_luminance", m.min_display_mastering_luminance);
}

bool ReadContentLightLevel(const JsonValue& o, AL_TContentLightLevel& c) {
    return Num(o, "max_content_light_level", c.max_content_light_level) &&
           Num(o, "max_pic_average_light_level", c.max_pic_average_light_level);
}

bool ReadAlternativeTransfer(const JsonValue& o, HDRAlternativeTransferCharacteristics& a) {
    return Num(o, "preferred_transfer_characteristics", a.preferred_transfer_characteristics);
}

// The version and the image characteristics are required, the processing window and the manual
// adjustments optional. An optional part that is there but incomplete fails the whole block.
bool ReadST2094_10(const JsonValue& o, HDRDynamicMetaST2094_10& d) {
    if (!Num(o, "application_version", d.application_version)) return false;
    const JsonValue* window = o.Member("processing_window", K::Object);
    // When the window is absent the four offsets keep what the record held before, so this flag
    // decides whether they count.
    d.processing_window_flag = window != nullptr;
    if (window && !(Num(*window, "active_area_left_offset", d.active_area_left_offset) &&
                    Num(*window, "active_area_right_offset", d.active_area_right_offset) &&
                    Num(*window, "active_area_top_offset", d.active_area_top_offset) &&
                    Num(*window, "active_area_bottom_offset", d.active_area_bottom_offset)))
        return false;
    const JsonValue* image = o.Member("image_characteristics", K::Object);
    if (!image || !Num(*image, "min_pq", d.min_pq) || !Num(*image, "max_pq", d.max_pq) ||
        !Num(*image, "avg_pq", d.avg_pq))
        return false;
    // The record may come from an earlier read, so the count is reset before the early return for
    // a frame without adjustments.
    d.num_manual_adjustments = 0;
    const JsonValue* adjustments = o.Member("manual_adjustments", K::Array);
    if (!adjustments) return true;
    // Must come before the loop, which indexes a fixed array of 16 entries. A list of 17 fails the
    // block; it is not cut to 16.
    if (adjustments->Size() > kHDRMaxManualAdjustments) return false;
    for (size_t i = 0; i < adjustments->Size(); ++i) {
        const JsonValue* a = adjustments->Element(i, K::Object);
        HDRManualAdjustment& m = d.manual_adjustments[i];
        if (!a || !Num(*a, "target_max_pq", m.target_max_pq) ||
            !Num(*a, "trim_slope", m.trim_slope) || !Num(*a, "trim_offset", m.trim_offset) ||
            !Num(*a, "trim_power", m.trim_power) ||
            !Num(*a, "trim_chroma_weight", m.trim_chroma_weight) ||
            !Num(*a, "trim_saturation_gain", m.trim_saturation_gain) ||
            !Num(*a, "ms_weight", m.ms_weight))
            return false;
        ++d.num_manual_adjustments;
    }
    return true;
}

// Reads the data of one processing window. Everything is required except the tone mapping object
// and the saturation weight, which have a flag each.
bool ReadTransform(const JsonValue& window, HDRTransform& t) {
    const JsonValue* o = window.Member("transform", K::Object);
    if (!o) return false;
    const JsonValue* maxscl = ArrayOf(*o, "maxscl", 3);
    if (!maxscl) return false;
    for (size_t i = 0; i < 3; ++i)
        t.maxscl[i] = static_cast<uint32_t>(NumberAt(*maxscl, i));
    if (!Num(*o, "average_maxrgb", t.average_maxrgb)) return false;
    const JsonValue* percentages = o->Member("distribution_maxrgb_percentages", K::Array);
    if (!percentages || percentages->Size() > kHDRMaxDistribution) return false;
    const size_t count = percentages->Size();
    // The two lists run in parallel, so nine percentages with ten percentiles fail. Two empty
    // lists pass with a count of 0, but neither may be left out.
    const JsonValue* percentiles = ArrayOf(*o, "distribution_maxrgb_percentiles", count);
    if (!percentiles) return false;
    t.num_distribution_maxrgb_percentiles = static_cast<uint8_t>(count);
    for (size_t i = 0; i < count; ++i) {
        t.distribution_maxrgb_percentages[i] = static_cast<uint8_t>(NumberAt(*percentages, i));
        t.distribution_maxrgb_percentiles[i] = static_cast<uint32_t>(NumberAt(*percentiles, i));
    }
    if (!Num(*o, "fraction_bright_pixels", t.fraction_bright_pixels)) return false;
    const JsonValue* tone = o->Member("tone_mapping", K::Object);
    // Absence is valid and clears the flag. A tone mapping object without its knee point or
    // anchors fails the transform, and with it the block.
    t.tone_mapping_flag = tone != nullptr;
    if (tone) {
        const JsonValue* knee = ArrayOf(*tone, "knee_point", 2);
        const JsonValue* anchors = tone->Member("bezier_curve_anchors", K::Array);
        if (!knee || !anchors || anchors->Size() > kHDRMaxBezierAnchors) return false;
        t.knee_point_x = static_cast<uint16_t>(NumberAt(*knee, 0));
        t.knee_point_y = static_cast<uint16_t>(NumberAt(*knee, 1));
        t.num_bezier_curve_anchors = static_cast<uint8_t>(anchors->Size());
        for (size_t i = 0; i < anchors->Size(); ++i)
            t.bezier_curve_anchors[i] = static_cast<uint16_t>(NumberAt(*anchors, i));
    }
    // A missing weight is no error: it clears the flag and leaves the old weight in the field.
    t.color_saturation_mapping_flag = Num(*o, "color_saturation_weight", t.color_saturation_weight);
    return true;
}

// Expects base_window as two corner pairs and center_of_ellipse as one pair: [[0, 0], [1919,
// 1079]] puts the lower right corner at x 1919, y 1079. These shapes are checked before the first
// field is written; the five single numbers at the end are required too.
bool ReadGeometry(const JsonValue& w, HDRProcessingWindow& g) {
    const JsonValue* base = ArrayOf(w, "base_window", 2);
    if (!base) return false;
    const JsonValue* upperLeft = base->Element(0, K::Array);
    const JsonValue* lowerRight = base->Element(1, K::Array);
    const JsonValue* center = ArrayOf(w, "center_of_ellipse", 2);
    if (!upperLeft || upperLeft->Size() != 2 || !lowerRight || lowerRight->Size() != 2 || !center)
        return false;
    g.upper_left_corner_x = static_cast<uint16_t>(NumberAt(*upperLeft, 0));
    g.upper_left_corner_y = static_cast<uint16_t>(NumberAt(*upperLeft, 1));
    g.lower_right_corner_x = static_cast<uint16_t>(NumberAt(*lowerRight, 0));
    g.lower_right_corner_y = static_cast<uint16_t>(NumberAt(*lowerRight, 1));
    g.center_of_ellipse_x = static_cast<uint16_t>(NumberAt(*center, 0));
    g.center_of_ellipse_y = static_cast<uint16_t>(NumberAt(*center, 1));
    return Num(w, "rotation_angle", g.rotation_angle) &&
           Num(w, "semimajor_axis_internal_ellipse", g.semimajor_axis_internal_ellipse) &&
           Num(w, "semimajor_axis_external_ellipse", g.semimajor_axis_external_ellipse) &&
           Num(w, "semiminor_axis_external_ellipse", g.semiminor_axis_external_ellipse) &&
           Num(w, "overlap_process_option", g.overlap_process_option);
}

// Element `position` of "processing_windows": element 0 is the whole picture (a "window" there is
// ignored, as it has no geometry slot); later ones carry their geometry.
bool ReadWindow(const JsonValue& element, size_t position, HDRDynamicMetaST2094_40& d) {
    if (position > 0) {
        const JsonValue* w = element.Member("window", K::Object);
        // Window 1 goes to slot 0 and window 2 to slot 1, while transforms are indexed without a
        // shift. ReadST2094_40 limits the list to three windows, which keeps both indices in
        // range.
        if (!w || !ReadGeometry(*w, d.processing_windows[position - 1])) return false;
    }
    return ReadTransform(element, d.transforms[position]);
}

// Copies a list of rows into a fixed 25 by 25 table. The first row with entries sets the width and
// later rows must match it: [[1, 2], [3, 4]] gives 2 rows and 2 columns, [[1, 2], [3]] gives
// false. Setting present_flag is left to the caller.
bool ReadMatrix(const JsonValue& rows, HDRPeakLuminance& m) {
    if (rows.Size() > kHDRMaxMatrixSize) return false;
    size_t columns = 0;
    for (size_t r = 0; r < rows.Size(); ++r) {
        const JsonValue* row = rows.Element(r, K::Array);
        if (!row) return false;
        if (columns == 0) {
            if (row->Size() > kHDRMaxMatrixSize) return false;
            columns = row->Size();
        } else if (row->Size() != columns) {
            return false;
        }
        for (size_t c = 0; c < row->Size(); ++c)
            m.values[r][c] = static_cast<uint8_t>(NumberAt(*row, c));
    }
    // The counts are stored after the last row has passed, so a refused matrix keeps its old
    // counts, though its values may be partly overwritten.
    m.num_rows = static_cast<uint8_t>(rows.Size());
    m.num_cols = static_cast<uint8_t>(columns);
    return true;
}

// Reads the version, one to three windows and the target display's maximum luminance, all
// required. The two peak luminance matrices are optional, and a bad one clears its own flag
// without failing the block.
bool ReadST2094_40(const JsonValue& o, HDRDynamicMetaST2094_40& d) {
    if (!Num(o, "application_version", d.application_version)) return false;
    d.num_windows = 0;
    const JsonValue* windows = o.Member("processing_windows", K::Array);
    // Element 0 stands for the whole picture, so an empty list is refused; more than three
    // elements would overrun transforms.
    if (!windows || windows->Size() < 1 || windows->Size() > kHDRMaxWindows) return false;
    for (size_t i = 0; i < windows->Size(); ++i) {
        const JsonValue* w = windows->Element(i, K::Object);
        if (!w || !ReadWindow(*w, i, d)) return false;
        ++d.num_windows;
    }
    const JsonValue* target = o.Member("targeted_system_display", K::Object);
    if (!target || !Num(*target, "maximum_luminance", d.targeted_system_display_maximum_luminance))
        return false;
    // Cleared first, since a frame without a matrix skips the assignments below and a reused
    // record could still hold true.
    d.targeted_system_display_actual_peak_luminance.present_flag = false;
    d.mastering_display_actual_peak_luminance.present_flag = false;
    if (const JsonValue* peak = target->Member("peak_luminance", K::Array))
        d.targeted_system_display_actual_peak_luminance.present_flag =
            ReadMatrix(*peak, d.targeted_system_display_actual_peak_luminance);
    if (const JsonValue* peak = o.Member("mastering_display_peak_luminance", K::Array))
        d.mastering_display_actual_peak_luminance.present_flag =
            ReadMatrix(*peak, d.mastering_display_actual_peak_luminance);
    return true;
}

// ---- writing ----

void AddPair(JsonValue& obj, const char* name, int32_t a, int32_t b) {
    JsonValue& pair = obj.AddMember(name, K::Array);
    pair.AppendNumber(a);
    pair.AppendNumber(b);
}

// Writes the rows in the nested form that ReadMatrix takes. present_flag is not looked at here;
// HDRFrameToJson tests it before the call.
void WriteMatrix(JsonValue& obj, const char* name, const HDRPeakLuminance& m) {
    JsonValue& rows = obj.AddMember(name, K::Array);
    // The counts are uint8_t fields that can hold up to 255, so the second test keeps the indices
    // inside the table. The other list loops of the writer are capped in the same way.
    for (int r = 0; r < m.num_rows && r < kHDRMaxMatrixSize; ++r) {
        JsonValue& row = rows.Append(K::Array);
        for (int c = 0; c < m.num_cols && c < kHDRMaxMatrixSize; ++c)
            row.AppendNumber(m.values[r][c]);
    }
}

void WriteTransform(JsonValue& window, const HDRTransform& t) {
    JsonValue& o = window.AddMember("transform", K::Object);
    JsonValue& maxscl = o.AddMember("maxscl", K::Array);
    // Numbers are written as int32_t. A value above 2147483647 turns negative, 3000000000 into
    // -1294967296, and the cast to uint32_t in ReadTransform gives back the same bits.
    for (uint32_t v : t.maxscl)
        maxscl.AppendNumber(static_cast<int32_t>(v));
    o.SetNumber("average_maxrgb", static_cast<int32_t>(t.average_maxrgb));
    JsonValue& percentages = o.AddMember("distribution_maxrgb_percentages", K::Array);
    // percentages is still used after this call, so the code relies on AddMember leaving
    // references to earlier members valid.
    JsonValue& percentiles = o.AddMember("distribution_maxrgb_percentiles", K::Array);
    // One loop fills both lists, which gives them the equal length ReadTransform insists on.
    for (int i = 0; i < t.num_distribution_maxrgb_percentiles && i < kHDRMaxDistribution; ++i) {
        percentages.AppendNumber(t.distribution_maxrgb_percentages[i]);
        percentiles.AppendNumber(static_cast<int32_t>(t.distribution_maxrgb_percentiles[i]));
    }
    o.SetNumber("fraction_bright_pixels", t.fraction_bright_pixels);
    if (t.tone_mapping_flag) {
        JsonValue& tone = o.AddMember("tone_mapping", K::Object);
        AddPair(tone, "knee_point", t.knee_point_x, t.knee_point_y);
        JsonValue& anchors = tone.AddMember("bezier_curve_anchors", K::Array);
        for (int i = 0; i < t.num_bezier_curve_anchors && i < kHDRMaxBezierAnchors; ++i)
            anchors.AppendNumber(t.bezier_curve_anchors[i]);
    }
    if (t.color_saturation_mapping_flag)
        o.SetNumber("color_saturation_weight", t.color_saturation_weight);
}

// One text-form number: an optional minus sign and digits.
bool ReadTextNumber(std::istream& in, int64_t& v) {
    std::string word;
    if (!(in >> word)) return false;
    size_t i = word[0] == '-' ? 1 : 0;
    // A lone minus sign fails, and so do more than 18 digits, leading zeros included. Eighteen
    // nines are still below the int64_t limit of about 9.2e18, so the sum below cannot overflow.
    if (i >= word.size() || word.size() - i > 18) return false;
    v = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        // For "-12" v goes 0, 1, 12, and the sign is applied after the loop. A plus sign or a
        // decimal point fails the digit test.
        v = v * 10 + (word[i] - '0');
    }
    if (word[0] == '-') v = -v;
    return true;
}

}  // namespace

bool ReadHDRFromJsonValue(const JsonValue& root, HDRSEIs& h, int index) {
    // Cleared first so that a reused record shows no block of the frame read before, even when
    // this call returns false.
    h.bHasMDCV = h.bHasCLL = h.bHasATC = h.bHasST2094_10 = h.bHasST2094_40 = false;
    const JsonValue* frame = nullptr;
    // An array is indexed by frame. A single object counts as frame 0 and nothing else, so index 1
    // on it fails, as does a negative index on either form.
    if (root.Kind() == K::Array && index >= 0)
        frame = root.Element(static_cast<size_t>(index), K::Object);
    else if (root.Kind() == K::Object && index == 0)
        frame = &root;
    // False means that there is no such frame. A frame without blocks gives true with all flags
    // false, so the caller can tell the two apart.
    if (!frame) return false;
    if (const JsonValue* b = frame->Member("MasteringDisplayColorVolume", K::Object))
        h.bHasMDCV = ReadMasteringDisplay(*b, h.tMDCV);
    if (const JsonValue* b = frame->Member("ContentLightLevel", K::Object))
        h.bHasCLL = ReadContentLightLevel(*b, h.tCLL);
    if (const JsonValue* b = frame->Member("AlternativeTransferCharacteristics", K::Object))
        h.bHasATC = ReadAlternativeTransfer(*b, h.tATC);
    if (const JsonValue* b = frame->Member("DynamicMeta_ST2094_10", K::Object))
        h.bHasST2094_10 = ReadST2094_10(*b, h.tST2094_10);
    if (const JsonValue* b = frame->Member("DynamicMeta_ST2094_40", K::Object))
        h.bHasST2094_40 = ReadST2094_40(*b, h.tST2094_40);
    return true;
}

bool ReadHDRFromJson(const std::string& fileName, HDRSEIs& h, int index) {
    // ReadHDRFromJsonValue clears the flags as well, but it is not reached when the file does not
    // parse.
    h.bHasMDCV = h.bHasCLL = h.bHasATC = h.bHasST2094_10 = h.bHasST2094_40 = false;
    JsonValue root;
    if (!ParseJsonFile(fileName, root)) return false;
    return ReadHDRFromJsonValue(root, h, index);
}

// Reads blocks until the input ends, in whatever order they come; a later block of the same kind
// replaces the earlier one. A file with nothing but white space succeeds with all flags false.
bool ReadHDRFromText(const std::string& fileName, HDRSEIs& h) {
    h.bHasMDCV = h.bHasCLL = h.bHasATC = h.bHasST2094_10 = h.bHasST2094_40 = false;
    std::ifstream in(fileName);
    if (!in) return false;
    std::string word;
    while (in >> word) {
        int64_t v[10];
        if (word == "MasteringDisplayColorVolume:") {
            // All ten numbers are read before the record is touched, so a short or malformed list
            // leaves tMDCV as it was.
            for (int64_t& x : v)
                if (!ReadTextNumber(in, x)) return false;
            AL_TMasteringDisplayColourVolume& m = h.tMDCV;
            for (int i = 0; i < 3; ++i) {
                // The first six numbers are x and y in turn: primary 0 takes v[0] and v[1],
                // primary 2 takes v[4] and v[5]. The white point follows at 6 and 7, the
                // luminances at 8 and 9.
                m.display_primaries_x[i] = static_cast<uint16_t>(v[2 * i]);
                m.display_primaries_y[i] = static_cast<uint16_t>(v[2 * i + 1]);
            }
            m.white_point_x = static_cast<uint16_t>(v[6]);
            m.white_point_y = static_cast<uint16_t>(v[7]);
            m.max_display_mastering_luminance = static_cast<uint32_t>(v[8]);
            m.min_display_mastering_luminance = static_cast<uint32_t>(v[9]);
            h.bHasMDCV = true;
        } else if (word == "ContentLightLevelInfo:") {
            if (!ReadTextNumber(in, v[0]) || !ReadTextNumber(in, v[1])) return false;
            h.tCLL.max_content_light_level = static_cast<uint16_t>(v[0]);
            h.tCLL.max_pic_average_light_level = static_cast<uint16_t>(v[1]);
            h.bHasCLL = true;
        } else {
            // An unknown word fails the whole file. A surplus number ends up here too: an eleventh
            // one after the mastering display is taken as a block name.
            return false;
        }
    }
    return true;
}

bool ReadHDR(const std::string& fileName, HDRSEIs& record, int index) {
    if (ReadHDRFromJson(fileName, record, index)) return true;
    // Reached after any JSON failure, be it a file that does not parse or a missing frame. The
    // text form holds a single record, so other indices stop here.
    return index == 0 && ReadHDRFromText(fileName, record);
}

// Builds an object that ReadHDRFromJsonValue can take as a frame. The three colour numbers are
// written unconditionally, a metadata block when its flag is set.
JsonValue HDRFrameToJson(int32_t colourPrimaries, int32_t transferCharacteristics,
                         int32_t matrixCoefficients, const HDRSEIs& h) {
    JsonValue root(K::Object);
    root.SetNumber("colour_primaries", colourPrimaries);
    root.SetNumber("transfer_characteristics", transferCharacteristics);
    root.SetNumber("matrix_coefficients", matrixCoefficients);
    if (h.bHasMDCV) {
        const AL_TMasteringDisplayColourVolume& m = h.tMDCV;
        JsonValue& o = root.AddMember("MasteringDisplayColorVolume", K::Object);
        JsonValue& primaries = o.AddMember("display_primaries", K::Array);
        for (int i = 0; i < 3; ++i) {
            JsonValue& pair = primaries.Append(K::Array);
            pair.AppendNumber(m.display_primaries_x[i]);
            pair.AppendNumber(m.display_primaries_y[i]);
        }
        AddPair(o, "white_point", m.white_point_x, m.white_point_y);
        o.SetNumber("max_display_mastering_luminance",
                    static_cast<int32_t>(m.max_display_mastering_luminance));
        o.SetNumber("min_display_mastering_luminance",
                    static_cast<int32_t>(m.min_display_mastering_luminance));
    }
    if (h.bHasCLL) {
        JsonValue& o = root.AddMember("ContentLightLevel", K::Object);
        o.SetNumber("max_content_light_level", h.tCLL.max_content_light_level);
        o.SetNumber("max_pic_average_light_level", h.tCLL.max_pic_average_light_level);
    }
    if (h.bHasATC) {
        JsonValue& o = root.AddMember("AlternativeTransferCharacteristics", K::Object);
        o.SetNumber("preferred_transfer_characteristics",
                    static_cast<int32_t>(h.tATC.preferred_transfer_characteristics));
    }
    if (h.bHasST2094_10) {
        const HDRDynamicMetaST2094_10& d = h.tST2094_10;
        JsonValue& o = root.AddMember("DynamicMeta_ST2094_10", K::Object);
        o.SetNumber("application_version", d.application_version);
        if (d.processing_window_flag) {
            JsonValue& w = o.AddMember("processing_window", K::Object);
            w.SetNumber("active_area_left_offset", d.active_area_left_offset);
            w.SetNumber("active_area_right_offset", d.active_area_right_offset);
            w.SetNumber("active_area_top_offset", d.active_area_top_offset);
            w.SetNumber("active_area_bottom_offset", d.active_area_bottom_offset);
        }
        // Written without a condition, unlike the window above, as ReadST2094_10 refuses a block
        // that lacks it.
        JsonValue& image = o.AddMember("image_characteristics", K::Object);
        image.SetNumber("min_pq", d.min_pq);
        image.SetNumber("max_pq", d.max_pq);
        image.SetNumber("avg_pq", d.avg_pq);
        // No list is written for a count of 0, and the reader turns the missing list back into 0.
        if (d.num_manual_adjustments > 0) {
            JsonValue& list = o.AddMember("manual_adjustments", K::Array);
            for (int i = 0; i < d.num_manual_adjustments && i < kHDRMaxManualAdjustments; ++i) {
                const HDRManualAdjustment& m = d.manual_adjustments[i];
                JsonValue& a = list.Append(K::Object);
                a.SetNumber("target_max_pq", m.target_max_pq);
                a.SetNumber("trim_slope", m.trim_slope);
                a.SetNumber("trim_offset", m.trim_offset);
                a.SetNumber("trim_power", m.trim_power);
                a.SetNumber("trim_chroma_weight", m.trim_chroma_weight);
                a.SetNumber("trim_saturation_gain", m.trim_saturation_gain);
                a.SetNumber("ms_weight", m.ms_weight);
            }
        }
    }
    if (h.bHasST2094_40) {
        const HDRDynamicMetaST2094_40& d = h.tST2094_40;
        JsonValue& o = root.AddMember("DynamicMeta_ST2094_40", K::Object);
        o.SetNumber("application_version", d.application_version);
        JsonValue& windows = o.AddMember("processing_windows", K::Array);
        for (int w = 0; w < d.num_windows && w < kHDRMaxWindows; ++w) {
            JsonValue& element = windows.Append(K::Object);
            // Window 0 has no geometry to write; for the others the slot is one lower than the
            // index, as in ReadWindow.
            if (w > 0) {
                const HDRProcessingWindow& g = d.processing_windows[w - 1];
                JsonValue& geometry = element.AddMember("window", K::Object);
                // Holds the two corners as nested pairs, upper left first; ReadGeometry tells them
                // apart by position.
                JsonValue& base = geometry.AddMember("base_window", K::Array);
                JsonValue& upperLeft = base.Append(K::Array);
                upperLeft.AppendNumber(g.upper_left_corner_x);
                upperLeft.AppendNumber(g.upper_left_corner_y);
                JsonValue& lowerRight = base.Append(K::Array);
                lowerRight.AppendNumber(g.lower_right_corner_x);
                lowerRight.AppendNumber(g.lower_right_corner_y);
                AddPair(geometry, "center_of_ellipse", g.center_of_ellipse_x,
                        g.center_of_ellipse_y);
                geometry.SetNumber("rotation_angle", g.rotation_angle);
                geometry.SetNumber("semimajor_axis_internal_ellipse",
                                   g.semimajor_axis_internal_ellipse);
                geometry.SetNumber("semimajor_axis_external_ellipse",
                                   g.semimajor_axis_external_ellipse);
                geometry.SetNumber("semiminor_axis_external_ellipse",
                                   g.semiminor_axis_external_ellipse);
                geometry.SetNumber("overlap_process_option", g.overlap_process_option);
            }
            WriteTransform(element, d.transforms[w]);
        }
        JsonValue& target = o.AddMember("targeted_system_display", K::Object);
        target.SetNumber("maximum_luminance",
                         static_cast<int32_t>(d.targeted_system_display_maximum_luminance));
        // This matrix goes inside the target display object, the mastering display's one level up
        // beside it; ReadST2094_40 looks for them in those places.
        if (d.targeted_system_display_actual_peak_luminance.present_flag)
            WriteMatrix(target, "peak_luminance", d.targeted_system_display_actual_peak_luminance);
        if (d.mastering_display_actual_peak_luminance.present_flag)
            WriteMatrix(o, "mastering_display_peak_luminance",
                        d.mastering_display_actual_peak_luminance);
    }
    return root;
}

// Builds the frame object and returns the file writer's result for it. A record with no flag set
// still adds a frame holding the three colour numbers.
bool HDRWriter::Write(int32_t colourPrimaries, int32_t transferCharacteristics,
                      int32_t matrixCoefficients, const HDRSEIs& record) {
    return writer_.Write(
        HDRFrameToJson(colourPrimaries, transferCharacteristics, matrixCoefficients, record));
}
