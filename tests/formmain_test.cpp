// The main window, driven headless through its buttons and menu items.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QPaintEvent>
#include <QMenu>
#include <QGroupBox>
#include <QFileSystemModel>
#include <QFileDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QComboBox>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QMenuBar>
#include <QTextCursor>

#include <map>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <thread>

#include "GuiWait.h"
#include "TestFiles.h"
#include "OsFile.h"
#include "MainWindow.h"

using namespace Run;
using namespace QtMain;
using testfiles::ScratchDir;

namespace {

const char* EmptyDigest = "D41D8CD98F00B204E9800998ECF8427E";

// While set, the worker waits inside the open of its file (through the open hook).
std::atomic<bool> g_holdOpen{false};
int holdOpen(const std::filesystem::path&) {
    g_holdOpen.wait(true);
    return 0;
}
void letOpenGo() {
    g_holdOpen.store(false);
    g_holdOpen.notify_all();
}

using guitest::waitFor;

struct SeenBox {
    int count = 0;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Information;
    int buttons = 0;
};

class FormMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        QtForm::SetApplicationTitle("vo文件MD5校验生成器");
        run.ReplaceFileList({});
        QApplication::clipboard()->clear();  // no digest there to mark entries
        form = std::make_unique<TFormMain>(run);
        form->show();
        // Closes every modal box as soon as it shows, and remembers what it said.
        boxWatcher.setInterval(10);
        QObject::connect(&boxWatcher, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++box_.count;
                box_.title = box->windowTitle();
                box_.text = box->text();
                box_.icon = box->icon();
                box_.buttons = static_cast<int>(box->buttons().size());
                box->accept();
            }
        });
        boxWatcher.start();
    }
    void TearDown() override {
        letOpenGo();
        run.StopRun();
        form->close();
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(10)));
        EXPECT_EQ(form->UpdatesOffThread(), 0);
        form.reset();
        OsFile::SetOpenFailureHook(nullptr);
    }

    template <class T>
    T* child(const char* name) {
        T* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void click(const char* button) { child<QPushButton>(button)->click(); }
    void trigger(const char* action) { child<QAction>(action)->trigger(); }
    void choose(std::vector<std::filesystem::path> paths) {
        form->SetFileChooser([paths] {
            QStringList l;
            for (const auto& p : paths) l << QString::fromStdString(p.string());
            return std::optional<QStringList>(l);
        });
    }
    void cancelChooser() {
        form->SetFileChooser([] { return std::optional<QStringList>(); });
    }
    QStringList logLines() { return child<QPlainTextEdit>("edtMd5Log")->toPlainText().split('\n'); }
    int entriesFor(const std::filesystem::path& p) {
        return static_cast<int>(logLines().count("文件： " + QString::fromStdString(p.string())));
    }
    // The worker has ended and the window shows all it reported.
    bool waitIdle() { return waitFor([this] { return !run.WorkerActive() && form->UpdatesShown(); }); }
    TProgressBar* bar() { return child<TProgressBar>("ProgressBar1"); }
    QString status() { return dynamic_cast<TStatusBar*>(child<QWidget>("StatusBar1"))->Panel(2)->text(); }

    ScratchDir dir;
    WorkerHooks hooks;  // the test's watch on the run's workers
    TDigestRun run{&hooks};  // the window's run, which outlives it
    std::unique_ptr<TFormMain> form;
    QTimer boxWatcher;
    SeenBox box_;
};

TEST_F(FormMainTest, StartsIdleWithEmptyControlsAndBarInStatusBar) {
    EXPECT_TRUE(run.StopRequested());
    EXPECT_FALSE(run.WorkerActive());
    EXPECT_EQ(form->windowTitle(), "文件MD5指纹校验");
    EXPECT_TRUE(child<QLineEdit>("edtFileName")->text().isEmpty());
    EXPECT_TRUE(child<QPlainTextEdit>("edtMd5Log")->toPlainText().isEmpty());
    TProgressBar* b = child<TProgressBar>("ProgressBar1");
    EXPECT_EQ(b->parentWidget()->objectName(), "StatusBar1");
    EXPECT_EQ(b->geometry(), QRect(152, 2, 150, 17));
    EXPECT_EQ(bar()->Max(), 100);
}

