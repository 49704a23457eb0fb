// A commands sender that keeps every call as text ("SetBitRate(5000000)") instead of driving an
// encoder: for tests, the fuzz target and tools that show what a commands file would do.
// Not thread-safe; one user.
#pragma once

#include <string>
#include <vector>

#include "mediacore/encoder/commands_sender.h"

// Turns each command into one line of text, so a caller can compare or print what would have
// reached an encoder. Every override passes its own name and its arguments, in order, to `Add`,
// which formats them and appends the result to `calls`. The vector is the only state; nothing here
// checks a value or drops a repeated command, so its order is the order of the calls.
class RecordingCommandsSender : public ICommandsSender {
  public:
    // Oldest call first. It is public so that the user can read it and also empty it between runs,
    // since nothing in this class clears it.
    std::vector<std::string> calls;

    void NotifySceneChange(int ahead) override { Add("NotifySceneChange", {ahead}); }
    // A command without arguments still gets its brackets, so this one is kept as
    // "NotifyIsLongTerm()".
    void NotifyIsLongTerm() override { Add("NotifyIsLongTerm", {}); }
    void NotifyUseLongTerm() override { Add("NotifyUseLongTerm", {}); }
    void RestartGop() override { Add("RestartGop", {}); }
    void RestartGopRecoveryPoint() override { Add("RestartGopRecoveryPoint", {}); }
    void SetGopLength(int v) override { Add("SetGopLength", {v}); }
    void SetGopNumB(int v) override { Add("SetGopNumB", {v}); }
    void SetFreqIDR(int v) override { Add("SetFreqIDR", {v}); }
    // Two arguments are joined by a comma and a blank: SetFrameRate(25, 1) is kept as
    // "SetFrameRate(25, 1)".
    void SetFrameRate(int a, int b) override { Add("SetFrameRate", {a, b}); }
    void SetBitRate(int v) override { Add("SetBitRate", {v}); }
    void SetMaxBitRate(int a, int b) override { Add("SetMaxBitRate", {a, b}); }
    void SetQP(int v) override { Add("SetQP", {v}); }
    void SetQPOffset(int v) override { Add("SetQPOffset", {v}); }
    void SetQPBounds(int a, int b) override { Add("SetQPBounds", {a, b}); }
    void SetQPBoundsI(int a, int b) override { Add("SetQPBoundsI", {a, b}); }
    void SetQPBoundsP(int a, int b) override { Add("SetQPBoundsP", {a, b}); }
    void SetQPBoundsB(int a, int b) override { Add("SetQPBoundsB", {a, b}); }
    void SetQPIPDelta(int v) override { Add("SetQPIPDelta", {v}); }
    void SetQPPBDelta(int v) override { Add("SetQPPBDelta", {v}); }
    void SetDynamicInput(int v) override { Add("SetDynamicInput", {v}); }
    void SetLoopFilterMode(int v) override { Add("SetLoopFilterMode", {v}); }
    void SetLoopFilterBetaOffset(int v) override { Add("SetLoopFilterBetaOffset", {v}); }
    void SetLoopFilterTcOffset(int v) override { Add("SetLoopFilterTcOffset", {v}); }
    // The bool becomes an int in the argument list, so true is kept as "SetCostMode(1)" and false
    // as "SetCostMode(0)".
    void SetCostMode(bool v) override { Add("SetCostMode", {v}); }
    void SetMaxPictureSize(int v) override { Add("SetMaxPictureSize", {v}); }
    void SetMaxPictureSizeI(int v) override { Add("SetMaxPictureSizeI", {v}); }
    void SetMaxPictureSizeP(int v) override { Add("SetMaxPictureSizeP", {v}); }
    void SetMaxPictureSizeB(int v) override { Add("SetMaxPictureSizeB", {v}); }
    void SetQPChromaOffsets(int a, int b) override { Add("SetQPChromaOffsets", {a, b}); }
    void SetAutoQP(bool v) override { Add("SetAutoQP", {v}); }
    void SetHDRIndex(int v) override { Add("SetHDRIndex", {v}); }

  private:
    void Add(const char* name, std::initializer_list<int> args) {
        std::string text = std::string(name) + "(";
        bool first = true;
        for (int a : args) {
            // The separator goes before each argument but the first, which leaves no trailing
            // comma and adds nothing for an empty list.
            text += (first ? "" : ", ") + std::to_string(a);
            first = false;
        }
        calls.push_back(text + ")");
    }
};
