// One window for many files (Qt, headless): starts of the program with names hand them to
// the window that listens on this user's channel, which runs them as one list.
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcess>

#include <poll.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include "ArrivingNames.h"
#include "GuiWait.h"
#include "InstanceChannel.h"
#include "TestFiles.h"
#include "MainWindow.h"

using namespace Run;
using namespace QtMain;
using guitest::waitFor;

namespace {

// A process of another user, as an attacker on the same machine would run it: its effective
// user is nobody, which the system records for each socket it listens or connects on. Its
// file-system user stays root, so that it reaches the test's private folder (which nobody
// could not enter: the attack needs a shared folder, and the folder tests show there is
// none). body's result is the exit status.
pid_t forkAsNobody(const std::function<int()>& body) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return -1;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::setresgid(0, gid, 0) != 0 || ::setresuid(0, uid, 0) != 0) ::_exit(100);
    ::setfsuid(0);
    ::setfsgid(0);
    ::_exit(body());
}

// The exit status of a child that ends within ms (events flow meanwhile); -1 otherwise.
int childStatus(pid_t pid, int ms) {
    int status = -1;
    const bool ended = guitest::waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_un addressOf(const QString& channel) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = channel.toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
    return address;
}

// What a raw connection reads within ms: until the other end closes, or nothing more comes.
std::string readWithin(int fd, int ms) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    while (::poll(&p, 1, ms) == 1) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A runtime folder of the test's own, private as the session's is.
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
        channel = InstanceChannelName();
        run.ReplaceFileList({});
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
    const auto entries = run.FileList().Entries();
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

