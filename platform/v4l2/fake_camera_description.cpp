/*
 * Turns a camera's description text into a FakeCameraDescription. fake_camera_parse goes line by
 * line, strips the comment, splits the rest into words and dispatches on the first one, with
 * parse_size and parse_count checking the numbers. The first bad line ends the parse with its
 * number in the error.
 */
#include "platform/v4l2/fake_camera_description.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

bool parse_size(const std::string& word, uint32_t* w, uint32_t* h) {
    unsigned a = 0, b = 0;
    char tail = 0;
    // The extra %c catches trailing text: "640x480" converts 2 items, "640x480p" converts 3 and
    // "1280x" only 1.
    if (sscanf(word.c_str(), "%ux%u%c", &a, &b, &tail) != 2) return false;
    if (a == 0 || b == 0 || a > 16384 || b > 16384) return false;
    *w = a;
    *h = b;
    return true;
}

bool parse_count(const std::string& word, uint32_t* value) {
    unsigned v = 0;
    char tail = 0;
    // %u takes "-1" and wraps it to 4294967295, which the upper limit then refuses.
    if (sscanf(word.c_str(), "%u%c", &v, &tail) != 1 || v > 1000000) return false;
    *value = v;
    return true;
}

}  // namespace

uint32_t fourcc_of(const char* four) {
    // The first character goes in the lowest byte, as in V4L2's own codes: "YUYV" is 0x56595559.
    // Four readable characters are required.
    return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 |
           uint32_t(uint8_t(four[2])) << 16 | uint32_t(uint8_t(four[3])) << 24;
}

bool fake_camera_parse(const std::string& text, FakeCameraDescription* out, std::string* error) {
    // Filled locally, so *out keeps its old value when a line fails.
    FakeCameraDescription d;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const char* why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        std::string a, b, c, extra;
        words >> a >> b >> c >> extra;
        // The limit of three words after the key also holds for card names.
        if (!extra.empty()) return fail("too many words");
        if (key == "card") {
            if (a.empty()) return fail("card needs a name");
            // Cut from the line itself, as joining the words would lose the spacing inside the
            // name.
            std::string rest = line.substr(line.find("card") + 4);
            rest.erase(0, rest.find_first_not_of(" \t"));
            rest.erase(rest.find_last_not_of(" \t\r") + 1);
            // Leaves room for the terminating zero in the 32-byte card field of v4l2_capability.
            d.card = rest.substr(0, 31);
        } else if (key == "mode") {
            FakeCameraMode m;
            unsigned num = 0, den = 0;
            char tail = 0;
            if (a.size() != 4 || !parse_size(b, &m.width, &m.height) ||
                sscanf(c.c_str(), "%u/%u%c", &num, &den, &tail) != 2 || num == 0 || den == 0)
                return fail("mode needs FOURCC WxH N/D");
            if (d.modes.size() >= kFakeCameraMaxModes) return fail("too many modes");
            m.fourcc = fourcc_of(a.c_str());
            m.numerator = num;
            m.denominator = den;
            d.modes.push_back(m);
        } else if (key == "h264" || key == "mjpeg") {
            if (a.empty() || !b.empty()) return fail("needs one file");
            (key == "h264" ? d.h264_file : d.mjpeg_file) = a;
        } else if (key == "grant") {
            if (!parse_count(a, &d.grant) || !b.empty()) return fail("grant needs a count");
        } else if (key == "adjust") {
            if (!parse_size(a, &d.adjust_width, &d.adjust_height) || !b.empty())
                return fail("adjust needs WxH");
        } else if (key == "empty-every") {
            if (!parse_count(a, &d.empty_every) || d.empty_every == 0 || !b.empty())
                return fail("empty-every needs a count above 0");
        } else if (key == "stall-after") {
            if (!parse_count(a, &d.stall_after) || !b.empty())
                return fail("stall-after needs a count");
        } else {
            return fail("unknown item");
        }
    }
    *out = d;
    return true;
}
