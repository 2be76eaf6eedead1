// The settings file sysinfo.inf: reading, the key rules and the rewrite.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "app/sysinfo.h"
#include "support/temp_folder.h"

namespace halvoran {
namespace {

using test::TempFolder;

// The seven lines a missing file is created with, 10+10+9+10+15+17+9 = 80 bytes, the size checked
// against kSettingsFileSize below.
constexpr const char* kDefaultFile =
    "LANG=000\r\nPORT=000\r\nLPT=001\r\nUART=001\r\nUARTBAUDI=001\r\nUARTFORMATI=000\r\nUSB=001\r\n";

// The fields follow the order of the file's keys, so kDefaults {0, 0, 1, 1, 1, 0, 1} reads like
// kDefaultFile.
struct Values {
    int Lang, Port, Lpt, Uart, Baud, Format, Usb;
};

Values Read(const CSysInfo& s) {
    return {s.LangSetting, s.PortSetting,       s.LptSetting, s.UartSetting,
            s.UartBaudSetting, s.UartFormatSetting, s.UsbSetting};
}

void ExpectValues(const CSysInfo& s, const Values& want) {
    Values got = Read(s);
    EXPECT_EQ(got.Lang, want.Lang);
    EXPECT_EQ(got.Port, want.Port);
    EXPECT_EQ(got.Lpt, want.Lpt);
    EXPECT_EQ(got.Uart, want.Uart);
    EXPECT_EQ(got.Baud, want.Baud);
    EXPECT_EQ(got.Format, want.Format);
    EXPECT_EQ(got.Usb, want.Usb);
}

constexpr Values kDefaults{0, 0, 1, 1, 1, 0, 1};

// Exactly the first three characters are read, so "0123" gives 12 while "1" and "1\r" fail. Values
// from 200 up fail.
TEST(ParseThreeDigits, AcceptsOnlyZeroToOneNinetyNine) {
    struct Case {
        const char* Chars;
        bool Valid;
        int Value;
    } cases[] = {{"000", true, 0}, {"001", true, 1},  {"199", true, 199}, {"200", false, 0},
                 {"1\r", false, 0}, {"1", false, 0}, {"", false, 0},      {"0a1", false, 0},
                 {"-01", false, 0}, {"0123", true, 12}};
    for (const Case& c : cases) {
        // This sentinel is a value no valid case yields, so it shows that out is written only on
        // success.
        uint8_t out = 77;
        EXPECT_EQ(ParseThreeDigits(c.Chars, out), c.Valid) << c.Chars;
        EXPECT_EQ(out, c.Valid ? c.Value : 77) << "out untouched when invalid: " << c.Chars;
    }
}

struct FileCase {
    const char* Name;
    const char* Content;
    Values Expected;
};

class SettingsFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileTest, LoadsValuesAndLeavesTheFileAlone) {
    TempFolder folder;
    folder.Write("sysinfo.inf", GetParam().Content);
    CSysInfo settings;
    settings.LoadSettings(PortablePlaces(folder.Path() + "/halvoran-config"));
    // ProgramFolder is the folder holding halvoran-config, and SettingsPath is that folder plus
    // /sysinfo.inf.
    EXPECT_EQ(settings.ProgramFolder, folder.Path());
    EXPECT_EQ(settings.SettingsPath, folder.Path() + "/sysinfo.inf");
    ExpectValues(settings, GetParam().Expected);
    // Even a file whose values were refused is left exactly as it was written.
    EXPECT_EQ(folder.Read("sysinfo.inf"), GetParam().Content) << "a present file is not rewritten at start";
}

// The expectations fit the keys being read in the fixed order LANG, PORT, LPT, UART, UARTBAUDI,
// UARTFORMATI, USB, each at its first occurrence anywhere in the file, with reading stopped at the
// first missing or invalid key. LANG=200, LANG=1 and a lowercase lang keep every default, and
// LPT=x04 keeps UART and USB at their defaults though both are present. A USB value with no CRLF
// after it is refused, and USB stays 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileTest,
    ::testing::Values(
        FileCase{"Written", "LANG=001\r\nPORT=002\r\nLPT=004\r\nUART=003\r\nUARTBAUDI=000\r\nUARTFORMATI=005\r\nUSB=002\r\n",
                 {1, 2, 4, 3, 0, 5, 2}},
        FileCase{"Lang002", "LANG=002\r\n", {2, 0, 1, 1, 1, 0, 1}},
        FileCase{"Lang199", "LANG=199\r\n", {199, 0, 1, 1, 1, 0, 1}},
        FileCase{"Lang200StopsEverything", "LANG=200\r\nPORT=002\r\nLPT=004\r\nUART=003\r\nUARTBAUDI=000\r\nUARTFORMATI=005\r\nUSB=002\r\n",
                 kDefaults},
        FileCase{"SingleDigit", "LANG=1\r\nPORT=002\r\n", kDefaults},
        FileCase{"SmallLetters", "lang=001\r\nPORT=002\r\n", kDefaults},
        FileCase{"OtherOrderBlankLinesAndText",
                 "# mine\r\nUSB=005\r\n\r\nUARTFORMATI=002 x\r\nUARTBAUDI=003\r\nUART=009\r\nLPT=002\r\nPORT=001\r\nLANG=001\r\n",
                 {1, 1, 2, 9, 3, 2, 5}},
        FileCase{"FirstOccurrenceWins",
                 "LANG=001\r\nLANG=000\r\nPORT=001\r\nPORT=002\r\nLPT=003\r\nUART=004\r\nUARTBAUDI=002\r\nUARTFORMATI=003\r\nUSB=004\r\nUSB=009\r\n",
                 {1, 1, 3, 4, 2, 3, 4}},
        FileCase{"UsbWithoutLineEndLosesItsLastDigit",
                 "LANG=001\r\nPORT=002\r\nLPT=004\r\nUART=003\r\nUARTBAUDI=000\r\nUARTFORMATI=005\r\nUSB=003",
                 {1, 2, 4, 3, 0, 5, 1}},
        FileCase{"BadMiddleKeyKeepsLaterDefaults", "LANG=001\r\nPORT=002\r\nLPT=x04\r\nUART=003\r\nUSB=004\r\n",
                 {1, 2, 1, 1, 1, 0, 1}},
        FileCase{"OnlyLang", "LANG=001\r\n", {1, 0, 1, 1, 1, 0, 1}},
        FileCase{"Empty", "", kDefaults}),
    [](const auto& info) { return std::string(info.param.Name); });