TEST_F(InstanceTest, ThereIsNoChannelWithoutAPrivateRuntimeFolder) {
    // A socket may only live where nobody else can make or replace one; anywhere else each
    // start keeps its own window.
    testfiles::ScratchDir base;
    const auto folder = [&](const char* name, std::filesystem::perms mode) {
        const auto p = base.path() / name;
        std::filesystem::create_directory(p);
        std::filesystem::permissions(p, mode, std::filesystem::perm_options::replace);
        return p.string();
    };
    using std::filesystem::perms;
    const std::string own = folder("own", perms::owner_all);
    std::filesystem::create_directory_symlink(own, base.path() / "link");
    base.Write("file", "x", 1);
    std::string foreign = folder("foreign", perms::owner_all);
    const passwd* nobody = ::getpwnam("nobody");
    const bool canChown = ::geteuid() == 0 && nobody != nullptr;
    if (canChown) {
        ASSERT_EQ(::chown(foreign.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const struct {
        std::optional<std::string> runtime;
        bool channel;
    } table[] = {
        {std::nullopt, false},  // unset: Qt would make one in the shared temporary folder
        {"", false},
        {"relative/folder", false},
        {(base.path() / "missing").string(), false},
        {(base.path() / "file").string(), false},
        {folder("open", perms::all), false},
        {folder("sticky", perms::all | perms::sticky_bit), false},
        {folder("group", perms::owner_all | perms::group_read | perms::group_exec), false},
        {folder("others-enter", perms::owner_all | perms::others_exec), false},
        {folder("group-write", perms::owner_all | perms::group_write), false},
        {(base.path() / "link").string(), false},  // a link: where it points may change
        {foreign, !canChown},
        {own, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.runtime.value_or("(unset)"));
        if (c.runtime)
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(*c.runtime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString name = InstanceChannelName();
        if (c.channel)
            EXPECT_EQ(name, QString::fromStdString(*c.runtime + "/filemd5.socket"));
        else
            EXPECT_TRUE(name.isEmpty()) << name.toStdString();
        // Without a channel a start neither listens nor hands over: it has its own window.
        TInstanceServer server;
        EXPECT_FALSE(HandOverOrListen(server, name, {}));
        EXPECT_EQ(server.Listening(), c.channel);
    }
}

TEST_F(InstanceTest, AStartSendsNotAByteToAListenerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "a process of another user needs root";
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a.bin", "abc", 3));
    // Another user's listener at the channel's name, answering as a window would.
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const sockaddr_un address = addressOf(channel);
    const pid_t listener = forkAsNobody([&] {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 8) != 0)
            return 2;
        (void)!::write(ready[1], "r", 1);
        std::size_t total = 0;
        pollfd p{s, POLLIN, 0};
        while (::poll(&p, 1, 8000) == 1) {
            const int c = ::accept(s, nullptr, nullptr);
            std::string got = readWithin(c, 2000);
            if (got.size() >= 2 && got.compare(got.size() - 2, 2, std::string(2, '\0')) == 0) {
                (void)!::write(c, "1", 1);
                got += readWithin(c, 2000);
            }
            total += got.size();
            ::close(c);
        }
        (void)!::write(report[1], &total, sizeof total);
        return 0;
    });
    ASSERT_GT(listener, 0);
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);

    // Asked directly, the channel is refused before a byte is written.
    EXPECT_EQ(HandToRunningWindow(channel, {a}), HandOverResult::NotTaken);

    // A start of the program with a name keeps it: it opens its own window and runs it.
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start(FILEMD5_PROGRAM, {QString::fromStdString(a)});
    ASSERT_TRUE(start.waitForStarted(20000));
    EXPECT_FALSE(waitFor([&] { return start.state() == QProcess::NotRunning; }, 6000))
        << "the start handed its names over and ended";
    start.terminate();
    EXPECT_TRUE(waitFor([&] { return start.state() == QProcess::NotRunning; }, 20000));

    EXPECT_EQ(childStatus(listener, 30000), 0);
    std::size_t total = 99;
    ASSERT_EQ(::read(report[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    EXPECT_EQ(total, 0u) << "the listener of another user received bytes";
    for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);
}

TEST_F(InstanceTest, NamesFromAStartOfAnotherUserAreDropped) {
    if (::geteuid() != 0) GTEST_SKIP() << "a process of another user needs root";
    TInstanceServer server;
    ASSERT_FALSE(HandOverOrListen(server, channel, {}));
    std::vector<std::vector<std::string>> got;
    server.SetReceiver([&](const std::vector<std::string>& names) { got.push_back(names); });
    // Another user's start sends names (one that would leak: a file of the attacker's
    // choice, hashed and shown) and confirms as a start of ours would.
    const sockaddr_un address = addressOf(channel);
    const pid_t sender = forkAsNobody([&] {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
        const std::string message = ArrivingNames::Encode({"/etc/shadow"});
        if (::write(s, message.data(), message.size()) != static_cast<ssize_t>(message.size())) return 3;
        const std::string answer = readWithin(s, 8000);
        if (answer == "1") (void)!::write(s, "2", 1);
        return answer.empty() ? 0 : 1;
    });
    ASSERT_GT(sender, 0);
    EXPECT_EQ(childStatus(sender, 30000), 0) << "the window answered a start of another user";
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(got.empty());
}

TEST_F(InstanceTest, OneListenerAtATimeAndEachRemovesOnlyItsOwnSocket) {
    const auto answers = [this] {
        QLocalSocket probe;
        probe.connectToServer(channel);
        return probe.waitForConnected(2000);
    };
    auto first = std::make_unique<TInstanceServer>();
    ASSERT_FALSE(HandOverOrListen(*first, channel, {}));
    ASSERT_TRUE(answers());
    // A start without names (from the menu) while the first window runs: a window of its own,
    // which takes nothing from the first and, when it closes, removes nothing of the first's.
    auto second = std::make_unique<TInstanceServer>();
    EXPECT_FALSE(HandOverOrListen(*second, channel, {}));
    EXPECT_FALSE(second->Listening());
    second.reset();
    EXPECT_TRUE(answers()) << "closing the second window removed the first one's socket";
    // The first window closes while another runs on; a third start takes the channel, and the
    // older window closing after it leaves the newer one's socket.
    second = std::make_unique<TInstanceServer>();
    EXPECT_FALSE(HandOverOrListen(*second, channel, {}));
    first.reset();
    EXPECT_FALSE(answers());
    TInstanceServer third;
    EXPECT_FALSE(HandOverOrListen(third, channel, {}));
    EXPECT_TRUE(third.Listening());
    second.reset();
    EXPECT_TRUE(answers()) << "closing an older window removed the newer one's socket";
}

TEST_F(InstanceTest, SixStartsAtOnceMakeOneWindow) {
    testfiles::ScratchDir dir;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (char c = 'a'; c < 'a' + 6; ++c) {
        const auto name = testfiles::Utf8(dir.Write(std::string(1, c) + ".bin", &c, 1));
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(FILEMD5_PROGRAM, {QString::fromStdString(name)});
        starts.push_back(std::move(p));
    }
    const auto ended = [&] {
        return std::count_if(starts.begin(), starts.end(),
                             [](const auto& p) { return p->state() == QProcess::NotRunning; });
    };
    waitFor([&] { return ended() >= 5; }, 60000);
    waitFor([] { return false; }, 1000);  // a second window would show itself by now
    EXPECT_EQ(ended(), 5);
    for (auto& p : starts) {
        if (p->state() == QProcess::NotRunning) {
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0);  // handed over
        } else {
            p->terminate();
            EXPECT_TRUE(p->waitForFinished(20000));
        }
    }
}

TEST_F(InstanceTest, NamesOfASenderThatWentItsOwnWayAreDropped) {
    // A start that gave up waiting for the window's answer runs its names itself; the window,
    // answering late, must not run them too. Only a sender that confirms the answer while it
    // still waits has handed its names over.
    TInstanceServer server;
    ASSERT_FALSE(HandOverOrListen(server, channel, {}));
    std::vector<std::vector<std::string>> got;
    server.SetReceiver([&](const std::vector<std::string>& names) { got.push_back(names); });
    enum Stage { ClosesBeforeTheAnswer, ClosesAfterTheAnswer, AnswersSomethingElse, Confirms };
    const struct {
        Stage stage;
        bool taken;
    } table[] = {
        {ClosesBeforeTheAnswer, false},
        {ClosesAfterTheAnswer, false},
        {AnswersSomethingElse, false},
        {Confirms, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.stage);
        got.clear();
        QLocalSocket sender;
        sender.connectToServer(channel);
        ASSERT_TRUE(sender.waitForConnected(5000));
        sender.write(QByteArray::fromStdString(ArrivingNames::Encode({"/x/a.bin"})));
        ASSERT_TRUE(sender.waitForBytesWritten(5000));
        if (c.stage != ClosesBeforeTheAnswer) {
            // The window answers once its loop turns.
            ASSERT_TRUE(waitFor([&] { return sender.bytesAvailable() > 0; }, 10000));
            EXPECT_EQ(sender.read(1), QByteArray("1"));
            if (c.stage == Confirms) sender.write("2");
            if (c.stage == AnswersSomethingElse) sender.write("x");
            while (sender.bytesToWrite() > 0) ASSERT_TRUE(sender.waitForBytesWritten(5000));
        }
        sender.abort();
        waitFor([&] { return !got.empty(); }, 1500);
        if (c.taken)
            EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"/x/a.bin"}}));
        else
            EXPECT_TRUE(got.empty());
    }
}

