// One window for many files (Qt, headless): starts of the program with names hand them to
// the window that listens on this user's channel, which runs them as one list.
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcess>

#include "GuiWait.h"
#include "InstanceChannel.h"
#include "TestFiles.h"
#include "MainWindow.h"

using namespace Run;
using namespace QtMain;
using guitest::waitFor;

namespace {

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A runtime folder of the test's own, private as the session's is.
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
        channel = InstanceChannelName();
        run.FileList.Replace({});
        form = std::make_unique<TFormMain>(run);
        form->show();
    }
    void TearDown() override {
        form->close();
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(10)));
        form.reset();
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
    QString logText() { return form->findChild<QPlainTextEdit*>("edtMd5Log")->toPlainText(); }

    testfiles::ScratchDir runtime;
    QByteArray oldRuntime;
    QString channel;
    TDigestRun run;  // the window's run, which outlives it
    std::unique_ptr<TFormMain> form;
};

TEST_F(InstanceTest, NamesFromTwoStartsEndInOneWindowAsOneList) {
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a.bin", "abc", 3));
    const auto b = testfiles::Utf8(dir.Write("b.bin", "b", 1));
    TInstanceServer server;
    ASSERT_FALSE(HandOverOrListen(server, channel, {}));  // the first start listens
    ASSERT_TRUE(channel.startsWith(QString::fromStdString(runtime.path().string())));
    server.SetReceiver([this](const std::vector<std::string>& names) { form->NamesArrived(names); });

    // Two starts of the program with one name each, as a file manager makes them; each hands
    // its name over and ends at once, with no window of its own.
    std::vector<std::unique_ptr<QProcess>> starts;
    for (const auto& name : {a, b}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->setWorkingDirectory(QString::fromStdString(dir.path().string()));
        // Relative names are taken from the starting program's folder.
        p->start(FILEMD5_PROGRAM, {QString::fromStdString(std::filesystem::path(name).filename().string())});
        starts.push_back(std::move(p));
    }
    for (auto& p : starts) {
        ASSERT_TRUE(waitFor([&] { return p->state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    ASSERT_TRUE(waitFor([&] {
        return logText().contains(QString::fromStdString(a)) && logText().contains(QString::fromStdString(b)) &&
               run.CurrentRunState() == RunState::Idle && form->UpdatesShown();
    }, 60000)) << logText().toStdString();
    // One list of both, in the order they came (either may come first).
    const auto entries = run.FileList.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].FileName, entries[1].FileName);
    for (const auto& e : entries) {
        EXPECT_TRUE(e.FileName == a || e.FileName == b) << e.FileName;
        EXPECT_TRUE(e.Done);
    }
    EXPECT_TRUE(logText().contains("900150983CD24FB0D6963F7D28E17F72"));
}

TEST_F(InstanceTest, AMessageThatIsNotNamesIsRefusedAndTheChannelGoesOn) {
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a.bin", "abc", 3));
    TInstanceServer server;
    ASSERT_FALSE(HandOverOrListen(server, channel, {}));
    std::vector<std::vector<std::string>> got;
    server.SetReceiver([&](const std::vector<std::string>& names) { got.push_back(names); });
    {
        QLocalSocket bad;
        bad.connectToServer(channel);
        ASSERT_TRUE(bad.waitForConnected(5000));
        bad.write(QByteArray("\0a\0\0", 4));  // an empty name first: no message of ours
        ASSERT_TRUE(waitFor([&] { return bad.state() == QLocalSocket::UnconnectedState; }, 20000));
        EXPECT_TRUE(bad.readAll().isEmpty());  // no answer
    }
    EXPECT_TRUE(got.empty());
    // Names that look like options are names: handed over as they are.
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    start.start(FILEMD5_PROGRAM, {"--", "--version", QString::fromStdString(a)});
    ASSERT_TRUE(waitFor([&] { return start.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(start.exitCode(), 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<std::string>{testfiles::Utf8(dir.path() / "--version"), a}));
}

}  // namespace