// With no file, the defaults hold and exactly the 80 default bytes are written.
TEST(SettingsFile, MissingFileIsCreatedWithTheSevenDefaultLines) {
    TempFolder folder;
    CSysInfo settings;
    settings.LoadSettings(PortablePlaces(folder.Path() + "/halvoran-config"));
    ExpectValues(settings, kDefaults);
    std::string written = folder.Read("sysinfo.inf");
    EXPECT_EQ(written, kDefaultFile);
    EXPECT_EQ(written.size(), kSettingsFileSize);
}

// The 100-byte file is the 80 default bytes plus a 20-byte tail. The rewrite replaces only the
// first 80 bytes, and each value keeps its width of three digits, so bytes 80 to 99 stay as they
// were.
TEST(SettingsFile, RewriteKeepsTheTailOfALongerFile) {
    TempFolder folder;
    std::string tail = "####  kept tail  ##\n";
    ASSERT_EQ(tail.size(), 20u);
    std::string handEdited = std::string(kDefaultFile) + tail;
    ASSERT_EQ(handEdited.size(), 100u);
    folder.Write("sysinfo.inf", handEdited);
    CSysInfo settings;
    settings.LoadSettings(PortablePlaces(folder.Path() + "/halvoran-config"));
    settings.PortSetting = 2;
    settings.UartSetting = 3;
    ASSERT_TRUE(settings.WriteSettings());
    EXPECT_EQ(folder.Read("sysinfo.inf"),
              "LANG=000\r\nPORT=002\r\nLPT=001\r\nUART=003\r\nUARTBAUDI=001\r\nUARTFORMATI=000\r\nUSB=001\r\n" + tail);
}

// A settings folder that does not exist and a sysinfo.inf that is a directory both leave the
// defaults. The first cannot be written and the second cannot be read.
TEST(SettingsFile, UnwritableOrUnreadableFileIsSilentAndKeepsDefaults) {
    TempFolder folder;
    CSysInfo missingFolder;
    missingFolder.LoadSettings(PortablePlaces(folder.Path() + "/gone/halvoran-config"));  // cannot be created
    ExpectValues(missingFolder, kDefaults);
    EXPECT_FALSE(missingFolder.WriteSettings());

    std::filesystem::create_directories(folder.Path() + "/sub/sysinfo.inf");  // exists, cannot be read
    CSysInfo notAFile;
    notAFile.LoadSettings(PortablePlaces(folder.Path() + "/sub/halvoran-config"));
    ExpectValues(notAFile, kDefaults);
    EXPECT_FALSE(notAFile.ReadSettings());
}

// Nothing waits for a FIFO's writer or reader, and a file past 64 KiB counts
// as corrupt: the defaults hold, and the file is left as it is.
TEST(SettingsFile, FifoOrOversizedFileGivesTheDefaultsWithoutWaiting) {
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() + "/fifo");
    ASSERT_EQ(::mkfifo((folder.Path() + "/fifo/sysinfo.inf").c_str(), 0644), 0);
    CSysInfo fifo;
    fifo.LoadSettings(PortablePlaces(folder.Path() + "/fifo/halvoran-config"));
    ExpectValues(fifo, kDefaults);
    fifo.LangSetting = 1;
    // Writing to the FIFO fails instead of waiting for a reader.
    EXPECT_FALSE(fifo.WriteSettings());

    const std::string lines = "LANG=001\r\nPORT=002\r\nLPT=001\r\nUART=003\r\nUARTBAUDI=001\r\nUARTFORMATI=000\r\nUSB=001\r\n";
    std::filesystem::create_directories(folder.Path() + "/big");
    // At exactly kMaxSettingsFileSize the file is read and LANG becomes 1. One byte more and LANG
    // keeps its default 0. Either way the file keeps its size.
    for (size_t size : {kMaxSettingsFileSize, kMaxSettingsFileSize + 1}) {
        // Spaces after the 80 bytes of settings pad the file to exactly size bytes.
        folder.Write("big/sysinfo.inf", lines + std::string(size - lines.size(), ' '));
        CSysInfo big;
        big.LoadSettings(PortablePlaces(folder.Path() + "/big/halvoran-config"));
        EXPECT_EQ(big.LangSetting, size == kMaxSettingsFileSize ? 1 : 0) << size;
        EXPECT_EQ(folder.Read("big/sysinfo.inf").size(), size);
    }
}

}  // namespace
}  // namespace halvoran
