// The remote command set under many and silent sources: payloads that never come do not hold the
// main loop, and every answer reaches the PC that asked, also when more PCs than channels talk.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/link_frame.h"
#include "common/virtual_clock.h"
#include "panelui/app/main_loop.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/remote/remote_cmd_payload.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/tests/support/remote_cmd_fixture.h"

using namespace remote_testing;
using Datagrams = std::vector<std::string>;

namespace {

class RemoteManySources : public RemoteCmdTest {};

void put(const Pc& pc, const std::string& bytes) {
    IsrReceiveBuffer(kSourceUdp1000, pc.key(), reinterpret_cast<const uint8_t*>(bytes.data()),
                     bytes.size());
}

// Five PCs announce payloads that never come: every pass of the main loop stays short (the clock
// is virtual, so any wait of the loop would show in full), the other work goes on, and once the
// payloads' time is up each PC gets its error answer at its own port.
TEST_F(RemoteManySources, StalledPayloadsDoNotHoldTheMainLoop) {
    std::vector<std::unique_ptr<Pc>> pcs;
    std::vector<std::string> requests;
    const uint8_t commands[] = {0xE0, 0xE1, 0xF0, 0x9A, 0xE1};
    for (int i = 0; i < 5; ++i) {
        pcs.push_back(std::make_unique<Pc>());
        const uint8_t d0 = commands[i] == 0x9A ? 0xA0 : 1;
        requests.push_back(
            frame_text_of('T', commands[i], d0, 0, 100, 0, static_cast<uint8_t>(0x30 + i)));
        put(*pcs[i], requests[i] + "0123456789");
    }
    const uint32_t firmware_limit = payload_time_limit_ms(kFirmwareBlockTries);
    uint32_t longest = 0;
    for (uint32_t t = 0; t < firmware_limit + 50; t += 10) {
        longest = std::max(longest, main_loop_pass());
        VirtualClock::advance(10);
        // Meanwhile another PC is served at once.
        if (t == 500) {
            Pc other;
            put(other, frame_text_of('T', 0x68, 1, 0, 0, 0));
            main_loop_pass();
            EXPECT_EQ(other.receive(), Datagrams{frame_text_of('F', 0x68, 1, 0x41, 0x05, 0)});
        }
    }
    EXPECT_LT(longest, 50u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Datagrams got = pcs[i]->receive();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], error_answer(requests[i]));
    }
}

// A PC that asks behind a flood of new senders whose frames wait for payloads that never come (all
// of them in the backlog, waiting for a channel) is answered in the main loop's next poll: it once
// waited for a poll per twenty senders before it, seconds on a loaded machine.
TEST_F(RemoteManySources, APcBehindAFloodOfNewSendersIsAnsweredAtTheNextPoll) {
    constexpr int kFlood = 250;
    std::vector<std::unique_ptr<Pc>> flood;
    const std::string header = frame_text_of('T', 0xE1, 1, 1, 99, 0, 0x33);
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<Pc>());
        put(*flood.back(), header);
    }
    Pc asker;
    const std::string request = frame_text_of('T', 0x68, 1, 0, 0, 0, 0x44);
    put(asker, request);
    remote_cmd_poll();
    EXPECT_EQ(asker.receive(), Datagrams{frame_text_of('F', 0x68, 1, 0x41, 0x05, 0, 0x44)});
    // Once the payloads' time is up every sender of the flood has heard its fate (and no answer of
    // it is left to reach a later socket on its port).
    VirtualClock::advance(payload_time_limit_ms(kJsonPayloadTries) + 10);
    remote_cmd_poll();
    for (int i = 0; i < kFlood; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(flood[i]->receive(i == 0 ? 1000 : 200, 1), Datagrams{error_answer(header)});
    }
}

// A sixth PC comes while the asking PC's command runs: the asker keeps its channel until it is
// answered, the newcomer takes another, and each answer goes to the PC that asked.
Pc* g_intruder = nullptr;
void intruder_sends() {
    put(*g_intruder, frame_text_of('T', 0x68, 1, 0, 0, 0, 0x66));
}

