// SIGINT, SIGTERM and SIGHUP end the desktop program through the window's
// own close, which stops the browser host and so removes its upload folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <filesystem>

#include "support/temp_folder.h"

namespace halvoran::test {
namespace {

// The upload folders the program made under tmp.
QStringList UploadFolders(const std::string& tmp) {
    return QDir(QString::fromStdString(tmp)).entryList({"halvoran-upload-*"}, QDir::Dirs);
}

TEST(DesktopSignals, EndTheProgramThroughTheWindowsClose) {
    namespace fs = std::filesystem;
    TempFolder folder;
    // A program folder of its own: the program, its page cache, its settings.
    fs::copy_file(HALVORAN_BIN_DIR "/halvoran-config", folder.Path() + "/halvoran-config");
    fs::copy(HALVORAN_BIN_DIR "/p1", folder.Path() + "/p1", fs::copy_options::recursive);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string tmp = folder.Path() + "/tmp" + std::to_string(signal);
        fs::create_directories(tmp);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", QString::fromStdString(tmp));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromStdString(folder.Path() + "/halvoran-config"), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        // The host's upload folder appears once the window is up.
        for (int i = 0; i < 300 && UploadFolders(tmp).isEmpty(); ++i) program.waitForFinished(100);
        ASSERT_EQ(UploadFolders(tmp).size(), 1);

        ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(UploadFolders(tmp).isEmpty());
    }
}

}  // namespace
}  // namespace halvoran::test
