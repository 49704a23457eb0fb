// The interface's text table: 184 texts (ids 0-183), each in English and Simplified Chinese.
#include "panelui/gui/pages/lang_table.h"

#include <cstdio>

#include "panelui/runtime/lang.h"

namespace {

// A row's position is its id, and the numbers at the end of the rows are just for reading.
// Inserting or removing a row in the middle renumbers all later texts, so new ones belong at the
// end, with kLangTextCount raised. Too many rows do not compile; too few leave null pointers at
// the end, which lang_glyphs would follow. Rows with the same English text can differ in Chinese:
// "Speed" is 速度 in row 97 but 风速 in row 120, so they must not be merged.
const char* const kTexts[kLangTextCount][2] = {
    {" ", " "},                                                                   // 0
    {"INPUT", "输入"},                                                            // 1
    {"OUTPUT", "输出"},                                                           // 2
    {"AUDIO", "音频"},                                                            // 3
    {"VIEW", "场景"},                                                             // 4
    {"EFFECT", "特效"},                                                           // 5
    {"PIP", "画中画"},                                                            // 6
    {"KEY", "抠图"},                                                              // 7
    {"SETTINGS", "设置"},                                                         // 8
    {"Enable", "启用"},                                                           // 9
    {"BACKGROUND", "背景"},                                                       // 10
    {"FOREGROUND", "前景"},                                                       // 11
    {"BACK\nGROUND", "背景"},                                                     // 12
    {"FORE\nGROUND", "前景"},                                                     // 13
    {"Graphic", "图片"},                                                          // 14
    {"Files is loading...", "文件加载中..."},                                     // 15
    {"File not found!", "未找到文件!"},                                           // 16
    {"Media", "媒体"},                                                            // 17
    {"NDI Decoder", "NDI解码"},                                                   // 18
    {"Page", "页"},                                                               // 19
    {"Search NDI sources", "搜索NDI源"},                                          // 20
    {"Port is already in use", "端口已被占用"},                                   // 21
    {"Format", "分辨率"},                                                         // 22
    {"Stream", "推流"},                                                           // 23
    {"Record", "录制"},                                                           // 24
    {"Bitrate", "码率"},                                                          // 25
    {"(2Mbps)Low", "(2Mbps)低"},                                                  // 26
    {"(4Mbps)Medium Low", "(4Mbps)中低"},                                         // 27
    {"(6Mbps)Medium", "(6Mbps)中"},                                               // 28
    {"(8Mbps)Medium High", "(8Mbps)中高"},                                        // 29
    {"(16Mbps)High", "(16Mbps)高"},                                               // 30
    {"(32Mbps)Ultra", "(32Mbps)超高"},                                            // 31
    {"Configuration", "配置"},                                                    // 32
    {"Disk Info", "磁盘信息"},                                                    // 33
    {"Disk Format", "磁盘格式化"},                                                // 34
    {"Confirm to format the USB disk?", "确认格式化U盘?"},                        // 35
    {"Stop record!\nStart formating...", "停止录制!\n开始格式化..."},             // 36
    {"Format finished!\nPlease remove usb disk!", "格式化完成!\n请拔出U盘!"},     // 37
    {"Stop", "停止"},                                                             // 38
    {"Please wait!Saving...", "请稍候!正在保存..."},                              // 39
    {"No Disk", "无磁盘"},                                                        // 40
    {"Remaining time", "剩余时间"},                                               // 41
    {"Used", "已用"},                                                             // 42
    {"Free", "可用"},                                                             // 43
    {"Mode", "方式"},                                                             // 44
    {"NDI Encoder", "NDI编码"},                                                   // 45
    {"ZEL Cloud", "ZEL云"},                                                       // 46
    {"Save to VIEW", "保存到场景"},                                               // 47
    {"Load", "加载"},                                                             // 48
    {"Save", "保存"},                                                             // 49
    {"Cancel", "取消"},                                                           // 50
    {"Confirm", "确认"},                                                          // 51
    {"Hours", "小时"},                                                            // 52
    {"Mins", "分钟"},                                                             // 53
    {"Secs", "秒"},                                                               // 54
    {"Hour", "时"},                                                               // 55
    {"Min", "分"},                                                                // 56
    {"Sec", "秒"},                                                                // 57
    {"LINE IN", "线路输入"},                                                      // 58
    {"MIX", "混音"},                                                              // 59
    {"AFV", "跟随"},                                                              // 60
    {"OFF", "关闭"},                                                              // 61
    {"PROGRAM", "主输出"},                                                        // 62
    {"MULTI-VIEW", "多画面"},                                                     // 63
    {"Gain", "增益"},                                                             // 64
    {"Advanced", "高级"},                                                         // 65
    {"Level", "电平"},                                                            // 66
    {"Condenser", "电容麦"},                                                      // 67
    {"Dynamic", "动圈麦"},                                                        // 68
    {"Instrument", "吉他"},                                                       // 69
    {"Equalizer", "均衡器"},                                                      // 70
    {"Reverb", "混响"},                                                           // 71
    {"Echo", "回声"},                                                             // 72
    {"Voice Fusion", "变声"},                                                     // 73
    {"Noise Reduction", "降噪"},                                                  // 74
    {"Pitch", "音调"},                                                            // 75
    {"Formant", "共振峰"},                                                        // 76
    {"Dry", "干声比例"},                                                          // 77
    {"Wet", "湿声比例"},                                                          // 78
    {"Width", "宽度"},                                                            // 79
    {"Damping", "阻尼"},                                                          // 80
    {"Room", "房间"},                                                             // 81
    {"Cutoff Frequency", "截止频率"},                                             // 82
    {"Attenuation", "衰减"},                                                      // 83
    {"Delay", "延时"},                                                            // 84
    {"Max Delay", "最大延时"},                                                    // 85
    {"Dry", "原声比例"},                                                          // 86
    {"Wet", "处理声比例"},                                                        // 87
    {"High Bell", "高频"},                                                        // 88
    {"Mid Bell", "中频"},                                                         // 89
    {"Low Bell", "低频"},                                                         // 90
    {"High Gain", "高频增益"},                                                    // 91
    {"Mid Gain", "中频增益"},                                                     // 92
    {"Low Gain", "低频增益"},                                                     // 93
    {"Zoom", "变焦"},                                                             // 94
    {"Focus", "聚焦"},                                                            // 95
    {"Location", "位置"},                                                         // 96
    {"Speed", "速度"},                                                            // 97
    {"Positioning:", "数值"},                                                     // 98
    {"Port", "端口"},                                                             // 99
    {"Adjust", "画面"},                                                           // 100
    {"Layout Preset", "布局预设"},                                                // 101
    {"SCALE", "缩放"},                                                            // 102
    {"CROP", "裁剪"},                                                             // 103
    {"Size", "大小"},                                                             // 104
    {"Position", "位置"},                                                         // 105
    {"Language/语言", "Language/语言"},                                           // 106
    {"Device Version", "设备版本"},                                               // 107
    {"IP Setting", "IP设置"},                                                     // 108
    {"Time Setting", "时间设置"},                                                 // 109
    {"Fan Speed", "风扇速度"},                                                    // 110
    {"T-BAR Correction", "T-BAR校准"},                                            // 111
    {"Button Test", "按键测试"},                                                  // 112
    {"Update", "升级"},                                                           // 113
    {"Reset", "复位"},                                                            // 114
    {"SN", "序列号"},                                                             // 115
    {"GW", "网关"},                                                               // 116
    {"Mask", "掩码"},                                                             // 117
    {"Time Zone", "时区"},                                                        // 118
    {"Auto", "自动"},                                                             // 119
    {"Speed", "风速"},                                                            // 120
    {"Step 1 : Push T-Bar to Bottom", "第1步 : 将T-Bar推到底部"},                 // 121
    {"Step 2 : Turn On", "第2步 : 打开"},                                         // 122
    {"Step 3 : Push T-Bar to Top", "第3步 : 将T-Bar推到顶部"},                    // 123
    {"Step 4 : Turn On", "第4步 : 打开"},                                         // 124
    {"correction right!", "校准成功!"},                                           // 125
    {"correction failed!", "校准失败!"},                                          // 126
    {"Key pressed", "按键已按下"},                                                // 127
    {"Are you sure to reset?", "确定要复位吗?"},                                  // 128
    {"Resetting...\nDo not touch the devic!", "正在复位...\n请勿触碰设备!"},      // 129
    {"Reset completed!\nPlease restart the device.", "复位完成!\n请重启设备。"},  // 130
    {"Yes", "是"},                                                                // 131
    {"No", "否"},                                                                 // 132
    {"Update file:", "升级文件:"},                                                // 133
    {"Version get error!", "版本错误!"},                                          // 134
    {"Already latest version!", "已是最新版本!"},                                 // 135
    {"New version available", "有可用新版本"},                                    // 136
    {"Connectting to server...", "连接服务器..."},                                // 137
    {"Getting new version...", "获取新版本..."},                                  // 138
    {"Network is not available!", "无可用网络!"},                                 // 139
    {"Server is unreachable!", "无法连接到服务器!"},                              // 140
    {"Check new firmware...", "检查新固件..."},                                   // 141
    {"New Firmware Downloading…", "新固件下载中..."},                             // 142
    {"New firmware updated!\nPlease restart the power button.",
     "新固件已更新!\n请重启设备生效"},                                     // 143
    {"USB DISK not found!", "未找到USB磁盘!"},                             // 144
    {"Create update directory Failed!", "创建升级目录失败!"},              // 145
    {"No valid update file found!", "未找到升级文件!"},                    // 146
    {"Update error! Check logs", "升级出错了!请查看日志"},                 // 147
    {"Update successful!Restart the device", "升级成功!重启设备"},         // 148
    {"Update error! Size mismatch", "升级出错了!固件大小不匹配"},          // 149
    {"Updating... Please wait a few minutes", "正在升级...请等待几分钟"},  // 150
    {"Start recording...", "开始录制..."},                                 // 151
    {"PGM", "主输出"},                                                     // 152
    {"Custom Format", "自定义格式"},                                       // 153
    {"Custom", "自定义"},                                                  // 154
    {"EDID", "EDID"},                                                      // 155
    {"Width", "宽度"},                                                     // 156
    {"Height", "高度"},                                                    // 157
    {"Frequency", "频率"},                                                 // 158
    {"Number out of range", "数值超出范围"},                               // 159
    {"Pixel clock out of range", "像素时钟超出范围"},                      // 160
    {"Set OK!", "设置成功!"},                                              // 161
    {"Color Bar", "彩条"},                                                 // 162
    {"Test\nPattern", "测试\n画面"},                                       // 163
    {"Test Pattern", "测试画面"},                                          // 164
    {"Rocker to set position", "摇杆设置位置"},                            // 165
    {"Keypad Locked!", "键盘已锁定!"},                                     // 166
    {"Keypad Unlocked!", "键盘已解锁!"},                                   // 167
    {"Long press the MENU key to unlock", "长按MENU键解锁"},               // 168
    {"Recording active! Stop first.", "正在录制!请先停止。"},              // 169
    {"Verification Code", "验证码"},                                       // 170
    {"Device Bound", "设备已绑定"},                                        // 171
    {"ZEL cloud account", "ZEL云账号"},                                    // 172
    {"Rebind", "重新绑定"},                                                // 173
    {"No Internet", "无网络"},                                             // 174
    {"Red", "红"},                                                         // 175
    {"Green", "绿"},                                                       // 176
    {"Blue", "蓝"},                                                        // 177
    {"Click PREVIEW area to move picker", "点击预览区域移动取色点"},       // 178
    {"Rocker fine-tuning", "摇杆微调"},                                    // 179
    {"Color Picker", "取色器"},                                            // 180
    {"Color Range", "颜色范围"},                                           // 181
    {"Edge", "边缘"},                                                      // 182
    {"Color Spill", "溢色抑制"},                                           // 183
};

}  // namespace