TEST_F(InstanceTest, AStartThatGaveUpOnABusyWindowRunsItsNamesAloneOnce) {
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a.bin", "abc", 3));
    TInstanceServer server;
    ASSERT_FALSE(HandOverOrListen(server, channel, {}));
    std::vector<std::vector<std::string>> got;
    server.SetReceiver([&](const std::vector<std::string>& names) { got.push_back(names); });
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start(FILEMD5_PROGRAM, {QString::fromStdString(a)});
    ASSERT_TRUE(start.waitForStarted(20000));
    // The window is busy (a large folder being listed) for longer than the start waits for
    // its answer: the start gives up and opens its own window for its name.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    // Then the window reads the start's message, late.
    waitFor([&] { return !got.empty(); }, 3000);
    EXPECT_TRUE(got.empty()) << "the busy window ran the names its sender runs itself";
    EXPECT_NE(start.state(), QProcess::NotRunning) << "the start did not open its own window";
    start.terminate();
    EXPECT_TRUE(start.waitForFinished(20000));
}

}  // namespace

namespace {

// The lowest limit of descriptors that leaves this process `free` more (the system hands out
// the lowest free number, so gaps below the limit count).
rlim_t limitLeaving(int free) {
    std::set<int> open;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        try {
            open.insert(std::stoi(e.path().filename().string()));
        } catch (const std::exception&) {
        }
    }
    int limit = 0;
    for (int left = free; left > 0; ++limit)
        if (!open.contains(limit)) --left;
    return static_cast<rlim_t>(limit);
}

}  // namespace

