// The display manager's own picture output: a picture in another FourCC than the output's is
// converted in software and keeps copies of its meta-data records; every way the conversion or the
// copy can fail ends with its error text and leaves the source picture as it was.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "mediacore/decoder/decoder_command_line.h"
#include "mediacore/decoder/display_manager.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/app_support.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_rtos.h"

namespace {

constexpr TFourCC kNv12 = FOURCC('N', 'V', '1', '2');
constexpr TFourCC kI420 = FOURCC('I', '4', '2', '0');

// What the output sinks were given.
struct Seen {
    int pictures = 0;
    TFourCC fourcc = 0;
    uint8_t y = 0, u = 0, v = 0;  // the first sample of each plane
    bool picture_meta = false;
};

class SeenSink : public IFrameSink {
  public:
    explicit SeenSink(Seen* seen) : seen_(seen) {}
    void ProcessFrame(AL_TBuffer* b) override {
        ++seen_->pictures;
        seen_->fourcc = AL_PixMapBuffer_GetFourCC(b);
        seen_->y = *AL_PixMapBuffer_GetPlaneAddress(b, AL_PLANE_Y);
        if (seen_->fourcc == kI420) {
            seen_->u = *AL_PixMapBuffer_GetPlaneAddress(b, AL_PLANE_U);
            seen_->v = *AL_PixMapBuffer_GetPlaneAddress(b, AL_PLANE_V);
        }
        seen_->picture_meta = AL_Buffer_GetMetaData(b, AL_META_TYPE_PICTURE) != nullptr;
    }