// Looks the language up on each call. A text already put on a widget does not change when the
// language does, so callers have to fetch it again after a switch. The pointer leads to constant
// text that nobody frees.
const char* lang_text(int id) {
    return lang_text_in(id, lang_get());
}

// Relies on the six bitrate texts standing in rows 26 to 31 in rising order, so these rows must
// stay together.
const char* lang_bitrate_choice_text(int choice) {
    constexpr int kFirst = 26;
    constexpr int kMedium = 29;
    // Choice 0 gives row 26, "(2Mbps)Low", and choice 5 gives row 31, "(32Mbps)Ultra". Anything
    // else, such as -1 or 6, falls back to row 29, "(8Mbps)Medium High", the same text as choice
    // 3.
    return lang_text(choice >= 0 && choice <= 5 ? kFirst + choice : kMedium);
}

// Takes the language as an argument, so a text can be read in either language without changing the
// current one. The result is not null for any id or language, as both are brought into range
// first.
const char* lang_text_in(int id, int lang) {
    // An id outside the table, such as -1 or 184, shows the single blank of row 0 instead of
    // reading beyond the array.
    if (id < 0 || id >= kLangTextCount) id = 0;
    // Language 1 is Chinese; any other value, also an unknown one, means English.
    return kTexts[id][lang == 1 ? 1 : 0];
}