// Generate and Stop in each state. The worker is held in the open of its file, so "Running"
// cannot end under the test's feet.
TEST_F(FormMainTest, GenerateAndStopInEveryState) {
    const auto big = dir.Sparse("big", std::int64_t{3} << 30);
    choose({big});
    trigger("N2");

    // Idle + Stop: nothing changes.
    click("btnStop");
    EXPECT_TRUE(run.StopRequested());
    EXPECT_FALSE(run.WorkerActive());

    // Idle + Generate: Running.
    g_holdOpen.store(true);
    OsFile::SetOpenFailureHook(holdOpen);
    click("btnMake");
    EXPECT_TRUE(run.WorkerActive());
    ASSERT_TRUE(waitFor([this] { return !run.StopRequested(); }));

    // Running + Generate (button and menu): the busy message, nothing else.
    click("btnMake");
    EXPECT_EQ(box_.count, 1);
    EXPECT_EQ(box_.text, "MD5搞要正在进行中，请稍候...");
    EXPECT_EQ(box_.title, "vo文件MD5校验生成器");
    EXPECT_EQ(box_.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box_.buttons, 1);
    trigger("N4");
    EXPECT_EQ(box_.count, 2);
    EXPECT_TRUE(run.WorkerActive());

    // The held worker cannot end: Running + Stop gives Stopping, and holds there.
    click("btnStop");
    EXPECT_TRUE(run.StopRequested());
    EXPECT_TRUE(run.WorkerActive());
    click("btnStop");  // Stopping + Stop: no change
    EXPECT_TRUE(run.StopRequested());
    EXPECT_TRUE(run.WorkerActive());
    click("btnMake");  // Stopping + Generate: busy
    EXPECT_EQ(box_.count, 3);
    letOpenGo();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(run.StopRequested());
    EXPECT_EQ(entriesFor(big), 0);
    EXPECT_FALSE(run.FileList().Entries()[0].Done);
}

TEST_F(FormMainTest, ChooseCancelledStillGeneratesOverTheOldList) {
    const auto a = dir.Write("a", "abc", 3);
    choose({a});
    trigger("N2");  // "打开" only chooses
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.WorkerActive());
    EXPECT_EQ(entriesFor(a), 0);

    cancelChooser();
    click("Button1");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entriesFor(a), 1);
    EXPECT_TRUE(logLines().contains("生成MD5校验值：900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(box_.count, 0);
}

TEST_F(FormMainTest, LogEntryBarAndStatusForOneThousandBytes) {
    const auto data = testfiles::RandomBytes(1000, 1);
    const auto f = dir.Write("k", data);
    choose({f});
    click("Button1");
    ASSERT_TRUE(waitIdle());
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "文件： " + QString::fromStdString(f.string()));
    EXPECT_EQ(lines[1], "文件大小：1000B");
    EXPECT_EQ(lines[2], "生成MD5校验值：" +
                            QString::fromStdString(testfiles::ReferenceHex(data.data(), data.size())).toUpper());
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(bar()->Max(), 1);
    EXPECT_EQ(bar()->Position(), 1);
    EXPECT_EQ(status(), "1000B->>960B");
    EXPECT_EQ(child<QLineEdit>("edtFileName")->text(), QString::fromStdString(f.string()));
    EXPECT_TRUE(run.FileList().Entries()[0].Done);
}

// Many entries reach the log in batches, in list order, each in the lines appendPlainText
// gave it; a second run adds to the log; the caret ends after the last line.
TEST_F(FormMainTest, LogOfManyFilesKeepsEveryEntryAndItsLines) {
    std::vector<std::filesystem::path> first, second;
    for (int i = 0; i < 300; ++i) first.push_back(dir.Write("f" + std::to_string(i), "abc", 3));
    first.insert(first.begin() + 150, dir.Fifo("pipe"));
    for (int i = 0; i < 2; ++i) second.push_back(dir.Write("g" + std::to_string(i), "abc", 3));
    QStringList expected;
    for (const auto* list : {&first, &second})
        for (const auto& p : *list) {
            expected << "文件： " + QString::fromStdString(p.string());
            if (p.filename() == "pipe") {
                expected << "读取失败：不是普通文件";
            } else {
                expected << "文件大小：3B"
                         << "生成MD5校验值：900150983CD24FB0D6963F7D28E17F72";
            }
            expected << "";
        }
    choose(first);
    click("Button1");
    ASSERT_TRUE(waitIdle());
    choose(second);
    click("Button1");
    ASSERT_TRUE(waitIdle());
    auto* log = child<QPlainTextEdit>("edtMd5Log");
    EXPECT_EQ(logLines(), expected);
    EXPECT_EQ(log->blockCount(), expected.size());
    EXPECT_TRUE(log->textCursor().atEnd());
    EXPECT_EQ(child<QLineEdit>("edtFileName")->text(), QString::fromStdString(second.back().string()));
}