  private:
    Seen* seen_;
};

// Records of a kind the test makes: no clone operation, a clone that fails, or a clone of another
// type (the pixel map, which the converted picture already has).
struct OddMeta {
    AL_TMetaData tMeta;
};
bool destroy_odd(AL_TMetaData* m) {
    delete reinterpret_cast<OddMeta*>(m);
    return true;
}
AL_TMetaData* clone_fails(AL_TMetaData*) {
    return nullptr;
}
AL_TMetaData* clone_as_pixmap(AL_TMetaData*) {
    auto* copy = new OddMeta{{AL_META_TYPE_PIXMAP, clone_fails, destroy_odd}};
    return &copy->tMeta;
}
AL_TMetaData* odd(AL_FCN_MetaClone clone) {
    auto* m = new OddMeta{{AL_META_TYPE_HDR, clone, destroy_odd}};
    return &m->tMeta;
}

struct BufferDestroy {
    void operator()(AL_TBuffer* b) const { AL_Buffer_Destroy(b); }
};
using Picture = std::unique_ptr<AL_TBuffer, BufferDestroy>;

// An NV12 picture of 64x32: luma 0x10, chroma pairs 0x40 (U) and 0xC0 (V).
Picture nv12_picture() {
    Picture p(AllocateDefaultYuvIOBuffer({64, 32}, kNv12));
    uint8_t* y = AL_PixMapBuffer_GetPlaneAddress(p.get(), AL_PLANE_Y);
    uint8_t* uv = AL_PixMapBuffer_GetPlaneAddress(p.get(), AL_PLANE_UV);
    const int y_pitch = AL_PixMapBuffer_GetPlanePitch(p.get(), AL_PLANE_Y);
    const int uv_pitch = AL_PixMapBuffer_GetPlanePitch(p.get(), AL_PLANE_UV);
    std::fill(y, y + y_pitch * 32, 0x10);
    for (int i = 0; i < uv_pitch * 16; i += 2) {
        uv[i] = 0x40;
        uv[i + 1] = 0xC0;
    }
    return p;
}

class DisplayProcessFrame : public ::testing::Test {
  protected:
    // A display manager without files whose output FourCC is `output`.
    void configure(TFourCC output) {
        const char* argv[] = {"", "-avc", "-in", "x", "--noyuv"};
        DecoderChannelConfig config = ParseCommandLine(5, argv);
        config.outputFourCC = output;
        display = std::make_unique<DECODER::DisplayManager>();
        display->Configure(config);
        display->outputSinks.sinks.push_back(std::make_unique<SeenSink>(&seen));
        info.tDim = {64, 32};
    }
    // The error text of one ProcessFrame, "" when it went through.
    std::string failure(AL_TBuffer* picture) {
        try {
            display->ProcessFrame(picture, &info);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    testing_support::SandboxRoot root;
    std::unique_ptr<DECODER::DisplayManager> display;
    AL_TInfoDecode info{};
    Seen seen;
};

TEST_F(DisplayProcessFrame, AnotherFourCCIsConvertedWithItsMetaData) {
    configure(kI420);
    Picture picture = nv12_picture();
    ASSERT_TRUE(AL_Buffer_AddMetaData(picture.get(), &AL_PictureMetaData_Create()->tMeta));
    testing::internal::CaptureStdout();
    EXPECT_EQ(failure(picture.get()), "");
    EXPECT_EQ(failure(picture.get()), "");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(seen.pictures, 2);
    EXPECT_EQ(seen.fourcc, kI420);
    EXPECT_EQ(seen.y, 0x10);
    EXPECT_EQ(seen.u, 0x40);
    EXPECT_EQ(seen.v, 0xC0);
    EXPECT_TRUE(seen.picture_meta);
    // The source keeps its own format and record.
    EXPECT_EQ(AL_PixMapBuffer_GetFourCC(picture.get()), kNv12);
    EXPECT_NE(AL_Buffer_GetMetaData(picture.get(), AL_META_TYPE_PICTURE), nullptr);
    // Both lines come with every picture: the first picture's only, within a period.
    EXPECT_NE(printed.find("Display resolution: 64x32\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Software conversion done from NV12 to I420\n"), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("Display resolution: ", printed.find("Display resolution: ") + 1),
              std::string::npos)
        << printed;
}

TEST_F(DisplayProcessFrame, TheOutputsOwnFourCCGoesThroughUnconverted) {
    configure(kNv12);
    Picture picture = nv12_picture();
    // Not copied, so not looked at: a record that could not be cloned does no harm.
    ASSERT_TRUE(AL_Buffer_AddMetaData(picture.get(), odd(nullptr)));
    EXPECT_EQ(failure(picture.get()), "");
    EXPECT_EQ(seen.pictures, 1);
    EXPECT_EQ(seen.fourcc, kNv12);
}

TEST_F(DisplayProcessFrame, EachFailureHasItsText) {
    struct Case {
        const char* name;
        TFourCC output;
        AL_FCN_MetaClone clone;  // of an extra record; none when null and `extra` is false
        bool extra;
        const char* text;
    } cases[] = {
        {"a format the kit cannot lay out", FOURCC('Z', 'Z', 'Z', 'Z'), nullptr, false,
         "Couldn't allocate YuvBuffer"},
        {"no conversion into the format", FOURCC('Y', '8', '0', '0'), nullptr, false,
         "Couldn't convert buffer"},
        {"a record without a clone", kI420, nullptr, true, "Metadata type is not supported"},
        {"a clone that fails", kI420, clone_fails, true, "Clone of MetaData was not created!"},
        {"a clone the picture refuses", kI420, clone_as_pixmap, true,
         "Cloned pMetaD did not get added!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.output);
        Picture picture = nv12_picture();
        if (c.extra) {
            ASSERT_TRUE(AL_Buffer_AddMetaData(picture.get(), odd(c.clone)));
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(failure(picture.get()), c.text);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(seen.pictures, 0);
        EXPECT_EQ(AL_PixMapBuffer_GetFourCC(picture.get()), kNv12);
        EXPECT_EQ(AL_Buffer_GetMetaDataCount(picture.get()), c.extra ? 2 : 1);
    }
}

}  // namespace
