/*
 * Runs the encoder application from its argument words to a return code. The words are split into
 * one list per channel, and each list is parsed, completed and checked before the codec library
 * and the shared device are set up. One channel runs on the calling thread, several run on a
 * thread each. A channel's failure travels as a stored exception that is rethrown after the
 * channels have ended, and the outermost function turns it into the code.
 */
#include "mediacore/encoder/encoder_app.h"

#include <dirent.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/encoder/channel_main.h"
#include "mediacore/encoder/encoder_command_line.h"
#include "mediacore/encoder/encoder_errors.h"
#include "mediacore/encoder/look_ahead.h"
#include "mediacore/encoder/picture_handover.h"
#include "mediacore/encoder/source_buffers.h"
#include "platform/device_open.h"
#include "platform/phys_mem.h"
#include "platform/thread_start.h"
#include "platform/vcu/kit_encoder.h"
#include "platform/vcu/kit_rtos.h"
#include "platform/vcu/kit_settings.h"

namespace {

constexpr int kLoadQpTables = 1;

// The encoder library for the length of a run.
struct EncoderLibrary {
    // If this throws, the destructor does not run, so the library is released only after a
    // successful setup.
    EncoderLibrary() {
        if (AL_Lib_Encoder_Init(AL_LIB_ENCODER_ARCH_HOST) != AL_SUCCESS)
            throw std::runtime_error("Can't setup encode library");
    }
    ~EncoderLibrary() { AL_Lib_Encoder_DeInit(); }
};

void print_banner() {
    LogVerbose(7, "%s - %s v%d.%d.%d - %s\n", "VCU", "|AVC|HEVC| Encoder Application", 1, 0, 84,
               "Software codec stand-in");
    const EConColor before = GetConsoleColor();
    SetConsoleColor(CC_YELLOW);
    LogVerbose(7, "%s\n\n", "Confidential material");
    SetConsoleColor(before);
}

}  // namespace