TEST_F(FormMainTest, EmptyFileKeepsThePreviousStatus) {
    const auto k = dir.Write("k", testfiles::RandomBytes(1000, 2));
    const auto e = dir.Write("e", "", 0);
    choose({k, e});
    click("Button1");
    ASSERT_TRUE(waitIdle());
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[5], "文件大小：0B");
    EXPECT_EQ(lines[6], QString("生成MD5校验值：") + EmptyDigest);
    EXPECT_EQ(bar()->Max(), 0);
    EXPECT_EQ(status(), "1000B->>960B");
}

TEST_F(FormMainTest, StopThenGenerateResumesAtTheInterruptedFile) {
    const auto a = dir.Write("a", "abc", 3);
    const auto big = dir.Sparse("big", std::int64_t{600} << 20);
    const auto c = dir.Write("c", "message digest", 14);
    choose({a, big, c});
    click("Button1");
    // Stop once the big file is on its way.
    ASSERT_TRUE(waitFor([&] { return bar()->Position() > 1000; }));
    click("btnStop");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entriesFor(a), 1);
    EXPECT_EQ(entriesFor(big), 0);
    EXPECT_EQ(entriesFor(c), 0);

    click("btnMake");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entriesFor(a), 1);
    EXPECT_EQ(entriesFor(big), 1);
    EXPECT_EQ(entriesFor(c), 1);

    // Everything is done now: another run logs nothing.
    const int before = static_cast<int>(logLines().size());
    click("btnMake");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(static_cast<int>(logLines().size()), before);
}

TEST_F(FormMainTest, UnreadableFileGetsAnErrorEntryAndTheRunGoesOn) {
    const auto a = dir.Write("a", "abc", 3);
    const auto locked = dir.Write("locked", "secret", 6);
    const auto missing = dir.path() / "gone";
    const auto fifo = dir.Fifo("pipe");
    const auto c = dir.Write("c", "a", 1);
    static std::filesystem::path s_locked;
    s_locked = locked;
    OsFile::SetOpenFailureHook([](const std::filesystem::path& p) { return p == s_locked ? EACCES : 0; });
    choose({a, locked, missing, dir.path(), fifo, c});
    click("Button1");
    ASSERT_TRUE(waitIdle());
    const QStringList lines = logLines();
    const int at = static_cast<int>(lines.indexOf("文件： " + QString::fromStdString(locked.string())));
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines[at + 1], "读取失败：没有读取权限（Permission denied）");
    EXPECT_EQ(lines[at + 2], "");
    EXPECT_EQ(entriesFor(a), 1);
    EXPECT_EQ(entriesFor(c), 1);
    EXPECT_EQ(entriesFor(missing), 0);     // skipped in silence
    EXPECT_EQ(entriesFor(dir.path()), 0);  // a directory is no file
    EXPECT_EQ(entriesFor(fifo), 1);        // exists, but cannot be read: an error entry
    // A failure entry counts as logged for resuming; a missing name got none.
    const auto entries = run.FileList().Entries();
    EXPECT_TRUE(entries[0].Done);
    EXPECT_TRUE(entries[1].Done);
    EXPECT_FALSE(entries[2].Done);
    EXPECT_TRUE(entries[4].Done);
    EXPECT_TRUE(entries[5].Done);
}