// Reads the one character at the start of text, stores its code point in out unless that is null,
// and returns the number of bytes it takes. For example "输" is E8 BE 93: E8 announces three bytes
// and gives 8, adding BE makes 0x23E, adding 93 makes 0x8F93, and the result is 3. The text must
// not be null. An empty text returns 1 with code point 0, so a caller walking a string has to test
// for its end before each call.
int utf8_decode_char(const char* text, uint32_t* out) {
    // Read as unsigned: where char is signed, a byte such as E8 would be negative and fail all the
    // comparisons below.
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned b = s[0];
    // These starting values stand for plain ASCII. They also remain for a stray continuation byte,
    // 80 to BF, which is taken as a character of its own, so a walk over damaged text still moves
    // on by one byte.
    int len = 1;
    uint32_t cp = b;
    // Tested from the highest lead byte down, because each test is just a lower bound: E8 also
    // satisfies the test for C0 and would be taken for a two-byte character if that came first.
    // The mask keeps the bits of the lead byte that belong to the code point.
    if (b >= 0xFC) {
        // The old five- and six-byte forms are accepted too. Six bytes give 1 + 5 * 6 = 31 bits,
        // which still fit into the 32 of cp.
        len = 6, cp = b & 0x01;
    } else if (b >= 0xF8) {
        len = 5, cp = b & 0x03;
    } else if (b >= 0xF0) {
        len = 4, cp = b & 0x07;
    } else if (b >= 0xE0) {
        len = 3, cp = b & 0x0F;
    } else if (b >= 0xC0) {
        len = 2, cp = b & 0x1F;
    }
    // A sequence cut short by the end of the text stops there instead of reading past it.
    for (int i = 1; i < len; ++i) {
        // For E8 BE followed by the end, len becomes 2 and cp stays at the partial 0x23E. The
        // caller then steps exactly onto the terminating zero and stops there.
        if (s[i] == 0) {
            len = i;
            break;
        }
        // Each following byte adds its low six bits. Its top two bits are not examined; a zero
        // byte is the one thing that ends a sequence early.
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (out) *out = cp;
    return len;
}

// Same rules as the decoder, including 1 for an empty text and the shorter length for a sequence
// that is cut off.
int utf8_char_length(const char* text) {
    return utf8_decode_char(text, nullptr);
}

// Lists the characters beyond ASCII in one language's texts, in table order and with repeats, so a
// character used in five texts appears five times. The language indexes the table directly,
// without the fallback of lang_text_in, so it must be 0 or 1.
std::vector<uint32_t> lang_glyphs(int lang) {
    std::vector<uint32_t> glyphs;
    for (int id = 0; id < kLangTextCount; ++id) {
        // The loop has no step of its own: the decoder's return value moves p. It is at least 1,
        // so the loop advances, and it does not jump over the terminating zero, so the loop ends.
        for (const char* p = kTexts[id][lang]; *p;) {
            uint32_t cp = 0;
            p += utf8_decode_char(p, &cp);
            // ASCII is left out, line breaks included. "NDI解码" adds two entries, 0x89E3 and
            // 0x7801, and "BACK\nGROUND" adds none. The English column is not empty either: row
            // 106 holds two Chinese characters and row 142 an ellipsis.
            if (cp > 127) glyphs.push_back(cp);
        }
    }
    return glyphs;
}

// Builds the dump as one string: a heading with the number of texts, a blank line, then the code
// points of both languages in a single line. Building is kept apart from printing, so the text can
// be had without writing it anywhere.
std::string lang_glyph_dump_text() {
    std::string text = "size of lang=" + std::to_string(kLangTextCount) + "\r\n\r\n";
    // Large enough for any 32-bit value: "0x", eight digits, the comma and the closing zero take
    // 12 bytes. The usual four-digit item takes 8.
    char item[16];
    // English comes first, so the list starts 0x8BED,0x8A00,0x2026, and goes on with the Chinese
    // column from 0x8F93,0x5165, on the same line. Nothing marks where one language ends and the
    // other begins.
    for (int lang = 0; lang < 2; ++lang)
        for (uint32_t cp : lang_glyphs(lang)) {
            // At least four hexadecimal digits, padded with zeros, and as many more as a larger
            // code point needs. The comma follows the last item too.
            std::snprintf(item, sizeof item, "0x%04X,", cp);
            text += item;
        }
    return text + "\r\n";
}

void lang_dump_glyphs() {
    // The temporary string lives until the end of this statement, so its c_str() stays valid for
    // the whole write.
    std::fputs(lang_glyph_dump_text().c_str(), stdout);
    // Standard output may be buffered; flushing hands the dump on before the function returns
    // instead of leaving it until the buffer fills or the program ends.
    std::fflush(stdout);
}
