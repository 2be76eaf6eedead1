// The words of the port listing (halvoran-cli devices, the port number
// list's hints), in both languages like every text of the program.
#pragma once
#include "texts/texts.h"

namespace halvoran::text {

// Closes a hint after " - " when no process holds the node, as in "/dev/ttyS1: no UART behind this
// device - free".
inline constexpr TextPair PortFree{"free", "空闲"};
// Ends in a space because the serial number follows, as in "P1 serial A1".
inline constexpr TextPair SerialNumberLabel{"serial ", "序列号 "};
inline constexpr TextPair DeviceIdLabel{"ID ", "设备ID "};
// The holders follow it, as in "in use by minicom (process 77)".
inline constexpr TextPair PortHeldBy{"in use by ", "正被占用: "};
inline constexpr TextPair QueuePrinting{"print queue printing on it: ", "打印队列正在使用此端口: "};
inline constexpr TextPair QueueHeldByTool{"held for another copy of the Config Tool: queue ",
                                          "另一个配置工具正在使用此端口: 打印队列 "};
inline constexpr TextPair IppOnly{"IPP over USB only: no port number opens it",
                                  "仅支持 IPP over USB: 没有端口号可打开它"};
// Joined to the printer's description after "; ", as in "P1 serial Q17; after USB port 16: ...".
inline constexpr TextPair PastLastNumber{"after USB port 16: no port number opens it",
                                         "排在USB端口16之后: 没有端口号可打开它"};
inline constexpr TextPair NoUart{"no UART behind this device", "此设备后没有串口芯片"};
inline constexpr TextPair NothingAttached{"nothing attached", "未连接设备"};
// Stands alone as the hint of a USB number with no printer found.
inline constexpr TextPair NoUsbPrinter{"no USB printer at this number", "此端口号没有USB打印机"};
inline constexpr TextPair HeldByUsblp{"kernel printer driver usblp (Connect takes it over)",
                                      "内核打印机驱动 usblp (连接时由本程序接管)"};

}  // namespace halvoran::text