// The bar draws itself but tells assistive technology what it is: a progress bar with its
// range and position; the status panels are labels named by their text.
TEST_F(FormMainTest, BarAndStatusPanelsAreSeenByAssistiveTechnology) {
    // The file box is named by its label.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(child<QLineEdit>("edtFileName"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(QAccessible::Name), "文件：");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = a->valueInterface();
    ASSERT_NE(value, nullptr);
    const auto sees = [&](int current, int max) {
        return value->currentValue().toInt() == current && value->maximumValue().toInt() == max &&
               value->minimumValue().toInt() == 0;
    };
    EXPECT_TRUE(sees(bar()->Position(), bar()->Max()));
    QAccessibleInterface* statusBar = a->parent();
    ASSERT_NE(statusBar, nullptr);
    EXPECT_EQ(statusBar->role(), QAccessible::StatusBar);

    const auto big = dir.Sparse("big", std::int64_t{600} << 20);
    choose({big});
    click("Button1");
    ASSERT_TRUE(waitFor([&] { return bar()->Position() > 1000; }));
    click("btnStop");
    ASSERT_TRUE(waitIdle());
    const int steps = static_cast<int>(BarSteps(std::int64_t{600} << 20));
    EXPECT_EQ(bar()->Max(), steps);
    EXPECT_GT(bar()->Position(), 1000);
    EXPECT_LT(bar()->Position(), steps);
    EXPECT_TRUE(sees(bar()->Position(), steps)) << value->currentValue().toInt();
    EXPECT_EQ(a->text(QAccessible::Value), QString::number(100 * bar()->Position() / steps) + '%');

    click("btnMake");
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(sees(steps, steps));
    EXPECT_EQ(a->text(QAccessible::Value), "100%");

    // The panels: the place and the progress text, as labels.
    auto* status = dynamic_cast<TStatusBar*>(child<QWidget>("StatusBar1"));
    for (int k : {0, 2}) {
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(status->Panel(k));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->role(), QAccessible::StaticText);
        EXPECT_EQ(panel->text(QAccessible::Name), status->Panel(k)->text());
        EXPECT_EQ(panel->parent()->role(), QAccessible::StatusBar);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status->Panel(0))->text(QAccessible::Name), "1/1");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status->Panel(2))->text(QAccessible::Name), "600.00MB->>600.00MB");
}

// Made as small as the user can: every control stays whole inside its parent, and the log
// shows some lines.
TEST_F(FormMainTest, ASmallWindowKeepsEveryControlWhole) {
    form->resize(250, 180);
    QApplication::processEvents();
    const FormDescription::Size least = FormDescription::MainMinimumClientSize();
    EXPECT_GE(form->centralWidget()->width(), least.width);
    EXPECT_GE(form->centralWidget()->height(), least.height);
    for (const FormDescription::Control& c : FormDescription::MainControls()) {
        SCOPED_TRACE(std::string(c.name));
        auto* w = child<QWidget>(std::string(c.name).c_str());
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << w->geometry().width() << "x" << w->geometry().height();
    }
    auto* log = child<QPlainTextEdit>("edtMd5Log");
    EXPECT_GE(log->viewport()->height(), 3 * log->fontMetrics().lineSpacing());
    // The window itself: the bottom row of buttons is inside it.
    EXPECT_LE(child<QWidget>("btnclose")->mapTo(form.get(), QPoint(75, 25)).y(), form->height());
}

// A line break in a name is shown escaped in the file box and the log: the entry keeps its
// four lines.
TEST_F(FormMainTest, ANameWithALineBreakKeepsItsEntrysShape) {
    const auto odd = dir.Write("two\nlines", "abc", 3);
    choose({odd});
    click("Button1");
    ASSERT_TRUE(waitIdle());
    const QString shown = QString::fromStdString((dir.path() / "two\\nlines").string());
    EXPECT_EQ(child<QLineEdit>("edtFileName")->text(), shown);
    EXPECT_EQ(logLines(), (QStringList{"文件： " + shown, "文件大小：3B", "生成MD5校验值：900150983CD24FB0D6963F7D28E17F72", ""}));
}

