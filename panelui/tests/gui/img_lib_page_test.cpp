// The image library page against a fake mixer peer: thumbnails from the SD card and a USB disk
// folder (PNG files the test writes), the copy rules, and what picking a cell sends.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "panelui/devices/usb_disk_table.h"
#include "panelui/gui/pages/gui_styles.h"
#include "panelui/gui/pages/lang_table.h"
#include "panelui/gui/pages/page_img_lib.h"
#include "panelui/gui/pages/page_input.h"
#include "panelui/gui/pages/picture_files.h"
#include "panelui/gui/pages/picture_sizes.h"
#include "panelui/gui/port/gui_start.h"
#include "panelui/mixer/overlay.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/tests/support/page_peers_fixture.h"
#include "platform/command_runner.h"
#include "platform/testing/sandbox.h"

namespace {

// Folders relative to the sandbox root. They have no leading slash because png() adds one after
// the root, and they end in one so that file names can be appended directly.
constexpr const char* kSd = "run/media/udisk-mmcblk0p1/sddata/";
constexpr const char* kUsbFore = "run/media/udisk-sda1/pemo-dax/foreground/";

// Drives the page through its real buttons and checks both ends: the widgets it builds in the
// cells and the frames the fake mixer receives. Picture files are numbered from 1 but cells from
// 0, so fore4.png belongs to cell 3.
class ImgLibPage : public PagePeersTest {
  protected:
    // A PNG of w x h in one colour below the root.
    void png(const std::string& rel, int w, int h, uint32_t argb = 0xFF2060A0) {
        // Writing an empty file through the sandbox first creates the folders on the way; the PNG
        // writer then replaces the content at the full path.
        root.write(rel, "");
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
        ASSERT_TRUE(lvgl_testkit::write_png(root.path() + "/" + rel, px.data(), w, h, w));
    }
    // Opens the library from the INPUT screen's panel of `item`, as a touch on Graphic does, and
    // lets the delayed loading run.
    void open_from(lv_obj_t* item, lv_obj_t* graphic) {
        // The order matters: the click on the item decides which list the Graphic button opens.
        // Background and overlay share one Graphic button, so only the item tells them apart.
        show(ui->input_scr);
        lv_event_send(item, LV_EVENT_CLICKED, nullptr);
        lv_event_send(graphic, LV_EVENT_CLICKED, nullptr);
        hx.run(400);
    }
    void open_fore() { open_from(ui->input_foreground_btn, ui->input_foreground_graphic_btn); }
    std::string loading_text() { return lv_label_get_text(ui->img_lib_loading_label); }
    // Takes a cell from 0 to 6. The index is not checked, and the array holds just these seven
    // boxes.
    lv_obj_t* cell_box(int cell) {
        lv_obj_t* boxes[] = {ui->img_lib_foreground_1_cont, ui->img_lib_foreground_2_cont,
                             ui->img_lib_foreground_3_cont, ui->img_lib_foreground_4_cont,
                             ui->img_lib_foreground_5_cont, ui->img_lib_foreground_6_cont,
                             ui->img_lib_foreground_7_cont};
        return boxes[cell];
    }
    // The mixer frames of the logo and background, in order, as "cmd/sub d1".
    std::vector<std::string> overlay_frames() {
        // Other traffic between the pages and the mixer is filtered out, so a test can compare the
        // complete list. Choosing logo 3, for example, appears as "146/0 3".
        std::vector<std::string> out;
        for (const mixer_testing::PeerFrame& f : peer.received())
            if (f.frame.cmd == 146 || f.frame.cmd == 147)
                out.push_back(std::to_string(f.frame.cmd) + "/" + std::to_string(f.frame.d0) + " " +
                              std::to_string(f.frame.d1));
        return out;
    }
};

// LVGL's zoom has 256 for full size. The picture must fit into the cell less 4 pixels each way,
// 316 x 176 here, and the smaller ratio wins. For 1920 x 1080, the width gives 316 * 256 / 1920 =
// 42 and the height 176 * 256 / 1080 = 41, so the result is 41.
TEST(ImgLibZoom, ThumbnailScale) {
    struct Case {
        uint32_t w, h;
        uint16_t zoom;
    } cases[] = {
        {1920, 1080, 41},  // 176 / 1080
        {316, 176, 256},   // fits exactly
        {100, 50, 256},    // smaller pictures are not enlarged
        {632, 100, 128},   // width decides
        {100, 352, 128},   // height decides
    };
    for (const Case& c : cases)
        EXPECT_EQ(img_lib_thumbnail_zoom(c.w, c.h, 320, 180), c.zoom) << c.w << "x" << c.h;
}

TEST_F(ImgLibPage, ThumbnailsOfTheSdCard) {
    png(std::string(kSd) + "fore1.png", 1920, 1080);
    png(std::string(kSd) + "fore4.png", 200, 100);
    png(std::string(kSd) + "fore5.png", 8, 8);  // too small to show
    open_fore();
    EXPECT_EQ(lv_scr_act(), ui->img_lib_scr);
    EXPECT_STREQ(lv_label_get_text(ui->img_lib_title_label), lang_text(11));
    EXPECT_TRUE(obj_is_visible(ui->img_lib_foreground_cont));
    EXPECT_FALSE(obj_is_visible(ui->img_lib_background_cont));
    // The first argument is the list, 1 for foreground and 0 for background; the second is the
    // cell.
    lv_obj_t* first = page_img_lib_picture(1, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lv_obj_get_parent(first), ui->img_lib_foreground_1_cont);
    EXPECT_EQ(lv_img_get_zoom(first), 41);
    EXPECT_NE(page_img_lib_picture(1, 3), nullptr);
    EXPECT_EQ(page_img_lib_picture(1, 4), nullptr);
    // Cell 1 has no file at all, while cell 4 has one that is too small. Both stay without a
    // thumbnail.
    EXPECT_EQ(page_img_lib_picture(1, 1), nullptr);
    EXPECT_FALSE(obj_is_visible(ui->img_lib_loading_cont)) << "hidden once the last is drawn";

    // A second visit keeps the thumbnails and hooks the last one only once.
    open_fore();
    // The same pointer means the widget was kept, not rebuilt. The last thumbnail carries the
    // callback that hides the loading box, and a second one would pile up there with every visit
    // if it were added again.
    EXPECT_EQ(page_img_lib_picture(1, 0), first);
    EXPECT_EQ(lvgl_testkit::event_callbacks(page_img_lib_picture(1, 3)).size(), 1u);
    EXPECT_FALSE(obj_is_visible(ui->img_lib_loading_cont));
}

TEST_F(ImgLibPage, NoPictureShowsFileNotFound) {
    open_fore();
    // With no thumbnail to draw, nothing hides the loading box, and its label carries the message
    // instead.
    EXPECT_EQ(loading_text(), lang_text(16));
    EXPECT_EQ(loading_text(), "File not found!");
    EXPECT_TRUE(obj_is_visible(ui->img_lib_loading_cont));
}

TEST_F(ImgLibPage, UsbDiskPicturesAreCopiedWhenMissingOrDifferent) {
    disk_in();
    png(std::string(kSd) + "fore3.png", 1920, 1080);
    // The two fore3.png differ in size and colour, so the card's copy counts as out of date.
    // fore7.png exists on the disk alone, which covers the other reason to copy.
    png(std::string(kUsbFore) + "fore3.png", 640, 360, 0xFFFF0000);
    png(std::string(kUsbFore) + "fore7.png", 320, 180);
    open_fore();
    const std::string sd3 = root.path() + "/" + kSd + "fore3.png";
    const std::string usb3 = root.path() + "/" + kUsbFore + "fore3.png";
    EXPECT_TRUE(compareFiles(sd3, usb3)) << "the changed picture was copied";
    EXPECT_TRUE(root.exists(std::string(kSd) + "fore7.png")) << "the missing one too";
    lv_obj_t* third = page_img_lib_picture(1, 2);
    ASSERT_NE(third, nullptr);
    // For 640 x 360 the height decides: 176 * 256 / 360 = 125, against 126 for the width. The old
    // 1920 x 1080 picture would have given 41, so 125 proves the thumbnail was made again after
    // the copy.
    EXPECT_EQ(lv_img_get_zoom(third), 125) << "rebuilt from the 640 x 360 picture";
    ASSERT_NE(page_img_lib_picture(1, 6), nullptr);

    // The inode is noted before the second visit. A copy that goes through a temporary file and a
    // rename would leave a different one, even with identical content.
    struct stat before {};
    ASSERT_EQ(stat(sd3.c_str(), &before), 0);
    // The page reports on stdout whether it copied a file, so the output is captured around the
    // visit to see which way it went.
    testing::internal::CaptureStdout();
    open_fore();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("udisk img file same as local file"), std::string::npos);
    EXPECT_EQ(out.find("copy valid img file"), std::string::npos) << "identical: not copied";
    EXPECT_EQ(page_img_lib_picture(1, 2), third) << "the thumbnail is kept";
    struct stat after {};
    ASSERT_EQ(stat(sd3.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // No temporary files are left beside the pictures.
    for (int i = 1; i <= 10; ++i)
        EXPECT_FALSE(root.exists(std::string(kSd) + "fore" + std::to_string(i) + ".png.tmp"));
}

// Pictures the mixer cannot take, on the card and on a USB disk: their frames say why they are
// empty, a tap on one changes nothing (no frame reaches the mixer, the logo stays as it was), and
// a link or a FIFO on the disk is logged as what it is.
TEST_F(ImgLibPage, PicturesTheMixerCannotTakeSayWhyAndAreRefused) {
    // The output size is the limit for a picture, and the refusal text quotes it, so it is fixed
    // here rather than left to the defaults.
    settings_get()->outputs[0].width = 1920;
    settings_get()->outputs[0].height = 1080;
    disk_in();
    const std::string sd = root.path() + "/" + kSd;
    const std::string usb = root.path() + "/" + kUsbFore;
    png(std::string(kSd) + "fore1.png", 320, 180);
    png(std::string(kUsbFore) + "fore10.png", 32, 32);  // the disk's folder exists
    ASSERT_TRUE(lvgl_testkit::write_png_layout(sd + "fore2.png", 8000, 8000,
                                               lvgl_testkit::PngLayout::Grey1));
    png(std::string(kSd) + "fore3.png", 320, 180);
    // 200 bytes keep the PNG signature and header, which take 33, but not all of the pixel data.
    // The file still states a good size and fails only when it is decoded.
    ASSERT_EQ(truncate((sd + "fore3.png").c_str(), 200), 0);
    // The link's target exists and can be read, so following it would succeed. It has to be
    // refused for being a link, before its content is looked at.
    ASSERT_EQ(symlink("/etc/passwd", (sd + "fore4.png").c_str()), 0);
    root.write(std::string(kSd) + "fore5.png", "not a picture");
    ASSERT_EQ(symlink("/etc/passwd", (usb + "fore6.png").c_str()), 0);
    // Opening a FIFO for reading waits until somebody writes to it. The kind of file must be known
    // before it is opened, or the page would hang here.
    ASSERT_EQ(mkfifo((usb + "fore7.png").c_str(), 0600), 0);
    // Logo 1 is on before any bad cell is tapped, which gives the loop below a state that must
    // stay unchanged.
    logo_select(1);
    logo_enable_set(1);
    ASSERT_EQ(logo_enable_get(), 1);

    testing::internal::CaptureStderr();
    open_fore();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("img file refused = " + usb + "fore6.png: a link, not a picture file"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("img file refused = " + usb + "fore7.png: a FIFO, not a picture file"),
              std::string::npos)
        << err;
    // Cells 1 to 4 have a bad file on the card. Cells 5 and 6 have nothing there because the copy
    // was refused, so their notes name the file on the USB disk instead.
    const struct {
        int cell;
        const char* says;
    } empty[] = {
        {1, "logo picture 2 is 8000 x 8000, bigger than the output's 1920 x 1080 (fore2.png)"},
        {2, "logo picture 3 cannot be decoded (damaged or cut short"},
        {3, "logo picture 4 is a link, not a picture file (fore4.png)"},
        {4, "logo picture 5 is not a PNG picture (fore5.png)"},
        {5, "the USB disk's fore6.png is a link, not a picture file"},
        {6, "the USB disk's fore7.png is a FIFO, not a picture file"},
    };
    ASSERT_NE(page_img_lib_picture(1, 0), nullptr);
    EXPECT_EQ(page_img_lib_note(1, 0), nullptr);
    EXPECT_EQ(page_img_lib_note(1, 7), nullptr) << "nothing there: an empty frame";
    for (const auto& e : empty) {
        // Traces the picture number, so a failure in cell 1 is reported as 2, in line with
        // fore2.png.
        SCOPED_TRACE(e.cell + 1);
        EXPECT_EQ(page_img_lib_picture(1, e.cell), nullptr);
        lv_obj_t* note = page_img_lib_note(1, e.cell);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(lv_obj_get_parent(note), cell_box(e.cell));
        // Only part of the text is looked for, since a note may say more, as the one for the
        // damaged picture does.
        EXPECT_NE(std::string(lv_label_get_text(note)).find(e.says), std::string::npos)
            << lv_label_get_text(note);
        // Cleared for each tap, so a frame counted below can come only from this cell.
        peer.clear_received();
        lv_obj_t* items[] = {ui->img_lib_item_1_btn, ui->img_lib_item_2_btn, ui->img_lib_item_3_btn,
                             ui->img_lib_item_4_btn, ui->img_lib_item_5_btn, ui->img_lib_item_6_btn,
                             ui->img_lib_item_7_btn};
        lv_event_send(items[e.cell], LV_EVENT_CLICKED, nullptr);
        EXPECT_TRUE(overlay_frames().empty()) << "nothing reaches the mixer";
        EXPECT_EQ(logo_index_get(), 1);
        EXPECT_EQ(logo_enable_get(), 1);
    }
    // The background alike.
    ASSERT_TRUE(lvgl_testkit::write_png_layout(sd + "back2.png", 8000, 8000,
                                               lvgl_testkit::PngLayout::Grey1));
    const int bg_before = bg_index_get();
    peer.clear_received();
    // Called directly with cell 1, which is back2.png. The index must still be the old one and the
    // mixer must have heard nothing.
    page_img_lib_set_bg_img(1);
    EXPECT_TRUE(overlay_frames().empty());
    EXPECT_EQ(bg_index_get(), bg_before);
}

TEST_F(ImgLibPage, PickingCell3WhileFore5IsOn) {
    png(std::string(kSd) + "fore3.png", 400, 200);
    png(std::string(kSd) + "fore5.png", 1920, 1080);
    // Another logo is on beforehand, so the pick has to switch it off, choose the new one and
    // switch that on. Starting with the logo off would not show this order.
    logo_select(5);
    logo_enable_set(1);
    ASSERT_EQ(logo_enable_get(), 1);
    open_fore();
    // Drops the frames sent by the selection above and by opening the page, so that only those of
    // the pick remain.
    peer.clear_received();
    lv_event_send(ui->img_lib_item_3_btn, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(overlay_frames(), (std::vector<std::string>{"146/6 0", "146/0 3", "146/6 1"}))
        << "logo off, select 3, on";
    EXPECT_EQ(logo_index_get(), 3);
    // The logo's size must follow the new picture, 400 x 200, and not stay at the 1920 x 1080 of
    // fore5.png.
    EXPECT_EQ(logo_width_get(), 400);
    EXPECT_EQ(logo_height_get(), 200);
}

TEST_F(ImgLibPage, BackgroundAndOverlayLists) {
    png(std::string(kSd) + "back2.png", 1920, 1080);
    open_from(ui->input_background_btn, ui->input_background_graphic_btn);
    EXPECT_TRUE(obj_is_visible(ui->img_lib_background_cont));
    EXPECT_STREQ(lv_label_get_text(ui->img_lib_title_label), lang_text(10));
    EXPECT_NE(page_img_lib_picture(0, 1), nullptr);
    peer.clear_received();
    // The cell buttons are shared by the lists. What a click does depends on the list that was
    // opened: here it chooses background 2 and switches it on.
    lv_event_send(ui->img_lib_item_2_btn, LV_EVENT_CLICKED, nullptr);
    EXPECT_EQ(bg_index_get(), 2);
    EXPECT_EQ(bg_enable_get(), 1);

    open_from(ui->input_overlay_btn, ui->input_background_graphic_btn);
    EXPECT_TRUE(obj_is_visible(ui->img_lib_background_cont)) << "the overlay shows backgrounds";
    peer.clear_received();
    lv_event_send(ui->img_lib_item_2_btn, LV_EVENT_CLICKED, nullptr);
    EXPECT_TRUE(overlay_frames().empty()) << "picking a cell does nothing";
}

TEST_F(ImgLibPage, RockerMovesTheLogoOnlyFromTheForegroundList) {
    open_fore();
    EXPECT_TRUE(page_img_lib_fore_is_active());
    // Opening another list has to end the foreground state; otherwise the rocker would go on
    // moving the logo from the background list.
    open_from(ui->input_background_btn, ui->input_background_graphic_btn);
    EXPECT_FALSE(page_img_lib_fore_is_active());
}

TEST_F(ImgLibPage, FitToAreaContainersRecordTheirSizes) {
    // The size tables are shared by the whole program, and the zeros expected at the end hold only
    // if they start empty.
    picture_sizes_reset();
    png(std::string(kSd) + "fore1.png", 1920, 1080);
    png(std::string(kSd) + "fore2.png", 100, 50);
    png(std::string(kSd) + "fore3.png", 8, 8);
    // LVGL reads the letter before the colon as the drive that picks its file system driver.
    // img_lib_sd_path takes the list and the picture number counted from 1.
    const std::string big = "C:" + img_lib_sd_path(1, 1);
    const std::string small = "C:" + img_lib_sd_path(1, 2);
    struct Case {
        const char* name;
        std::string src;
        PictureFitRecord record;
        int index;
        bool made;
        lv_coord_t w, h;
        uint16_t zoom;
    } cases[] = {
        {"large into the area, logo table", big, PictureFitRecord::Logo, 3, true, 320, 180, 42},
        {"small is not enlarged, background table", small, PictureFitRecord::Background, 11, true,
         100, 50, 256},
        {"no table", big, PictureFitRecord::None, 0, true, 320, 180, 42},
        {"index past the table: made, not recorded", small, PictureFitRecord::Logo, 12, true, 100,
         50, 256},
        {"too small to use", "C:" + img_lib_sd_path(1, 3), PictureFitRecord::Logo, 5, false, 0, 0,
         0},
        {"missing", "C:" + img_lib_sd_path(1, 9), PictureFitRecord::Logo, 6, false, 0, 0, 0},
    };
    // Unlike the thumbnails, the container fits its picture to the full area with no margin. 1920
    // x 1080 into 320 x 180 gives 180 * 256 / 1080 = 42, where the thumbnail of the same picture
    // has 41.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_obj_t* box =
            picture_fit_container_create(lv_scr_act(), c.src, 320, 180, c.record, c.index);
        // A picture that is too small or missing gives null, and the rest of the checks are
        // skipped for it.
        ASSERT_EQ(box != nullptr, c.made);
        if (!box) continue;
        lv_obj_update_layout(box);
        EXPECT_EQ(lv_obj_get_width(box), c.w);
        EXPECT_EQ(lv_obj_get_height(box), c.h);
        ASSERT_EQ(lv_obj_get_child_cnt(box), 1u);
        EXPECT_EQ(lv_img_get_zoom(lv_obj_get_child(box, 0)), c.zoom);
        lv_obj_del(box);  // frees the path the picture pointed to
    }
    // The tables keep the size of the file, 1920 x 1080, not the 320 x 180 it is shown at.
    EXPECT_EQ(picture_size_width(PictureTable::Logo, 3), 1920);
    EXPECT_EQ(picture_size_height(PictureTable::Logo, 3), 1080);
    EXPECT_EQ(picture_size_width(PictureTable::Background, 11), 100);
    EXPECT_EQ(picture_size_width(PictureTable::Logo, 0), 0)
        << "the no-table builder records nothing";
    // Index 5 belongs to the picture that was too small, and 12 lies past the table although its
    // container was made. Both read as 0.
    EXPECT_EQ(picture_size_width(PictureTable::Logo, 5), 0);
    EXPECT_EQ(picture_size_width(PictureTable::Logo, 12), 0);
}

// The comparison runs "cmp -s" on two regular files of the same size only.
TEST(CompareFiles, CmpDecidesBetweenRegularFilesOfOneSize) {
    testing_support::SandboxRoot root;
    // a, b and c are all 10 bytes long, so only cmp can tell c from a. d has 12 bytes and is
    // settled by the size alone.
    root.write("/a.png", "same bytes");
    root.write("/b.png", "same bytes");
    root.write("/c.png", "SAME BYTES");
    root.write("/d.png", "longer bytes");
    const std::string dir = root.path();
    // A FIFO reports size 0, so two of them would pass the test for equal size. cmp would then
    // wait on them for a writer, which is why the kind of file has to be tested too.
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo2.png").c_str(), 0600), 0);
    const struct {
        const char* first;
        const char* second;
        bool same;
        bool compared;
        const char* line;
    } cases[] = {
        {"/a.png", "/b.png", true, true, "---compareFiles--res = 1\r\n"},
        {"/a.png", "/c.png", false, true, "---compareFiles--res = 0\r\n"},
        {"/a.png", "/d.png", false, false, "---compareFiles--res = 0\r\n"},
        {"/a.png", "/missing.png", false, false, "file2:"},
        // Both of size 0, never handed to cmp.
        {"/fifo.png", "/fifo2.png", false, false, "---compareFiles--res = 0\r\n"},
    };
    for (const auto& c : cases) {
        // The recorded commands add up across calls, so they are cleared to compare each case with
        // its own.
        host::clear_recorded();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool same = compareFiles(dir + c.first, dir + c.second);
        const std::string out = testing::internal::GetCapturedStdout();
        // Ends the capture of stderr and drops the text; only what is printed on stdout is
        // checked.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(same, c.same) << c.first << " " << c.second;
        const std::vector<std::string> expected =
            c.compared ? std::vector<std::string>{"cmp -s " + dir + c.first + " " + dir + c.second}
                       : std::vector<std::string>{};
        EXPECT_EQ(host::recorded_commands(), expected) << c.first << " " << c.second;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

TEST(PictureSizes, TablesByIndexRefuseAnIndexOutside) {
    picture_sizes_reset();
    const struct {
        PictureTable table;
        int index;
        bool stored;
    } cases[] = {{PictureTable::Logo, 0, true},
                 {PictureTable::Background, 11, true},
                 {PictureTable::Still, 4, true},
                 {PictureTable::Still, 12, false},
                 {PictureTable::Background, -1, false}};
    // The tables take indexes 0 to 11. For one outside, the store returns false and prints
    // nothing, and the getters answer 0 instead of reading beyond the table.
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(picture_size_store(c.table, c.index, 640, 360), c.stored) << c.index;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.empty(), !c.stored) << printed;
        EXPECT_EQ(picture_size_width(c.table, c.index), c.stored ? 640 : 0);
        EXPECT_EQ(picture_size_height(c.table, c.index), c.stored ? 360 : 0);
    }
    // Index 4 was stored in the Still table only, so a value here would mean that the tables
    // overlap.
    EXPECT_EQ(picture_size_width(PictureTable::Logo, 4), 0) << "each table apart";
    picture_sizes_reset();
}

TEST(PictureSizes, EachTablePrintsItsOwnLines) {
    const struct {
        PictureTable table;
        const char* lines;
    } cases[] = {
        {PictureTable::Logo, "g_page_logo_png_width[3]=200\ng_page_logo_png_height[3]=90\n"},
        {PictureTable::Background, "g_page_bg_png_width[3]=200\ng_page_bg_png_height[3]=90\n"},
        {PictureTable::Still, "g_page_still_png_width[3]=200\ng_page_still_png_height[3]=90\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        // Stores the same index and size each time, so the name in the printed lines is all that
        // differs. The width comes before the height.
        picture_size_store(c.table, 3, 200, 90);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines);
    }
    picture_sizes_reset();
}

TEST_F(ImgLibPage, BackgroundPickWithoutTheKindTestAndTitle) {
    png(std::string(kSd) + "back2.png", 1920, 1080);
    open_from(ui->input_overlay_btn, ui->input_background_graphic_btn);
    peer.clear_received();
    // The call skips the test of the list kind that a click on a cell goes through. With the
    // overlay list open, a click sends nothing, but this still chooses background 2 and switches
    // it on.
    page_img_lib_set_bg_img(1);
    EXPECT_EQ(bg_index_get(), 2) << "taken although the library shows the overlay's list";
    EXPECT_EQ(bg_enable_get(), 1);
    // Kind 1 comes first, so the title really has to change back when 0 follows. Every kind used
    // here other than 1 gets the background title.
    for (int kind : {1, 0, 2}) {
        page_img_lib_title_set(kind);
        EXPECT_STREQ(lv_label_get_text(ui->img_lib_title_label), lang_text(kind == 1 ? 11 : 10));
    }
}

}  // namespace

namespace {

// The late step's variant asks the mixer again for the three selected pictures, and only that.
TEST_F(ImgLibPage, PictureQueriesAskAgainForTheThreeSelections) {
    // Opening the connection may already have asked for these, so the counts are taken first and
    // the test looks for exactly one more of each.
    const size_t logo = peer.received(146, 1).size(), bg = peer.received(147, 1).size(),
                 still = peer.received(146, 33).size();
    gui_picture_queries_send();
    // The peer receives the frames in its own time, so the counts are polled for up to 5 seconds
    // instead of being read once.
    EXPECT_TRUE(testing_support::wait_until(
        [&] {
            return peer.received(146, 1).size() == logo + 1 &&
                   peer.received(147, 1).size() == bg + 1 &&
                   peer.received(146, 33).size() == still + 1;
        },
        std::chrono::seconds(5)));
}

}  // namespace