namespace {

// "QPs.hex" or "QP_<digits>.hex", the names a QP-table folder holds.
bool is_qp_table_name(const std::string& name) {
    const std::string suffix = ".hex";
    // The length test comes first: it keeps the subtraction below from wrapping on a name like
    // "QP.hex".
    if (name.size() < 2 + 1 + suffix.size() || name.compare(0, 2, "QP") != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string middle = name.substr(2, name.size() - 2 - suffix.size());
    if (middle == "s") return true;
    return middle.size() >= 2 && middle[0] == '_' &&
           middle.find_first_not_of("0123456789", 1) == std::string::npos;
}

}  // namespace

// Goes by file names alone and opens no table; a folder that cannot be opened gives the same
// answer as one without a table.
bool FindQpTableFile(const ConfigFile& cfg) {
    DIR* dir = host::device_opendir(cfg.qp_tables_folder);
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        if (is_qp_table_name(e->d_name)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

void ValidateEncoderConfig(ConfigFile& cfg) {
    if (cfg.yuv_file.empty())
        throw std::runtime_error(
            "No YUV input was given, specify it in the [INPUT] section of your configuration file "
            "or in your commandline (use -h to get help)");
    // The two low bits choose the mode here: 5 & 3 is 1 and passes, 3 does not.
    if (!cfg.qp_tables_folder.empty() && (cfg.qp_ctrl_mode & 3) != kLoadQpTables)
        throw std::runtime_error("QPTablesFolder can only be specified with Load QP control mode");
    const EConColor before = GetConsoleColor();
    SetConsoleColor(CC_RED);
    FILE* out = g_Verbosity.load() != 0 ? stdout : nullptr;
    const int layers = 1;
    for (int i = 0; i < layers; ++i) {
        const int errors = AL_Settings_CheckValidity(&cfg.settings, &cfg.settings.chan, out);
        if (errors > 0) {
            SetConsoleColor(before);
            throw std::runtime_error(
                "Found: " + std::to_string(errors) +
                " errors(s). Invalid settings, check the [SETTINGS] section of your configuration "
                "file or check your commandline (use -h to get help)");
        }
        if ((cfg.qp_ctrl_mode & 3) == kLoadQpTables && !FindQpTableFile(cfg)) {
            SetConsoleColor(before);
            throw std::runtime_error("No QP File found");
        }
        // Only a negative result is fatal; any other lets the run go on.
        if (AL_Settings_CheckCoherency(&cfg.settings, &cfg.settings.chan, cfg.input_fourcc, out) <
            0) {
            SetConsoleColor(before);
            throw std::runtime_error("Fatal coherency error in settings (layer[" +
                                     std::to_string(i) + "/" + std::to_string(layers - 1) + "])");
        }
    }
    if (cfg.two_pass == 1) AdjustFirstPassSettings(cfg);
    SetConsoleColor(CC_DEFAULT);
}

void CompleteChannelConfig(ConfigFile& cfg) {
    AL_Settings_SetDefaultParam(&cfg.settings);
    CompleteEncoderConfig(cfg);
    // An MD5 of the reconstruction needs the reconstructed pictures as much as a file of them
    // does, so either one forces them.
    if (!cfg.rec_file.empty() || !cfg.md5RecFile.empty())
        cfg.settings.chan.enc_options =
            static_cast<AL_EChEncOption>(cfg.settings.chan.enc_options | AL_OPT_FORCE_REC);
    CheckSourceFormat(cfg.source_format);
    cfg.source_storage_mode = AL_FB_RASTER;
    print_banner();
    // Comes last so that the checks see the defaults and the settings derived above.
    ValidateEncoderConfig(cfg);
}

// Also serves as a thread body, where an escaping exception would end the process, so everything
// is caught. A codec_error is kept as it is because EncoderAppMain needs its code; other failures
// are printed here and replaced by channel_runtime_error, which EncoderAppMain returns without a
// second message.
void ChannelWorker(ConfigFile& cfg, CIpDevice& device, const CIpDeviceParam& param,
                   std::exception_ptr& error, int channel) {
    try {
        SafeChannelMain(cfg, device, param, channel);
        error = nullptr;
    } catch (const codec_error& e) {
        std::cerr << "\nCodec error: " << e.what() << std::endl;
        error = std::current_exception();
    } catch (const std::exception& e) {
        std::cerr << "\nException caught: " << e.what() << std::endl;
        error = std::make_exception_ptr(channel_runtime_error());
    } catch (...) {
        std::cerr << "\nException caught: unknown exception" << std::endl;
        error = std::make_exception_ptr(channel_runtime_error());
    }
}

void RunEncoderApp(int argc, char const* const* argv) {
    std::vector<std::vector<std::string>> lists;
    const int count = SplitChannelArgs(lists, argc, argv) + 1;
    if (count > 1) std::cout << "channel number: " << count << std::endl;

    // Held by pointer so that a configuration keeps its address while the vector grows; param and
    // the threads refer to it directly.
    std::vector<std::unique_ptr<ConfigFile>> cfgs;
    for (int i = 0; i < count; ++i) {
        auto cfg = std::make_unique<ConfigFile>();
        SetEncoderConfigDefaults(*cfg);
        CfgParser parser;
        std::vector<const char*> words;
        for (const std::string& w : lists[static_cast<size_t>(i)])
            words.push_back(w.c_str());
        // Printed output for any channel ends the whole run, before the library or device is set
        // up.
        if (ParseCommandLine(static_cast<int>(words.size()), words.data(), *cfg, parser) ==
            CommandLineOutcome::kPrinted)
            return;
        CompleteChannelConfig(*cfg);
        cfgs.push_back(std::move(cfg));
    }

    // Declared before the device, so at the end of the run it is destroyed after the local device
    // pointer.
    EncoderLibrary library;
    CIpDeviceParam param;
    // The device files and scheduler type come from the first channel; those given for other
    // channels are not used here.
    param.pCfgFile = cfgs[0].get();
    param.devices = cfgs[0]->devices;
    param.schedulerType = cfgs[0]->scheduler_type;
    auto device = std::make_shared<CIpDevice>();
    device->Configure(param);

    std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
    if (count == 1) {
        ChannelWorker(*cfgs[0], *device, param, errors[0], 0);
        const int slot = MailboxSlotOffset(cfgs[0]->chID);
        // Stored before the rethrow, so the slot shows the stop after a failure as well; a
        // negative offset is skipped.
        if (slot >= 0) MailboxStore(slot, kSlotStopped);
        if (errors[0]) std::rethrow_exception(errors[0]);
        return;
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        std::cout << "[main] Launching channel " << i << std::endl;
        // The errors vector has its full size before the first thread starts and is not resized,
        // so the references stay valid.
        threads.push_back(host::thread_start(ChannelWorker, std::ref(*cfgs[static_cast<size_t>(i)]),
                                             std::ref(*device), std::cref(param),
                                             std::ref(errors[static_cast<size_t>(i)]), i));
        if (!threads.back().joinable())
            errors[static_cast<size_t>(i)] =
                std::make_exception_ptr(std::runtime_error("no thread for the channel"));
    }
    for (int j = 0; j < count; ++j) {
        std::cout << "[main] Waiting for channel " << j << std::endl;
        // All threads are joined before any error is rethrown: they use locals of this function,
        // and destroying a joinable std::thread ends the process.
        if (threads[static_cast<size_t>(j)].joinable()) threads[static_cast<size_t>(j)].join();
        std::cout << "[main] channel " << j << " ended" << std::endl;
    }
    for (int k = 0; k < count; ++k) {
        std::cout << "[main] Looking for errors in channel " << k << std::endl;
        // If several channels fail, the lowest index decides: with errors in 1 and 2, the caller
        // gets that of 1.
        if (errors[static_cast<size_t>(k)]) std::rethrow_exception(errors[static_cast<size_t>(k)]);
    }
}

int EncoderAppMain(int argc, char const* const* argv) {
    host::dev_mem_open_report();
    // The window is mapped once for the process; a run without it never touches it.
    volatile uint8_t* window = MailboxWindow();
    if (!window) return 1;
    std::printf("mmap BRAM to %08x\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(window) & 0xFFFFFFFFu));
    try {
        RunEncoderApp(argc, argv);
        return 0;
    } catch (const codec_error& e) {
        return e.Code();
    } catch (const channel_runtime_error&) {
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "\nException caught: " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cerr << "\nException caught: unknown exception" << std::endl;
        return 1;
    }
}