// A stop after an unreadable file: the next run starts at the interrupted file, not at the
// failure before it; choosing the files again tries the unreadable one again.
TEST_F(FormMainTest, StopAfterAFailureResumesAtTheInterruptedFile) {
    const auto a = dir.Write("a", "abc", 3);
    const auto locked = dir.Write("locked", "secret", 6);
    const auto big = dir.Sparse("big", std::int64_t{600} << 20);
    const auto c = dir.Write("c", "a", 1);
    static std::filesystem::path s_locked;
    s_locked = locked;
    OsFile::SetOpenFailureHook([](const std::filesystem::path& p) { return p == s_locked ? EACCES : 0; });
    choose({a, locked, big, c});
    click("Button1");
    ASSERT_TRUE(waitFor([&] { return bar()->Position() > 1000; }));
    click("btnStop");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entriesFor(locked), 1);
    EXPECT_EQ(entriesFor(big), 0);

    click("btnMake");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entriesFor(a), 1);
    EXPECT_EQ(entriesFor(locked), 1);  // not read, nor logged, again
    EXPECT_EQ(entriesFor(big), 1);
    EXPECT_EQ(entriesFor(c), 1);
    // The first line of the resumed run's first entry is the interrupted file's.
    const QStringList lines = logLines();
    const qsizetype bigAt = lines.indexOf("文件： " + QString::fromStdString(big.string()));
    const qsizetype lockedAt = lines.indexOf("文件： " + QString::fromStdString(locked.string()));
    EXPECT_LT(lockedAt, bigAt);

    choose({a, locked, big, c});
    trigger("N2");
    click("btnMake");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entriesFor(locked), 2);
    EXPECT_EQ(entriesFor(c), 2);
}

// The worker is held in the open of its file while the list is replaced, so the run is
// certainly still going when the choice is made, however slow the machine.
TEST_F(FormMainTest, ChoosingDuringARunLeavesTheRunAlone) {
    const auto big = dir.Sparse("big", std::int64_t{1} << 20);
    const auto other = dir.Write("other", "abc", 3);
    choose({big});
    g_holdOpen.store(true);
    OsFile::SetOpenFailureHook(holdOpen);
    click("Button1");
    ASSERT_TRUE(waitFor([this] { return !run.StopRequested(); }));
    choose({other});
    trigger("N2");  // replaces the list while the worker goes on with its own copy
    EXPECT_TRUE(run.WorkerActive());
    letOpenGo();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entriesFor(big), 1);
    EXPECT_EQ(entriesFor(other), 0);
    ASSERT_EQ(run.FileList().Entries().size(), 1u);
    EXPECT_FALSE(run.FileList().Entries()[0].Done);  // the new list's entry has not run yet
    click("btnMake");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entriesFor(other), 1);
}

TEST_F(FormMainTest, ClosingDuringARunIsImmediate) {
    const auto big = dir.Sparse("big", std::int64_t{4} << 30);
    choose({big});
    click("Button1");
    ASSERT_TRUE(waitFor([&] { return bar()->Position() > 0; }));
    QElapsedTimer t;
    t.start();
    child<QPushButton>("btnclose")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(run.WaitForWorkerEnd(std::chrono::milliseconds(1000)));
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(entriesFor(big), 0);
    EXPECT_FALSE(run.FileList().Entries()[0].Done);
    EXPECT_TRUE(run.StopRequested());
}

