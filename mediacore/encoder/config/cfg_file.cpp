/*
 * Loads a settings file from disk into a ConfigFile. The text is read whole and parsed under the
 * name of its path, then the GOP settings are checked together, since their keys may come in any
 * order. Last, the "@" marks in the file names are replaced by the folder of the settings file. A
 * failed check throws before that step, so the names then keep their marks.
 */
#include "mediacore/encoder/config/cfg_file.h"

#include <stdexcept>

#include "common/regular_file.h"
#include "mediacore/encoder/config/cfg_parser.h"

namespace {

// Far above any settings file (a million lines are some 20 MB).
constexpr size_t kSettingsFileMaxBytes = size_t(64) << 20;

}  // namespace

std::string read_text_file(const std::string& path) {
    // The engine's settings files lie in the shared /tmp: only a regular file is read, never
    // through a link, and a FIFO there never holds the run.
    std::string text;
    const RegularFileResult result = regular_file_read(path, kSettingsFileMaxBytes, &text);
    if (result == RegularFileResult::Missing || result == RegularFileResult::Unreadable)
        throw std::runtime_error("Failed to open " + path);
    if (result != RegularFileResult::Ok)
        throw std::runtime_error("Failed to open " + path + ": " +
                                 regular_file_refusal(path, result));
    return text;
}

// "cfg/a.cfg" gives "cfg". "/a.cfg" gives an empty string, with which "@/x" still resolves to
// "/x".
std::string cfg_settings_folder(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

// With the folder "cfg", "@/in.yuv" becomes "cfg/in.yuv" and a lone "@" becomes "cfg"; "@x/in.yuv"
// stays as it is, because its first part is "@x".
void cfg_resolve_folder_mark(std::string& name, const std::string& folder) {
    const size_t slash = name.find_first_of("/\\");
    const std::string head = slash == std::string::npos ? name : name.substr(0, slash);
    if (head == "@") name.replace(0, 1, folder);
}

void cfg_check_coherence(const ConfigFile& settings) {
    const AL_TGopParam& gop = settings.settings.chan.gop;
    const uint32_t mode = static_cast<uint32_t>(gop.mode);
    // True only when both bits of 6 are set, as in 6 or 7 but not in 2 or 4; such modes allow no B
    // pictures.
    if ((mode & 6u) == 6u && gop.num_b != 0)
        throw std::runtime_error("Unsupported Gop.NumB value in this gop mode");
    if (mode & AL_GOP_FLAG_LOW_DELAY) {
        if (gop.gdr_mode != AL_GDR_OFF && gop.freq_rp == 0)
            throw std::runtime_error("Gop.FreqRP must be set for GDR mode");
    } else if (gop.gdr_mode != AL_GDR_OFF) {
        throw std::runtime_error(
            "GDR mode is not supported only in mode low delay or hierarchical P");
    }
}

void cfg_parse_file(CfgParser& state, const std::string& path, ConfigFile& settings,
                    std::ostream& out, bool trace) {
    const std::string text = read_text_file(path);
    {
        // Lives just for the parse, whose messages are prefixed with state.source_name. The parse
        // has handed state back by the time this object ends.
        CfgSourceName named(state, path);
        cfg_parse_text(state, text, settings, out, trace);
    }
    // Throws even when strict_mode is off; the permissive handling covers only errors within
    // single statements.
    cfg_check_coherence(settings);

    settings.settings_folder = cfg_settings_folder(path);
    const std::string& folder = settings.settings_folder;
    for (std::string* name :
         {&settings.yuv_file, &settings.qp_tables_folder, &settings.roi_file, &settings.cmd_file,
          &settings.hdr_file, &settings.bitstream_file, &settings.rec_file, &settings.two_pass_file,
          &settings.bitrate_file, &settings.rate_ctrl_stats_path})
        cfg_resolve_folder_mark(*name, folder);
    for (DynamicInput& input : settings.dynamic_inputs)
        cfg_resolve_folder_mark(input.file_name, folder);
}
