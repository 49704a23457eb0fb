// Every thread the media engine (with its stand-ins) starts, when the system cannot start one:
// each start says "pthread_create" and the engine goes on without that thread's work, refusing
// only the run or the client that needed it. Each case runs in a child whose user may start no
// further task (a real limit).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/console_copy.h"
#include "mediacore/app/engine_startup.h"
#include "mediacore/audio/alsa/audio_dev_monitor.h"
#include "mediacore/audio/alsa/controller/audio_ctrl_all.h"
#include "mediacore/audio/discovery/audio_discovery.h"
#include "mediacore/audio/logic/audio_play_ctrl.h"
#include "mediacore/audio/logic/fpga_audio_ctrl.h"
#include "mediacore/commands/camera_ndi_commands.h"
#include "mediacore/commands/command_port.h"
#include "mediacore/commands/command_thread.h"
#include "mediacore/commands/vaskolt_sdk_ui.h"
#include "mediacore/decoder/decoder_ctrl.h"
#include "mediacore/encoder/encoder_ctrl.h"
#include "mediacore/inputs/ndi/ndi_test_queues.h"
#include "mediacore/inputs/uac/uac_audio_ctrl.h"
#include "mediacore/inputs/uvc/uvc_camera_ctrl.h"
#include "mediacore/inputs/uvc/uvc_camera_list.h"
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
#include "mediacore/outputs/record/record_writer.h"
#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/outputs/ts/ts_mux.h"
#include "mediacore/outputs/udp/udp_chunk_link.h"
#include "mediacore/outputs/udp/udp_server.h"
#include "mediacore/runtime/usb_disk_helpers.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/testing/thread_limit.h"
#include "platform/xop/xop.h"