// The window as a user meets it: every caption, menu text, place and the tab order.
TEST_F(FormMainTest, ControlsMenuAndTabOrderAreTheClassicOnes) {
    struct Place {
        const char* name;
        const char* parent;
        QRect geometry;  // QRect() where the window's size decides
        const char* caption;
    };
    const Place places[] = {
        {"Label1", "GroupBox1", QRect(16, 38, 41, 13), "文件："},
        {"edtFileName", "GroupBox1", QRect(64, 32, 289, 24), ""},
        {"Button1", "GroupBox1", QRect(360, 32, 73, 25), "选择文件"},
        {"btnMake", "Panel1", QRect(168, 8, 75, 25), "生成摘要"},
        {"btnStop", "Panel1", QRect(264, 8, 75, 25), "停止"},
        {"btnclose", "Panel1", QRect(352, 8, 75, 25), "关闭"},
        {"ProgressBar1", "StatusBar1", QRect(152, 2, 150, 17), ""},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        auto* w = child<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), p.parent);
        EXPECT_EQ(w->geometry(), p.geometry);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), p.caption);
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), p.caption);
        }
    }
    EXPECT_TRUE(child<QLineEdit>("edtFileName")->isReadOnly());
    EXPECT_EQ(child<QLineEdit>("edtFileName")->font().pixelSize(), 13);
    EXPECT_TRUE(child<QPlainTextEdit>("edtMd5Log")->isReadOnly());
    EXPECT_EQ(child<QPlainTextEdit>("edtMd5Log")->font().pixelSize(), 13);
    EXPECT_EQ(child<QGroupBox>("GroupBox2")->title(), "MD5校验信息");
    EXPECT_EQ(child<QWidget>("GroupBox1")->height(), 73);
    EXPECT_EQ(child<QWidget>("Panel1")->height(), 41);
    EXPECT_EQ(child<QWidget>("StatusBar1")->height(), 19);
    // Top to bottom: the file group, the log's group, the buttons, the status bar.
    EXPECT_LT(child<QWidget>("GroupBox1")->y(), child<QWidget>("GroupBox2")->y());
    EXPECT_LT(child<QWidget>("GroupBox2")->y(), child<QWidget>("Panel1")->y());
    EXPECT_LT(child<QWidget>("Panel1")->y(), child<QWidget>("StatusBar1")->y());

    const std::pair<const char*, const char*> menu[] = {
        {"N2", "打开"}, {"N4", "生成搞要"}, {"N6", "退出"}, {"MD51", "关于文件MD5..."},
    };
    for (const auto& [name, text] : menu) EXPECT_EQ(child<QAction>(name)->text(), text) << name;
    EXPECT_TRUE(child<QAction>("N3")->isSeparator());
    EXPECT_TRUE(child<QAction>("N5")->isSeparator());
    EXPECT_EQ(child<QMenu>("N1")->title(), "文件");
    EXPECT_EQ(child<QMenu>("N7")->title(), "帮助");
    QStringList fileMenu;
    for (QAction* a : child<QMenu>("N1")->actions()) fileMenu << a->objectName();
    // The added items before the separator above 退出, which stays last.
    EXPECT_EQ(fileMenu, QStringList({"N2", "N3", "N4", "ListsSeparator", "VerifyItem", "SaveItem", "Sha256Item",
                                     "CompareClipboardItem", "FolderListItem", "N5", "N6"}));

    const QStringList tabs = {"edtFileName", "Button1", "btnMake", "btnclose", "btnStop", "edtMd5Log"};
    for (int k = 0; k + 1 < tabs.size(); ++k) {
        QWidget* next = child<QWidget>(tabs[k].toUtf8().constData())->nextInFocusChain();
        while (next != nullptr && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->objectName(), tabs[k + 1]);
    }
}

// One progress step and one byte: the bar's maximum and its last position, and the status text.
TEST_F(FormMainTest, FileOfOneProgressStepAndOneByte) {
    const auto path = dir.Sparse("step+1", 268435457);
    choose({path});
    click("Button1");
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return entriesFor(path) == 1; }));
    EXPECT_EQ(bar()->Max(), 32769);
    EXPECT_EQ(bar()->Position(), 32768);
    EXPECT_EQ(status(), "256.00MB->>256.00MB");
}

// Counts the paints of a widget and what they covered.
class PaintWatch : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// The bar repaints where its fill changed, whatever else was repainted in between: the
// status text next to it used to repaint a strip of the bar, after which the bar took
// itself for up to date and stayed empty on screen.
TEST_F(FormMainTest, BarRepaintsItsFillAfterTheStatusTextDid) {
    TProgressBar* b = bar();
    ASSERT_TRUE(waitFor([&] { return b->isVisible(); }));
    b->SetMax(1000);
    b->SetPosition(0);
    QCoreApplication::processEvents();
    PaintWatch watch;
    b->installEventFilter(&watch);
    for (int step = 1; step <= 10; ++step) {
        // What a progress notification does: the status text, then the bar.
        dynamic_cast<TStatusBar*>(child<QWidget>("StatusBar1"))->Panel(2)->setText(QString::number(step));
        QCoreApplication::processEvents();
        watch.painted = QRegion();
        b->SetPosition(step * 100);
        ASSERT_TRUE(waitFor([&] { return !watch.painted.isEmpty(); }, 2000)) << "no repaint at step " << step;
        EXPECT_TRUE(watch.painted.contains(QRect(1, 1, b->FilledWidth(), b->height() - 2))) << "step " << step;
    }
    b->removeEventFilter(&watch);
    // The bar is smooth: one filled part from the left, no segments.
    const QImage image = b->grab().toImage();
    const QColor fill = b->palette().color(QPalette::Highlight);
    for (int x = 1; x < 1 + b->FilledWidth(); ++x) EXPECT_EQ(image.pixelColor(x, b->height() / 2), fill) << x;
}

