// Language choice, the texts in both wordings and the status bar's colours.
#include <gtest/gtest.h>

#include "app/status_bar.h"
#include "texts/texts.h"

namespace halvoran {
namespace {

// The language index set by SetLanguageIndex decides what Tr returns, so each test puts it back to
// 0 at the end.
class LanguageTest : public ::testing::Test {
protected:
    void TearDown() override { SetLanguageIndex(0); }
};

// The even settings 0 and 2 give the first wording, and the odd settings 1 and 199 give the
// second.
TEST_F(LanguageTest, LowestBitOfTheSettingPicksTheWording) {
    struct Case {
        uint8_t Setting;
        const char* Expected;
    } cases[] = {{0, "Connect"}, {1, "连 接"}, {2, "Connect"}, {199, "连 接"}};
    for (const Case& c : cases) {
        SetLanguageIndex(c.Setting);
        EXPECT_STREQ(Tr(text::ConnectButton), c.Expected) << int(c.Setting);
    }
}

// The leading and trailing blanks are stored in the texts, so joined texts take their spacing from
// the texts themselves.
TEST_F(LanguageTest, BlanksBelongToTheTexts) {
    SetLanguageIndex(0);
    EXPECT_STREQ(Tr(text::Connected), "Printer has been successfully connected ");
    EXPECT_STREQ(Tr(text::SendingProgress), "Sending data to printer : ");
    EXPECT_STREQ(Tr(text::CannotOpenPort), " Cannot open port !");
    SetLanguageIndex(1);
    EXPECT_STREQ(Tr(text::SelectPortLabel), "  选择接口:");
    EXPECT_STREQ(Tr(text::PageLoaded), " 已加载 !");
}

// The error state follows the lowest bit of SetMessage's second argument and colours only part 1.
// Part 2 exists and stays empty.
TEST(ColorStatusBar, ErrorIsRedUntilTheNextNormalMessage) {
    CColorStatusBar bar;
    bar.SetLabel("State:");
    bar.SetMessage("Fail to connect", 1);
    EXPECT_EQ(bar.PartColor(1), CColorStatusBar::ErrorColor);
    EXPECT_EQ(bar.PartColor(0), CColorStatusBar::NormalColor) << "the label stays black";
    bar.SetMessage("Connecting", 0);
    EXPECT_EQ(bar.PartColor(1), CColorStatusBar::NormalColor);
    bar.SetMessage("odd flag", 2);  // only the lowest bit counts
    EXPECT_FALSE(bar.IsError());
    EXPECT_EQ(bar.PartText(0), "State:");
    EXPECT_EQ(bar.PartText(1), "odd flag");
    EXPECT_EQ(bar.PartText(2), "");
}

}  // namespace
}  // namespace halvoran
