// The texts of the glyph screen's four labels: the interface's Chinese words run together, one
// label per caption font. Each font holds every character its label shows (font_sets_gen collects
// them with the screens), and together the labels show every ideograph of the text table and the
// few more the dates, the live stream and the system bring (年, 月, 直播, 调整, 系统).
#include "panelui/gui/screens/glyph_labels.h"

// The main menu's items, INPUT to KEY: 17 ideographs, 15 of them distinct.
const char kGlyphLabelText28[] = "输入输出音频场景特效画中画设置抠图";

// From "port already in use", cancel and confirm on: 122 ideographs, 97 distinct.
const char kGlyphLabelText32[] =
    "端口已被占用取消确认输入音频场景特效抠图设置文件加载中媒体解"
    "码页搜索源分辨率推流录制低高磁盘信息开始格式化请拔出停止正在"
    "保存剩余时间云秒跟随关闭多画面增益电平动圈麦吉他均衡器混响回"
    "声降噪共振峰第输入输出音频场景特效画中画抠图设置文件加载中解"
    "码时";

// From background, foreground and codec on: 284 ideographs, 198 distinct.
const char kGlyphLabelText40[] =
    "背景前景编解码年月直播调整系统图片超高配置格式化完成可用分钟"
    "线路输入电容麦干声比例房间截止频率延时聚焦布局预设风扇速度推"
    "到底部校准失败确定要复位吗已是最新版本连接服务器升级出错了请"
    "查看日志长按云账号溢色抑制方式主输出湿声比例最大延时原声比例"
    "处理声比例设备版本掩码时区推到顶部校准成功按键已按下请勿触碰"
    "设备请重启设备有可用新版本获取新版本无可用网络无法连接到服务"
    "器检查新固件新固件下载中新固件已更新请重启设备生效创建升级目"
    "录失败固件大小不匹配请等待几分钟数值超出范围键盘已锁定验证码"
    "像素先停绑点击览域移动媒体页搜索源低正在保存秒混音跟随关闭多"
    "画面增益吉他降噪共振峰阻尼第";

// From the main menu's items on: 259 ideographs (160 distinct), four '!', one full-width
// exclamation mark and a closing line break.
const char kGlyphLabelText48[] =
    "输入输出音频场景特效画中画设置抠图启用未找到文件!媒体解码页"
    "搜索源分辨率推流录制!低高磁盘信息确认格式化停止请稍候正在保"
    "存剩余时间!云加载取消秒跟随关闭增益电平!动圈麦吉他均衡器混"
    "响回声降噪共振峰宽度！阻尼衰减变焦数值端口缩放裁剪大小语言校"
    "准按键测试升级复位序列号风速第步将打开是否版本错误自定义彩条"
    "无网络红绿蓝摇杆微调颜色范围边缘背景输入输出音频场景特效画中"
    "画抠图设置启用背景文件加载中未找到文件媒体解码搜索分辨率推流"
    "录制码率中低中高磁盘信息磁盘格式化确认格式化停止录制停止请稍"
    "候正在保存无磁盘剩余时间保存到场景加载保存动圈麦\n";