// The dialog lists every file, also after the user picked its filter again.
TEST_F(FormMainTest, DialogListsFilesWithoutADotWhateverTheFilter) {
    auto* d = form->findChild<QFileDialog*>("dlg");
    ASSERT_NE(d, nullptr);
    auto* model = d->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(d->nameFilters(), QStringList({"所有文件(*.*)"}));
    EXPECT_EQ(model->nameFilters(), QStringList({"*"}));
    d->selectNameFilter("所有文件(*.*)");  // what choosing the one entry of the type box does
    auto* types = d->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    emit types->activated(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->nameFilters(), QStringList({"*"}));
}

// A worker that cannot start: the user is told why, and nothing stays busy.
TEST_F(FormMainTest, WorkerThatCannotStartIsReported) {
    const auto a = dir.Write("a", "abc", 3);
    choose({a});
    trigger("N2");
    hooks.FailNextThreadStart();
    click("btnMake");
    ASSERT_TRUE(waitFor([&] { return box_.count == 1; }));
    EXPECT_TRUE(box_.text.startsWith("无法开始生成摘要：")) << box_.text.toStdString();
    EXPECT_EQ(box_.icon, QMessageBox::Critical);
    EXPECT_FALSE(run.WorkerActive());
    click("btnMake");  // no busy message: the run starts
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(box_.count, 1);
    EXPECT_EQ(entriesFor(a), 1);
}

// Nothing of the dialog outlives it: its completion list goes with it.
TEST_F(FormMainTest, DialogTakesItsCompletionListAlong) {
    auto* d = form->findChild<QFileDialog*>("dlg");
    ASSERT_NE(d, nullptr);
    d->setDirectory(QString::fromStdString(dir.path().string()));
    dir.Write("alpha", "a", 1);
    d->show();
    auto* completer = d->findChild<QCompleter*>();
    ASSERT_NE(completer, nullptr);
    completer->complete();
    completer->popup()->show();
    ASSERT_TRUE(completer->popup()->isVisible());
    d->reject();
    EXPECT_FALSE(completer->popup()->isVisible());
}

// Keys as the window system gives them, to whatever has them: an open menu, else the
// focused control of the window.
void key(QWidget* window, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr) target = QApplication::focusWidget();
    if (target == nullptr) target = window;
    QTest::keyClick(target, k, mods);
}

QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// Every menu item from the keyboard alone: F10 or Alt opens the bar's first menu, the
// arrows move to the item, Enter chooses it; Alt+H opens 帮助.
TEST_F(FormMainTest, EveryMenuItemFromTheKeyboard) {
    form->activateWindow();
    child<QPushButton>("btnMake")->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    std::map<QString, int> chosen;
    for (QAction* a : form->findChildren<QAction*>())
        QObject::connect(a, &QAction::triggered, [&chosen, a] { ++chosen[a->objectName()]; });
    int abouts = 0;
    form->SetAboutHandler([&abouts] { ++abouts; });
    cancelChooser();
    form->SetChecksumChooser([] { return std::optional<QString>(); });
    form->SetSaveChooser([] { return std::optional<QString>(); });
    form->SetFolderChooser([] { return std::optional<QString>(); });

    // The items of 文件 in order, separators skipped by the arrows; 退出 last (it closes).
    const char* const fileItems[] = {"N2", "N4", "VerifyItem", "SaveItem", "Sha256Item", "CompareClipboardItem",
                                     "FolderListItem", "N6"};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(fileItems[k]);
        const bool f10 = k % 2 == 0;  // F10 and a lone Alt by turns
        if (f10) {
            key(form.get(), Qt::Key_F10);
        } else {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::keyPress(target, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(target, Qt::Key_Alt);
        }
        ASSERT_TRUE(waitFor([] { return openMenu() != nullptr; }));
        EXPECT_EQ(openMenu()->objectName(), "N1");
        for (int down = 0; down < k; ++down) key(form.get(), Qt::Key_Down);
        if (k == 0) key(form.get(), Qt::Key_Down);  // the first item is not chosen until an arrow
        if (k == 0) EXPECT_EQ(openMenu()->activeAction()->objectName(), "N2");
        else key(form.get(), Qt::Key_Down);
        ASSERT_NE(openMenu()->activeAction(), nullptr);
        EXPECT_EQ(openMenu()->activeAction()->objectName(), fileItems[k]);
        key(form.get(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return chosen[fileItems[k]] == 1; }));
        ASSERT_TRUE(waitFor([] { return openMenu() == nullptr && QApplication::activeModalWidget() == nullptr; }));
        if (k == 4) EXPECT_TRUE(child<QAction>("Sha256Item")->isChecked());  // the check item, by Enter
        if (k == 7) break;
        // A message box that was shown gives the focus back to the window.
        form->activateWindow();
        child<QPushButton>("btnMake")->setFocus();
        ASSERT_TRUE(waitFor([&] {
            return QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == form.get();
        }));
    }
    EXPECT_FALSE(form->isVisible());  // 退出
    form->show();
    form->activateWindow();
    child<QPushButton>("btnMake")->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    key(form.get(), Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(waitFor([] { return openMenu() != nullptr; }));
    EXPECT_EQ(openMenu()->objectName(), "N7");
    key(form.get(), Qt::Key_Down);
    key(form.get(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return abouts == 1; }));
    // Esc closes an open menu and nothing else.
    key(form.get(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(waitFor([] { return openMenu() != nullptr; }));
    key(form.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return openMenu() == nullptr; }));
    for (const auto& [name, count] : chosen) EXPECT_EQ(count, 1) << name.toStdString();
}

