/*
 * Loads custom scaling matrices from a text file into the encoder settings and completes settings
 * that depend on the parsed keys. The file is read into memory whole, then scanned line by line: a
 * bracketed header selects a matrix, and the lines right after it hold its rows. Problems are
 * written to the message stream with a line number where there is one, and end the load with
 * false. apply_scaling_list_file is the step that reacts to that result by switching to the
 * default lists, so it has to run after the keys have been parsed.
 */
#include "mediacore/encoder/config/cfg_scaling_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

#include "mediacore/encoder/config/cfg_file.h"
#include "mediacore/encoder/config/cfg_values.h"
#include "platform/device_open.h"

namespace {

// Ties a header line of the file to its place in the settings: `size` is the first index of
// scaling_matrices and `slot` the second.
struct MatrixHeader {
    const char* name;
    int size;  // -1 for the DC values
    int slot;
};

// The order matters: matrix_applies, kDcMatrix and the cap on the first coefficient use positions
// in this table. Entries 0 to 5 are 4x4, 6 to 11 are 8x8, 12 to 17 are 16x16, 18 and 19 are 32x32,
// and 20 is the DC row. The 32x32 Inter entry uses slot 3, the same slot as Y Inter in the smaller
// sizes.
const MatrixHeader kHeaders[] = {
    {"[4x4 Y Intra]", 0, 0},   {"[4x4 Cb Intra]", 0, 1},   {"[4x4 Cr Intra]", 0, 2},
    {"[4x4 Y Inter]", 0, 3},   {"[4x4 Cb Inter]", 0, 4},   {"[4x4 Cr Inter]", 0, 5},
    {"[8x8 Y Intra]", 1, 0},   {"[8x8 Cb Intra]", 1, 1},   {"[8x8 Cr Intra]", 1, 2},
    {"[8x8 Y Inter]", 1, 3},   {"[8x8 Cb Inter]", 1, 4},   {"[8x8 Cr Inter]", 1, 5},
    {"[16x16 Y Intra]", 2, 0}, {"[16x16 Cb Intra]", 2, 1}, {"[16x16 Cr Intra]", 2, 2},
    {"[16x16 Y Inter]", 2, 3}, {"[16x16 Cb Inter]", 2, 4}, {"[16x16 Cr Inter]", 2, 5},
    {"[32x32 Y Intra]", 3, 0}, {"[32x32 Y Inter]", 3, 3},  {"[DC]", -1, 0},
};
constexpr int kDcMatrix = 20;

// HEVC takes the whole table. Other profiles take the 4x4 matrices and the two 8x8 luma ones (6
// and 9), the 8x8 chroma ones (7, 8, 10, 11) only in 4:4:4, and nothing from 12 upwards, the DC
// row included.
bool matrix_applies(int matrix, const AL_TEncSettings& s) {
    if (AL_IsHevc(s.chan.profile)) return true;
    if (matrix <= 5 || matrix == 6 || matrix == 9) return true;
    if (matrix <= 11) return AL_GetChromaMode(s.chan.pic_format) == AL_CHROMA_4_4_4;
    return false;
}

// Reads the whole file; false (with errno's text in `error`) when it cannot be opened or read
// (a folder, say, opens but cannot be read).
bool read_whole_file(const std::string& name, std::string& text, std::string& error, bool& opened) {
    // `opened` lets the caller tell a file that could not be opened from one that failed while
    // being read; `error` is filled only in the second case.
    opened = false;
    FILE* file = host::device_fopen(name, "rb");
    if (!file) return false;
    opened = true;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    // The stream state and errno are taken before fclose, which releases the stream and may change
    // errno.
    const bool failed = std::ferror(file) != 0;
    if (failed) error = std::strerror(errno);
    std::fclose(file);
    return !failed;
}

class LineReader {
  public:
    explicit LineReader(std::istream& file) : file_(file) {}
    // Reads the next line; false at the end of the file. `terminated` tells whether a line
    // feed ended it.
    bool next(std::string& line, bool& terminated) {
        // Counted before the read, so the first line is 1, and a row missing at the end of the
        // file is reported one past the last line.
        ++number_;
        if (!std::getline(file_, line)) return false;
        // getline sets the end-of-file state on a successful read only when the text ran out
        // before a line feed.
        terminated = !file_.eof();
        return true;
    }
    int number() const { return number_; }

  private:
    std::istream& file_;
    int number_ = 0;
};

// Returns false so that the loader can report and fail in one statement.
bool number_too_large(std::ostream& messages, const std::string& file_name, int line,
                      const std::string& value) {
    messages << file_name << ":" << line << " => Number too large in Scaling list file (" << value
             << "), using Default" << std::endl;
    return false;
}

// Drops leading blanks and cuts at a carriage return, so files with CR LF line ends match too.
// Trailing blanks stay, which does no harm as headers are compared by prefix.
std::string trimmed(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    std::string out = line.substr(start);
    const size_t end = out.find_first_of("\r\n");
    if (end != std::string::npos) out.resize(end);
    return out;
}

}  // namespace