namespace {

using testing_support::child_check;

// Serves only as an address to pass to spawn_detached; under the limit the thread is refused, so
// the body does not run.
void idle_body() {}

TEST(EngineThreadStart, WithoutThreadsEachStartPrintsAndTheEngineGoesOn) {
    // The device root and the command port, open to the child's user.
    testing_support::DeathTestFolder folder_of_test;
    testing_support::TempDir& root = folder_of_test.dir();
    chmod(root.path().c_str(), 0777);
    root.write("sys/block/.keep", "");
    root.write("etc/mtab", "");
    // The device root is global to the process, so the old one is kept and put back after the last
    // case.
    const std::string previous_root = host::device_root();
    host::set_device_root(root.path());
    host::set_port(10000, testing_support::free_udp_port());
    // Static, so that the record writer's lambda can use it without a capture. It is assigned
    // separately, so a repeated run of the test gets the new folder and not the first one.
    static std::string folder;
    folder = root.path();

    // A body reports success by returning 0, since the parent expects exit code 0. Bodies with
    // several checks add up their results, so one failed check is enough to spoil the sum. The
    // text in said is a pattern searched for in the child's standard error.
    struct Case {
        const char* name;
        std::function<int()> body;              // in the child, under the limit
        const char* said = "pthread_create: ";  // on standard error
    };
    const Case cases[] = {
        {"heartbeat and address watch (start-up)",
         [] { return child_check(spawn_detached(idle_body) != 0, "the error number"); }},
        {"command port receiver",
         [] {
             const CommandPortOpen opened = command_port_open();
             // The port is looked up through host::port, which gives the free port chosen above
             // for 10000, so the check concerns the socket this child opened.
             return child_check(opened == CommandPortOpen::Failed, "said as failed") +
                    child_check(!testing_support::udp_bound_address(host::port(10000)).empty(),
                                "the port stays bound: a second engine still stops at it");
         }},
        {"command thread", [] { return vaskolt_sdk_ui_init(), 0; }},
        {"USB disk watch", [] { return disk_watch_start(), 0; }},
        {"encode channel",
         [] {
             // Two things are tested in turn. Channel 1 is asked for twice, since a refusal must
             // not leave it looking taken. Then channel 0 is started, and its wanted state is read
             // before and after a retry that gives -1; && keeps that order. Only StopMainChannel
             // ends the wish, which the last check reads after the stop.
             EncoderCtrl& encoder = *EncoderCtrl::instance();
             const int first = encoder.AllocEncodeChannel(1, 1);
             const int again = encoder.AllocEncodeChannel(1, 1);
             const bool said = encoder.NoThread(1);
             encoder.StopEncode();
             encoder.StartMainChannel();
             const bool retried = encoder.MainChannelWithoutThread() &&
                                  encoder.TryMainChannelAgain() == -1 &&
                                  encoder.MainChannelWithoutThread();
             encoder.StopMainChannel();
             return child_check(first == -1 && again == -1, "refused, each time") +
                    child_check(said, "for want of a thread") +
                    child_check(retried, "channel 0 stays wanted and is tried again") +
                    child_check(!encoder.MainChannelWithoutThread(), "not once stopped");
         }},
        {"decode channel",
         [] {
             return child_check(
                 DecoderCtrl::instance()->AllocDecodeChannel(0, 1920, 1080, 30, 42) == -1,
                 "refused");
         }},
        {"sound-card discovery",
         [] {
             // Return values differ between the modules: here, and for TsMuxStart, 0 means not
             // started, while the RTMP, UDP, camera and microphone starts use -1 and
             // spawn_detached an error number.
             return child_check(audio_discovery_start() == 0, "not started") +
                    child_check(audio_hdmi_signal_start() == 0, "no HDMI signal watch");
         }},
        {"sound-card controller",
         [] {
             // The refusal is read from the running query, not from the call itself.
             zel1pemo_audio_ctrl_all_cap_and_play_init();
             return child_check(!zel1pemo_audio_ctrl_running(), "said not to run");
         }},
        {"sound-card monitor",
         [] {
             AudioDeviceRecord record;
             // A monitor object is expected even though its thread could not start, so a null
             // pointer fails the case too. The record is declared first and so outlives the
             // monitor that was given its address.
             AudioDevMonitor* monitor =
                 audio_dev_monitor_start(kAudioMonitorCapture, &record, true);
             // Read before the stop, after which the monitor is no longer used.
             const bool closed = monitor && !audio_dev_monitor_is_open(monitor);
             audio_dev_monitor_stop(monitor);
             return child_check(closed, "a monitor that never opens");
         }},
        {"logic audio capture",
         [] {
             // A local object, so its destructor also runs in the child after the failed start,
             // and has to cope with a thread that was never there.
             fpga_audio_ctrl capture;
             capture.start_program_channel();
             return child_check(!capture.running(0), "not said to run");
         }},
        {"playback into the logic",
         [] {
             // The start gives no verdict here; the refusal shows in push_pcm, which must take 0
             // of the 64 bytes offered.
             audio_play_ctrl::instance()->start();
             const uint8_t pcm[64] = {};
             return child_check(audio_play_ctrl::instance()->push_pcm(0, pcm, sizeof pcm) == 0,
                                "nothing queued for a player that does not run");
         }},
        {"RTMP push", [] { return child_check(rtmp_pusher_ctrl_init() == -1, "refused"); }},
        {"UDP server",
         [] {
             udp_server server;
             udp_server_init(&server, -1);
             return child_check(udp_server_start(&server, testing_support::free_udp_port()) == -1,
                                "refused");
         }},
        {"UDP chunk link",
         [] {
             return child_check(udp_recv_init(testing_support::free_udp_port()) == -1, "refused");
         }},
        {"TS muxer", [] { return child_check(TsMuxStart() == 0, "refused"); }},
        {"record writer",
         [] {
             const std::string path = folder + "/clip.mp4";
             // Preset to the opposite of what is expected, so the check on NoThread passes only if
             // the call really writes the reason.
             RecordStart why = RecordStart::Started;
             record_writer* writer =
                 record_writer_start(path.c_str(), 1280, 720, 30, 2, 48000, &why);
             // Besides the null writer, the path itself is tested, because a refused recording
             // must not leave an empty clip.mp4 on the disk.
             return child_check(!writer, "refused") +
                    child_check(why == RecordStart::NoThread, "for want of a thread") +
                    child_check(access(path.c_str(), F_OK) != 0, "no file left behind");
         }},
        {"USB cameras",
         [] {
             uvc_camera_ctrl cameras;
             return child_check(cameras.start() == -1, "refused") +
                    child_check(uvc_camera_list_start() == -1, "no camera list");
         }},
        {"USB microphones",
         [] {
             uac_audio_ctrl microphones;
             return child_check(microphones.start() == -1, "refused");
         }},
        {"NDI source search",
         [] {
             // The search command has no result to check, so the case asks whether a search is
             // still marked as running; a mark left behind would turn away later requests.
             const uint8_t request[] = {1};
             ndi_search_cmd_process(request, sizeof request);
             return child_check(!ndi_search_running(), "the next request may search again");
         }},
        {"NDI|HX sender",
         [] {
             // The error number is both returned and remembered: the second check reads it back
             // through ndi_hx_start_error after the call is over.
             return child_check(ndi_hx_tx_ctrl_init("pgm", 1280, 720, 0, 2, 48000, 1024, 30) != 0,
                                "the error number") +
                    child_check(ndi_hx_start_error() != 0, "kept for the answers and the status");
         }},
        {"NDI device harness queues",
         [] {
             // Nothing is checked but the message and the exit: the stop has to return even though
             // the start got no threads to wait for.
             ndi_test_threads_start();
             ndi_test_threads_stop();
             return 0;
         }},
        {"RTSP server (stand-in)",
         [] {
             // The loop is declared before the server that uses its pointer, so the server is
             // released first.
             xop::EventLoop loop(1);
             std::shared_ptr<xop::RtspServer> server = xop::RtspServer::Create(&loop);
             return child_check(!server->Start("127.0.0.1", static_cast<uint16_t>(
                                                                testing_support::free_tcp_port())),
                                "refused");
         }},
        {"console copy",
         [] {
             // Set in the child alone, so the other cases do not see it.
             setenv("PEMO_CONSOLE_COPY", "file", 1);
             const bool copied = console_copy_start("threads-test");
             // The pattern for this case wants this text after the pthread_create message, which
             // proves that standard error still leads where it did before the failed copy.
             std::fprintf(stderr, "the console is as it was\n");
             return child_check(!copied, "no copy");
         },
         "pthread_create: .*the console is as it was"},
    };
    // In this style gtest runs the test program anew for each death test, going through this test
    // again up to the check in question. The setup above is therefore repeated in every child and
    // must bear that.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed case does not end the loop, so the remaining cases still run and the device
        // root is restored below.
        EXPECT_EXIT(testing_support::run_without_threads(c.body), testing::ExitedWithCode(0),
                    c.said);
    }
    host::set_device_root(previous_root);
}

}  // namespace