// The shortcuts shown beside the items give their commands, and Esc stops a run.
TEST_F(FormMainTest, ShortcutsGiveTheirCommands) {
    const std::pair<const char*, const char*> shortcuts[] = {
        {"N2", "Ctrl+O"}, {"N4", "F5"}, {"SaveItem", "Ctrl+S"}, {"CompareClipboardItem", "Ctrl+Shift+V"},
        {"N6", "Ctrl+Q"}};
    for (const auto& [name, keys] : shortcuts)
        EXPECT_EQ(child<QAction>(name)->shortcut().toString(QKeySequence::PortableText), keys) << name;
    form->activateWindow();
    child<QPushButton>("btnMake")->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    int chooses = 0;
    form->SetFileChooser([&chooses] {
        ++chooses;
        return std::optional<QStringList>();
    });
    key(form.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return chooses == 1; }));
    const auto path = dir.Write("one", "abc", 3);
    run.ReplaceFileList({path.string()});
    g_holdOpen.store(true);
    OsFile::SetOpenFailureHook(holdOpen);
    key(form.get(), Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return run.WorkerActive(); }));
    key(form.get(), Qt::Key_Escape);  // the focus is on a button: Esc is the window's
    EXPECT_TRUE(run.StopRequested());
    letOpenGo();
    ASSERT_TRUE(waitIdle());
}

// The log's menu from the keyboard acts on the entry at the caret, and Ctrl+Shift+C copies
// that entry's digest.
TEST_F(FormMainTest, LogMenuFromTheCaret) {
    const auto empty = dir.Write("empty", "", 0);
    choose({empty});
    click("Button1");
    ASSERT_TRUE(waitIdle());
    auto* log = child<QPlainTextEdit>("edtMd5Log");
    form->activateWindow();
    log->setFocus();
    QTextCursor caret = log->textCursor();
    caret.movePosition(QTextCursor::Start);
    caret.movePosition(QTextCursor::Down);  // the entry's second line
    log->setTextCursor(caret);
    QApplication::clipboard()->clear();
    // The menu key: the menu opens at the caret with 复制MD5值 for that entry.
    bool seen = false;
    QTimer::singleShot(50, [&] {
        QMenu* menu = openMenu();
        if (menu == nullptr) return;
        auto* copy = menu->findChild<QAction*>("CopyDigest");
        seen = copy != nullptr && copy->isEnabled() &&
               copy->shortcut().toString(QKeySequence::PortableText) == "Ctrl+Shift+C";
        menu->close();
    });
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QApplication::sendEvent(log, &menuKey);
    ASSERT_TRUE(waitFor([&] { return openMenu() == nullptr; }));
    EXPECT_TRUE(seen);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), EmptyDigest);
    // On the entry's closing empty line there is no digest to copy.
    QApplication::clipboard()->clear();
    caret.movePosition(QTextCursor::End);
    log->setTextCursor(caret);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

// Qt's own texts (dialog buttons, context menus) are Chinese whatever the locale.
TEST(QtTexts, ChineseTranslationsAreLoaded) {
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    EXPECT_NE(QCoreApplication::translate("QWidgetTextControl", "Select All"), "Select All");
}

}  // namespace