// The window runs out of descriptors while starts connect (Qt then closes its server and
// removes the socket): once it has descriptors again it listens again, and a later start
// hands its names over instead of opening a window of its own.
TEST_F(InstanceTest, TheChannelListensAgainAfterRunningOutOfDescriptors) {
    TInstanceServer server;
    ASSERT_FALSE(HandOverOrListen(server, channel, {}));
    std::vector<std::vector<std::string>> got;
    server.SetReceiver([&](const std::vector<std::string>& names) { got.push_back(names); });
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Room for a few connections more, no more; the starts are another process.
    rlimit tight = saved;
    tight.rlim_cur = limitLeaving(3);
    const sockaddr_un address = addressOf(channel);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t starts = ::fork();
    ASSERT_GE(starts, 0);
    if (starts == 0) {
        std::vector<int> held;
        for (int k = 0; k < 40; ++k) {
            // Not blocking: a full backlog fails the connect instead of waiting for the window.
            const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) held.push_back(s);
        }
        (void)!::write(ready[1], "x", 1);
        ::pause();  // holds them until killed
        ::_exit(0);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    char x = 0;
    (void)!::read(ready[0], &x, 1);
    // The window's loop accepts until it runs out of descriptors.
    EXPECT_TRUE(waitFor([&] { return !server.Listening(); }, 5000)) << "the server never failed";
    ::kill(starts, SIGKILL);
    ::waitpid(starts, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(waitFor([&] { return server.Listening(); }, 5000)) << "not listening again";
    std::atomic<int> result{-1};
    std::thread sender([&] { result = static_cast<int>(HandToRunningWindow(channel, {"/x/a.bin"})); });
    waitFor([&] { return result.load() >= 0; }, 20000);
    sender.join();
    EXPECT_EQ(result.load(), static_cast<int>(HandOverResult::Taken));
    EXPECT_TRUE(waitFor([&] { return !got.empty(); }, 5000));
}

// Two starts 0.2 s apart, as a file manager makes them for two files: the first opens the
// window with its name, the second hands its name over. One list of both, in that order,
// also where the first file was done before the second name came.
TEST_F(InstanceTest, TwoStartsAMomentApartMakeOneList) {
    testfiles::ScratchDir dir;
    const auto a = testfiles::Utf8(dir.Write("a.bin", "abc", 3));
    const auto b = testfiles::Utf8(dir.Write("b.bin", "b", 1));
    TInstanceServer server;
    ASSERT_FALSE(HandOverOrListen(server, channel, {a}));  // the first start listens
    server.SetReceiver([this](const std::vector<std::string>& names) { form->NamesArrived(names); });
    OpenOwnNames(server, *form, {a});
    // The second start's names as the channel hands them on, a moment later (the hand-over
    // itself is timed by the system's scheduler; the gathering is what is tested here).
    waitFor([] { return false; }, 100);
    form->NamesArrived({b});
    ASSERT_TRUE(waitFor([&] {
        return logText().contains(QString::fromStdString(b)) && run.CurrentRunState() == RunState::Idle &&
               form->UpdatesShown();
    }, 20000)) << logText().toStdString();
    const auto entries = run.FileList().Entries();
    ASSERT_EQ(entries.size(), 2u) << "two lists";
    EXPECT_EQ(entries[0].FileName, a);
    EXPECT_EQ(entries[1].FileName, b);
    EXPECT_EQ(logText().count(QString::fromStdString(a)), 1);
}

// Each running window holds its place: a new one takes the first place none holds, so it
// stands off the last instead of on it; a place comes free when its window goes.
TEST(WindowSlot, EachRunningWindowHoldsItsPlace) {
    testfiles::ScratchDir folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    const std::string slotFolder = InstanceChannelOs::PrivateFolder(folder.path().string());
    ASSERT_FALSE(slotFolder.empty());
    auto first = std::make_unique<InstanceChannelOs::TWindowSlot>();
    InstanceChannelOs::TWindowSlot second, third;
    EXPECT_EQ(first->Take(slotFolder), 0);
    EXPECT_EQ(second.Take(slotFolder), 1);
    first.reset();  // the first window closed
    EXPECT_EQ(third.Take(slotFolder), 0);
    EXPECT_EQ(InstanceChannelOs::TWindowSlot().Take(""), 0);  // no private folder: the centre
}