bool load_scaling_list_file(const std::string& file_name, AL_TEncSettings& s,
                            std::ostream& messages) {
    std::string text, error;
    bool opened = false;
    if (!read_whole_file(file_name, text, error, opened)) {
        if (!opened) {
            messages << " => No Scaling list file, using Default" << std::endl;
        } else {
            messages << file_name << " => Scaling list file cannot be read (" << error
                     << "), using Default" << std::endl;
        }
        return false;
    }
    std::istringstream file(text);
    // Earlier matrices are cleared only once the file has been read, so an unreadable file leaves
    // them as they were. A later format error keeps what was stored up to that point, and the
    // caller then has to choose the default lists.
    std::memset(s.scaling_present, 0, sizeof(s.scaling_present));
    s.dc_present = 0;
    std::memset(s.scaling_matrices, 255, sizeof(s.scaling_matrices));
    std::memset(s.dc_coeffs, 255, sizeof(s.dc_coeffs));

    LineReader reader(file);
    std::string line;
    bool terminated = true;
    while (reader.next(line, terminated)) {
        const std::string head = trimmed(line);
        // Between matrices, lines that do not start with a bracket are passed over, so blank lines
        // and free text may stand there.
        if (head.empty() || head[0] != '[') continue;
        int matrix = -1;
        for (int i = 0; i < static_cast<int>(sizeof(kHeaders) / sizeof(kHeaders[0])); ++i) {
            if (head.compare(0, std::strlen(kHeaders[i].name), kHeaders[i].name) == 0) {
                matrix = i;
                break;
            }
        }
        if (matrix < 0) {
            messages << reader.number()
                     << " => Invalid command line in Scaling list file, using Default" << std::endl;
            return false;
        }
        const MatrixHeader& h = kHeaders[matrix];
        // Sizes above 4x4 are given as 8 rows of 8 values, 16x16 and 32x32 included. The DC entry
        // is a single row of 8.
        const int width = h.size == 0 ? 4 : 8;
        const int rows = matrix == kDcMatrix ? 1 : width;

        if (!matrix_applies(matrix, s)) {
            messages << reader.number() << " => Scaling List mode is nor supported, skipping it"
                     << std::endl;
            // The rows of a matrix that does not apply are still read and checked, so scanning
            // resumes after them. The width is fixed at 8 because the 4x4 matrices always apply
            // and never get here. A skipped row must also end with a line feed, unlike a stored
            // one.
            for (int r = 0; r < rows; ++r) {
                uint8_t ignored[8];
                std::string too_large;
                if (!reader.next(line, terminated) || !terminated ||
                    !cfg_parse_small_integers(line, 8, ignored, &too_large)) {
                    if (!too_large.empty())
                        return number_too_large(messages, file_name, reader.number(), too_large);
                    messages << reader.number()
                             << " => Invalid Matrice in Scaling list file, using Default"
                             << std::endl;
                    return false;
                }
            }
            continue;
        }

        // The DC entry has size -1, which must not be used as an index, so it is sent to its own
        // array.
        uint8_t* target = matrix == kDcMatrix ? s.dc_coeffs : s.scaling_matrices[h.size][h.slot];
        for (int r = 0; r < rows; ++r) {
            uint8_t row[8];
            std::string too_large;
            if (!reader.next(line, terminated) ||
                !cfg_parse_small_integers(line, static_cast<size_t>(width), row, &too_large)) {
                if (!too_large.empty())
                    return number_too_large(messages, file_name, reader.number(), too_large);
                messages << reader.number()
                         << " => Invalid Matrice in Scaling list file, using Default" << std::endl;
                return false;
            }
            // Rows are parsed into a local buffer and copied only when valid, so a bad row does
            // not overwrite the target. Row 2 of a 4x4 matrix lands at bytes 8 to 11.
            std::memcpy(target + r * width, row, static_cast<size_t>(width));
        }
        // These are the Y Intra and Y Inter matrices of the 4x4 and 8x8 sizes. Their first
        // coefficient is capped, so 64 is stored as 50 while 40 stays.
        if (matrix == 0 || matrix == 3 || matrix == 6 || matrix == 9) {
            if (target[0] > 50) target[0] = 50;
        }
        // The present flag is set only after the last row, so a matrix cut short is not marked as
        // present.
        if (matrix == kDcMatrix)
            s.dc_present = 1;
        else
            s.scaling_present[h.size][h.slot] = 1;
    }
    return true;
}

void apply_scaling_list_file(CfgParser& state, ConfigFile& cfg, std::ostream& messages) {
    // The folder mark has to be resolved first, since the load below opens the resulting path.
    cfg_resolve_folder_mark(state.scaling_list_file, cfg.settings_folder);
    AL_TEncSettings& s = cfg.settings;
    if (s.scaling_list == AL_SCL_CUSTOM) {
        if (!load_scaling_list_file(state.scaling_list_file, s, messages))
            s.scaling_list = AL_SCL_DEFAULT;
    }
    // The LOAD mode without factors from the settings text gets 256 for each factor; factors that
    // were set are left alone.
    if (!state.lambda_factors_set && s.chan.lda_mode == AL_LDA_LOAD) {
        for (int32_t& f : s.chan.lda_factors)
            f = 256;
    }
}
