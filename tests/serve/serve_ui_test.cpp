// The window as the page gets it: the status bar's parts and colours, lists
// and enabled states in the state model, and Save As as a download offered
// only once the logic has written the file.
#include <gtest/gtest.h>

#include <future>

#include "app/status_bar.h"
#include "cli/serve/serve_ui.h"
#include "platform/files.h"

namespace halvoran::serve {
namespace {

struct NoBrowser : BrowserView {
    void Navigate(const std::string&, const NavigationEvent*) override {}
};

class ServeUiTest : public ::testing::Test {
protected:
    // Runs task on the logic thread and waits for it and for what it posted.
    void OnLogic(std::function<void()> task) {
        std::promise<void> done;
        logic.Post([&] {
            task();
            logic.Post([&] { done.set_value(); });
        });
        done.get_future().wait();
    }

    StateBroadcaster state;
    QuestionBroker questions{state};
    DownloadShelf downloads{state};
    LogicThread logic;
    NoBrowser browser;
    ServeUi ui{state, questions, downloads, logic, browser};
};

TEST_F(ServeUiTest, StatusBarPartsAndColoursReachThePage) {
    CColorStatusBar bar;
    bar.SetLabel("State:");
    bar.SetMessage("Fail to connect printer, please check connection", 1, "no such device");
    ui.ShowStatusBar(bar);
    StatusState shown = state.Snapshot().Status;
    EXPECT_EQ(shown, (StatusState{"State:", "Fail to connect printer, please check connection", "no such device",
                                  "#000000", "#ff0000"}));
    // A normal text after an error is black again.
    bar.SetMessage("Not connected to printer", 0);
    ui.ShowStatusBar(bar);
    EXPECT_EQ(state.Snapshot().Status.MessageColor, "#000000");
    EXPECT_EQ(state.Snapshot().Status.Cause, "");
}

// The question and About boxes' buttons speak the settings file's language.
TEST_F(ServeUiTest, StandardButtonsFollowTheLanguage) {
    const std::string english = ToJson(state.Snapshot(), 1);
    EXPECT_NE(english.find("\"buttons\":{\"ok\":\"OK\",\"cancel\":\"Cancel\"}"), std::string::npos) << english;
    SetLanguageIndex(1);
    ui.ShowStandardButtons();
    SetLanguageIndex(0);
    const std::string chinese = ToJson(state.Snapshot(), 2);
    EXPECT_NE(chinese.find("\"buttons\":{\"ok\":\"确定\",\"cancel\":\"取消\"}"), std::string::npos) << chinese;
}

TEST_F(ServeUiTest, ListsKeepTheirRowsAndARowTheyLackSelectsNothing) {
    ui.ShowList(Control::BaudList, {"115200", "57600", "38400", "19200", "9600", "600"}, 7);
    EXPECT_EQ(state.Snapshot().Controls["BaudList"].Selected, -1);
    ui.SelectRow(Control::BaudList, 1);
    ui.EnableControl(Control::BaudList, false);
    const ControlState baud = state.Snapshot().Controls["BaudList"];
    EXPECT_TRUE(baud.IsList);
    EXPECT_EQ(baud.Rows.size(), 6u);
    EXPECT_EQ(baud.Selected, 1);
    EXPECT_FALSE(baud.Enabled);
}

TEST_F(ServeUiTest, RowHintsReachThePageAndGoWithTheRows) {
    ui.ShowList(Control::PortNumberList, {"1", "2", "3"}, 0);
    ui.SetRowHint(Control::PortNumberList, 1, "/dev/ttyUSB0: FTDI - free", true);
    ui.SetRowHint(Control::PortNumberList, 7, "no such row", true);
    ControlState numbers = state.Snapshot().Controls["PortNumberList"];
    EXPECT_EQ(numbers.Rows, (std::vector<std::string>{"1", "2", "3"})) << "the rows keep their texts";
    EXPECT_EQ(numbers.Hints, (std::vector<std::string>{"", "/dev/ttyUSB0: FTDI - free", ""}));
    EXPECT_EQ(numbers.Attached, (std::vector<bool>{false, true, false}));
    EXPECT_NE(ToJson(state.Snapshot(), 1).find("\"hints\":[\"\",\"/dev/ttyUSB0: FTDI - free\",\"\"],"
                                               "\"attached\":[false,true,false]"),
              std::string::npos);
    // New rows drop the hints of the old ones.
    ui.ShowList(Control::PortNumberList, {"1", "2"}, 0);
    numbers = state.Snapshot().Controls["PortNumberList"];
    EXPECT_TRUE(numbers.Hints.empty());
    EXPECT_TRUE(numbers.Attached.empty());
}

TEST_F(ServeUiTest, SaveAsBecomesADownloadOnceTheFileIsWritten) {
    for (const auto& kind : {std::pair{"*.cfg", "conf.cfg"}, std::pair{"*.txt", "report.txt"}}) {
        // Plain names: lambdas cannot capture structured bindings before clang 16.
        const std::string pattern = kind.first, name = kind.second;
        std::optional<std::string> path;
        std::optional<DownloadState> offeredDuringSave;
        const std::optional<DownloadState> before = state.Snapshot().Download;
        OnLogic([&] {
            path = ui.AskSavePath({"x", pattern});
            ASSERT_TRUE(path);
            EXPECT_TRUE(path->ends_with(std::string("/") + name));
            // The logic writes the file within the same task, after the question.
            offeredDuringSave = state.Snapshot().Download;
            const std::string bytes = std::string("saved as ") + name;
            WriteWholeFile(*path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        });
        const std::optional<DownloadState> offered = state.Snapshot().Download;
        ASSERT_TRUE(offered);
        EXPECT_EQ(offeredDuringSave, before);  // nothing offered before the file is there
        EXPECT_EQ(offered->Name, name);
        const std::optional<DownloadShelf::File> file = downloads.Find(offered->Id);
        ASSERT_TRUE(file);
        EXPECT_EQ(std::string(file->Bytes.begin(), file->Bytes.end()), std::string("saved as ") + name);
        EXPECT_FALSE(FileExists(*path));
    }
}

TEST_F(ServeUiTest, ACancelledOrFailedSaveOffersNothing) {
    OnLogic([&] { ui.AskSavePath({"CFG(*.cfg)", "*.cfg"}); });  // nothing written there
    EXPECT_FALSE(state.Snapshot().Download);
}

}  // namespace
}  // namespace halvoran::serve
