// Every text the program shows in two languages, English first, in UTF-8.
// This table is the only copy of these strings in the program.
#pragma once
#include <atomic>
#include <cstdint>

namespace halvoran {

// Both members point to string literals, so the pointer Tr returns stays valid for the whole run.
struct TextPair {
    const char* English;
    const char* Chinese;
};

namespace text {

// Ends in "V" so that Version follows it, giving the caption "Halvoran Printer Config Tool V1.5".
inline constexpr TextPair WindowTitle{"Halvoran Printer Config Tool V", "Halvoran 高速系列打印机配置工具V"};
inline constexpr TextPair AboutItem{"About...", "关于本程序"};
inline constexpr TextPair StatusLabel{"State:", "连接状态:"};
inline constexpr TextPair InterfaceLpt{"LPT Port", "并行接口"};
inline constexpr TextPair InterfaceUsb{"USB Port", "USB接口"};
inline constexpr TextPair InterfaceCom{"COM Port", "串行接口"};
inline constexpr TextPair BaudLabel{"Baud :", "波特率:"};
inline constexpr TextPair FormatLabel{"Format :", "串口格式:"};
// The two leading spaces of the Chinese label are part of the text the label shows.
inline constexpr TextPair SelectPortLabel{"SelectPort:", "  选择接口:"};
inline constexpr TextPair ConnectButton{"Connect", "连 接"};
inline constexpr TextPair DisconnectButton{"DisConnect", "断开连接"};
inline constexpr TextPair CannotOpenPort{" Cannot open port !", "打开端口失败!"};
inline constexpr TextPair ConnectFailed{"Fail to connect printer, please check connection", "连接失败，请检查线路及设备!"};
// The trailing space is part of the status text and is compared as it stands.
inline constexpr TextPair Connected{"Printer has been successfully connected ", "已连接!"};
inline constexpr TextPair Connecting{"Connecting the printer, please wait!", "正在连接打印机，请等待!"};
inline constexpr TextPair ResetRequired{"This change requires a reset of the printer, please wait ",
                                        "当前修改使打印机复位,请不要退出! (重启后程序将自动连接!)"};
inline constexpr TextPair StopWhileRebooting{"The printer is rebooting. Are you sure to stop the Configuration Tool anyway!",
                                             "正在等待打印机重启，确定退出吗!"};
inline constexpr TextPair CommunicationError{"Communication error, check the connection and restart the config tool! ",
                                             "不能与打印机正常通讯，请关闭本程序并重试!"};
// Begins with a space because it follows a page name.
inline constexpr TextPair PageLoaded{" is loaded !", " 已加载 !"};
inline constexpr TextPair InvalidFirmware{"invalid firmware, please select a valid firmware", "文件格式不正确 ， 下载失败!  "};
inline constexpr TextPair FirmwareStarts{"Firmware download in process, please wait ", "开始发送数据，请等待!"};
// Its English wording is the same as ConfigCompleted's; only the Chinese texts differ.
inline constexpr TextPair FirmwareCompleted{"Download process completed, config tool terminates in few seconds",
                                            "版本文件已发送完毕，打印机将开始下载进程(下载完成前不要关闭打印机）! "};
inline constexpr TextPair FirmwareFailed{"Download failed, config tool terminates in few seconds",
                                         "数据发送失败, 本程序将断开连接 !"};
// Followed by the progress count, as in "Sending data to printer : 3".
inline constexpr TextPair SendingProgress{"Sending data to printer : ", "正在发送数据到打印机： "};
inline constexpr TextPair InvalidConfig{"invalid cfg file, please select a valid file", "配置文件格式不正确 ， 下载失败!  "};
inline constexpr TextPair ConfigStarts{"Cfg download in process, please wait ", "开始下载进程，请等待!"};
inline constexpr TextPair ConfigCompleted{"Download process completed, config tool terminates in few seconds",
                                          "配置文件已下载到打印机，应用程序将退出 !"};
inline constexpr TextPair ConfigFailed{"Download failed, config tool terminates in few seconds", "下载失败, 应用程序将退出 !"};
inline constexpr TextPair StopWhileDownloading{"Download in process , do you sure stop the app? ", "正在发送数据, 确认退出吗 !"};
inline constexpr TextPair SerialSettingsChanged{"Change the uartport setting , config tool terminates in few seconds",
                                                "接口参数已更改，程序将自动关闭 !"};
inline constexpr TextPair NotConnected{"Not connected to printer", "未连接到打印机"};
// The cause that follows a failure text: what the user can do about it.
inline constexpr TextPair CauseNoAccessSerial{"no permission: add the user to the dialout group and log in again",
                                              "没有访问权限: 请把用户加入 dialout 组并重新登录"};
// FailureCause chooses among the three no-access texts by node: "/dev/parport..." gives this one,
// "/dev/bus/usb..." or "usb:..." the USB one, and any other node the serial one.
inline constexpr TextPair CauseNoAccessParallel{"no permission: add the user to the lp group and log in again",
                                                "没有访问权限: 请把用户加入 lp 组并重新登录"};
inline constexpr TextPair CauseNoAccessUsb{
    "no permission: the package's udev rule gives the user at the local seat access; elsewhere add a rule for the printer (docs/parallel_usb.md)",
    "没有访问权限: 软件包的 udev 规则只授权本地座席的用户; 其他情况请为打印机添加规则 (docs/parallel_usb.md)"};
// The advice for FailureReason::Busy.
inline constexpr TextPair CauseBusy{"in use by another program or driver (a print queue, ipp-usb, usblp or lp): stop it and connect again",
                                    "正被其他程序或驱动占用 (打印队列, ipp-usb, usblp 或 lp): 请先停止它再连接"};
inline constexpr TextPair CauseNoDevice{"no such device: check the cable, the printer's power and the port number",
                                        "设备不存在: 请检查线缆, 打印机电源和端口号"};
// NoAnswer's advice; WrongAnswer's follows it.
inline constexpr TextPair CauseNoAnswer{"check the cable, that the printer is on and, on a serial port, the baud and format",
                                        "请检查线缆, 打印机是否开机, 串口还需检查波特率和格式"};
inline constexpr TextPair CauseWrongAnswer{"check the baud and format, and that no other program uses the line",
                                           "请检查波特率和格式, 以及是否有其他程序在使用该线路"};
// For JobPrinting. A failure without a system text is shown with this advice alone.
inline constexpr TextPair CauseJobPrinting{"a print job is printing on this port", "此端口上正在打印作业"};
// The advice for FailureReason::DriverMissing.
inline constexpr TextPair CauseNoPpdev{"the ppdev module is not loaded: run 'modprobe ppdev' as root",
                                       "ppdev 模块未加载: 请以 root 身份运行 'modprobe ppdev'"};
// Begins with a space because it follows a file name.
inline constexpr TextPair AlreadyExists{" already exists, overwrite it?", "已存在,覆盖它吗?"};

// Texts that are not bilingual.
inline constexpr const char* BoxCaption = "Config Tool";
// Not paired, so it reads the same whichever language is set.
inline constexpr const char* AlreadyRunning = "One Program is running";
// Appended to WindowTitle for the caption.
inline constexpr const char* Version = "1.5";

}  // namespace text

// 0 English, 1 Chinese; fixed at start-up from the settings file.
uint8_t LanguageIndex();
// Only the low bit is kept, so 2 selects English and 3 Chinese.
void SetLanguageIndex(uint8_t index);
// The wording of pair in the current language.
const char* Tr(const TextPair& pair);

}  // namespace halvoran