TEST_F(RemoteManySources, AnswerGoesToTheAskerWhenItsChannelChangesHands) {
    std::vector<std::unique_ptr<Pc>> pcs;
    for (int i = 0; i < kCommandChannelCount; ++i) {
        pcs.push_back(std::make_unique<Pc>());
        put(*pcs[i], frame_text_of('T', 0x68, 1, 0, 0, 0));
        remote_cmd_poll();
        pcs[i]->receive(50);
    }
    Pc intruder;
    g_intruder = &intruder;
    const RemoteHooks saved = remote_hooks();
    remote_hooks().lang_dump_glyphs = intruder_sends;  // runs inside 69/50
    const std::string request = frame_text_of('T', 0x69, 50, 0, 0, 0, 0x21);
    // Every channel was active in the same millisecond: the newcomer would take the first, the
    // asker's, but that one owes its PC an answer.
    put(*pcs[0], request);
    remote_cmd_poll();
    remote_cmd_poll();
    remote_hooks() = saved;
    EXPECT_EQ(pcs[0]->receive(), Datagrams{ok_answer(request)});
    EXPECT_EQ(intruder.receive(), Datagrams{frame_text_of('F', 0x68, 1, 0x41, 0x05, 0, 0x66)});
    EXPECT_EQ(command_channel(0).key.load(), pcs[0]->key());
    EXPECT_EQ(command_channel(1).key.load(), intruder.key());
}

// Eight PCs keep sending to five channels: channels change hands all the time, yet no answer ever
// reaches a PC that did not ask for it.
TEST_F(RemoteManySources, EightSourcesEachGetOnlyTheirOwnAnswers) {
    constexpr int kPcs = 8;
    constexpr int kFramesEach = 400;
    std::vector<std::unique_ptr<Pc>> pcs;
    for (int i = 0; i < kPcs; ++i)
        pcs.push_back(std::make_unique<Pc>());
    std::atomic<int> running{kPcs};
    std::vector<std::thread> senders;
    for (int i = 0; i < kPcs; ++i) {
        senders.emplace_back([&, i] {
            for (int n = 0; n < kFramesEach; ++n) {
                // 68/3 echoes d1: the PC's own number.
                put(*pcs[i], frame_text_of('T', 0x68, 3, static_cast<uint8_t>(i), 0, 0,
                                           static_cast<uint8_t>(n)));
                if (n % 20 == 0) std::this_thread::yield();
            }
            --running;
        });
    }
    while (running > 0) {
        remote_cmd_poll();
        VirtualClock::advance(1);
    }
    for (auto& s : senders)
        s.join();
    remote_cmd_poll();
    size_t total = 0;
    for (int i = 0; i < kPcs; ++i) {
        SCOPED_TRACE(i);
        const Datagrams got = pcs[i]->receive(300);
        total += got.size();
        for (const std::string& answer : got) {
            ASSERT_EQ(answer.size(), 19u);
            LinkFrame f{};
            frame_hex_decode(answer.data(), f);
            // A full ring drops bytes and so breaks frames: those get the error answer.
            if (f.d0 == 0xFF && f.d1 == 0xFF && f.d2 == 0xFF && f.d3 == 0xFF) continue;
            EXPECT_EQ(f.cmd, 0x68);
            EXPECT_EQ(f.d1, i) << answer;
        }
    }
    EXPECT_GT(total, 0u);
}

// New PCs keep coming, one whole request each, while the main loop reads: channels change hands
// between any two of its steps, and each PC still gets its own answer, none an error. (A hand-over
// between two steps of a read is rare: many rounds make it likely.)
TEST_F(RemoteManySources, EachNewPcIsAnsweredWhileChannelsChangeHandsUnderTheMainLoop) {
    constexpr int kRounds = 30;
    constexpr int kPcs = 600;
    int unanswered = 0;
    for (int round = 0; round < kRounds && unanswered == 0; ++round) {
        std::vector<std::unique_ptr<Pc>> pcs;
        for (int i = 0; i < kPcs; ++i)
            pcs.push_back(std::make_unique<Pc>());
        auto request = [](char kind, int i) {
            return frame_text_of(kind, 0x68, 3, static_cast<uint8_t>(i), 0, 0,
                                 static_cast<uint8_t>(i >> 8));
        };
        std::atomic<int> sent{0};
        std::atomic<int> polls{0};
        std::thread sender([&] {
            int seen = polls;
            for (int i = 0; i < kPcs; ++i) {
                // Eight new PCs a pass at most: none waits past the backlog's bounds.
                if (i % 8 == 0) {
                    while (polls == seen)
                        std::this_thread::yield();
                    seen = polls;
                }
                put(*pcs[i], request('T', i));
                sent = i + 1;
            }
        });
        while (sent < kPcs) {
            remote_cmd_poll();
            VirtualClock::advance(1);
            ++polls;
        }
        sender.join();
        for (int pass = 0; pass < 20; ++pass) {
            remote_cmd_poll();
            VirtualClock::advance(1);
        }
        for (int i = 0; i < kPcs && unanswered <= 5; ++i) {
            // The answers left before the last passes ended: only the first may still travel.
            const Datagrams got = pcs[i]->receive(i == 0 ? 1000 : 0, 0);
            if (got == Datagrams{request('F', i)}) continue;
            ++unanswered;
            ADD_FAILURE() << "round " << round << ", PC " << i << " got "
                          << ::testing::PrintToString(got);
        }
    }
}

}  // namespace
