// The main window with checksum files and names from outside, headless: verify from the
// menu, drops, the command line, saving, the log's "复制MD5值" and the place panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "FormFiles.h"
#include "GuiWait.h"
#include "TestFiles.h"
#include "MainWindow.h"

using namespace Run;
using namespace QtMain;
using testfiles::ScratchDir;
using guitest::waitFor;
namespace fs = std::filesystem;

namespace {

const std::string AbcHex = "900150983cd24fb0d6963f7d28e17f72";

class FormFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QtForm::SetApplicationTitle("vo文件MD5校验生成器");
        run.ReplaceFileList({});
        // No digest in the clipboard and no setting left by another test.
        QApplication::clipboard()->clear();
        QSettings(QSettings::IniFormat, QSettings::UserScope, "filemd5", "filemd5").clear();
        form = std::make_unique<TFormMain>(run);
        form->show();
        // Closes every message box as it shows, and keeps its text.
        boxWatcher.setInterval(10);
        QObject::connect(&boxWatcher, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text());
                icons.push_back(box->icon());
                box->accept();
            }
        });
        boxWatcher.start();
    }
    void TearDown() override {
        form->close();
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(10)));
        EXPECT_EQ(form->UpdatesOffThread(), 0);
        form.reset();
    }
    QPlainTextEdit* log() { return form->findChild<QPlainTextEdit*>("edtMd5Log"); }
    QStringList lines() { return log()->toPlainText().split('\n'); }
    // The worker has ended and the window shows all it reported.
    bool waitIdle() { return waitFor([this] { return !run.WorkerActive() && form->UpdatesShown(); }); }
    QString place() { return form->findChild<TStatusBar*>("StatusBar1")->Panel(0)->text(); }
    static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }
    // An entry's lines, from its "文件： " line to the blank line after it.
    QStringList entryOf(const fs::path& p) {
        const QStringList all = lines();
        const qsizetype at = all.indexOf("文件： " + q(p));
        if (at < 0) return {};
        QStringList entry;
        for (qsizetype k = at; k < all.size() && !all[k].isEmpty(); ++k) entry << all[k];
        return entry;
    }
    void drop(const std::vector<QUrl>& urls) {
        QMimeData data;
        data.setUrls(QList<QUrl>(urls.begin(), urls.end()));
        // As a drag does it: entering makes the window the drop's target, then the drop.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &event);
        EXPECT_TRUE(event.isAccepted());
    }

    ScratchDir dir;
    TDigestRun run;  // the window's run, which outlives it
    std::unique_ptr<TFormMain> form;
    QTimer boxWatcher;
    QStringList boxes;
    QList<QMessageBox::Icon> icons;
};

TEST_F(FormFilesTest, VerifyFromTheMenuGivesVerdictsTotalsAndThePlace) {
    // The added items come before the separator above 退出, which stays last.
    QMenu* fileMenu = form->findChild<QMenu*>("N1");
    ASSERT_NE(fileMenu, nullptr);
    QStringList names;
    for (QAction* a : fileMenu->actions()) names << a->objectName();
    EXPECT_EQ(names, (QStringList{"N2", "N3", "N4", "ListsSeparator", "VerifyItem", "SaveItem", "Sha256Item",
                                  "CompareClipboardItem", "FolderListItem", "N5", "N6"}));

    const auto good = dir.Write("good", "abc", 3);
    const auto changed = dir.Write("changed", "abcd", 4);
    const std::string sums = AbcHex + "  good\r\n" + AbcHex + " *changed\r\n" + AbcHex + "  missing\r\n";
    const auto list = dir.Write("sums.md5", sums.data(), sums.size());
    form->SetChecksumChooser([list] { return std::optional<QString>(q(list)); });
    form->findChild<QAction*>("VerifyItem")->trigger();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return lines().contains("校验合计：一致 1，不一致 1，无法读取 1"); }));
    const QString upper = QString::fromStdString(AbcHex).toUpper();
    EXPECT_EQ(entryOf(good), (QStringList{"文件： " + q(good), "文件大小：3B", "生成MD5校验值：" + upper, "校验结果：一致"}));
    const QStringList bad = entryOf(changed);
    ASSERT_EQ(bad.size(), 4);
    EXPECT_EQ(bad[3], "校验结果：不一致（应为 " + upper + "）");
    EXPECT_EQ(entryOf(dir.path() / "missing").value(1), "读取失败：文件不存在（No such file or directory）");
    EXPECT_EQ(lines().last(), "");
    ASSERT_TRUE(waitFor([&] { return place() == "3/3"; }));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
}

// A stop in the middle of a verify run, then Generate: the run resumes at the interrupted
// file, neither the checksum file's entry nor the failure before the stop is logged again,
// and the totals come once, at the end, counting that failure.
TEST_F(FormFilesTest, VerifyStopsAndResumesAsARunDoes) {
    dir.Write("a", "abc", 3);
    const auto missing = dir.path() / "missing";
    const std::int64_t bigSize = std::int64_t{600} << 20;
    const auto big = dir.Sparse("big", bigSize);
    dir.Write("c", "abc", 3);
    testfiles::ReferenceMd5 zeros;
    zeros.AddZeros(static_cast<std::uint64_t>(bigSize));
    const std::string sums = AbcHex + "  a\n" + AbcHex + "  missing\n" + zeros.Hex() + "  big\n" + AbcHex + "  c\n";
    const auto list = dir.Write("l.md5", sums.data(), sums.size());
    form->SetChecksumChooser([list] { return std::optional<QString>(q(list)); });
    form->findChild<QAction*>("VerifyItem")->trigger();
    auto* bar = form->findChild<TProgressBar*>("ProgressBar1");
    ASSERT_TRUE(waitFor([&] { return bar->Position() > 1000; }));
    form->findChild<QPushButton*>("btnStop")->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(lines().count("校验结果：一致"), 1);
    EXPECT_EQ(lines().count("文件： " + q(missing)), 1);
    EXPECT_FALSE(lines().join('\n').contains("校验合计"));

    form->findChild<QPushButton*>("btnMake")->click();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return lines().join('\n').contains("校验合计"); }));
    EXPECT_EQ(lines().count("校验文件： " + q(list)), 1);
    EXPECT_EQ(lines().count("校验结果：一致"), 3);
    EXPECT_EQ(entryOf(big).value(3), "校验结果：一致");
    EXPECT_EQ(lines().count("文件： " + q(missing)), 1);
    EXPECT_EQ(lines().filter("校验合计").join('|'), "校验合计：一致 3，不一致 0，无法读取 1");
}

TEST_F(FormFilesTest, DroppedFolderAndFileBecomeTheListAndRun) {
    fs::create_directories(dir.path() / "folder" / "sub");
    const auto b = dir.Write("folder/b", "b", 1);
    const auto a = dir.Write("folder/sub/a", "a", 1);
    const auto single = dir.Write("single", "abc", 3);
    // A name that is not UTF-8 is read by its bytes and shown with a replacement character.
    const auto odd = dir.Write("odd-\xff", "abc", 3);
    drop({QUrl::fromLocalFile(q(dir.path() / "folder")), QUrl::fromLocalFile(q(single)),
          QUrl("file://" + QString::fromLatin1(QByteArray(odd.c_str()).toPercentEncoding("/")))});
    ASSERT_TRUE(waitFor([this] { return run.WorkerActive() || !run.FileList().Entries().empty(); }));
    ASSERT_TRUE(waitIdle());
    const auto entries = run.FileList().Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].FileName, b.string());
    EXPECT_EQ(entries[1].FileName, a.string());
    EXPECT_EQ(entries[2].FileName, single.string());
    EXPECT_EQ(entries[3].FileName, odd.string());
    for (const auto& e : entries) EXPECT_TRUE(e.Done) << e.FileName;
    const QStringList shown = entryOf(dir.path() / "odd-\xef\xbf\xbd");
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2], "生成MD5校验值：" + QString::fromStdString(AbcHex).toUpper());
}

TEST_F(FormFilesTest, ADroppedChecksumFileIsVerified) {
    dir.Write("good", "abc", 3);
    const std::string sums = AbcHex + "  good\n";
    const auto list = dir.Write("list.MD5", sums.data(), sums.size());
    drop({QUrl::fromLocalFile(q(list))});
    ASSERT_TRUE(waitFor([&] { return lines().contains("校验合计：一致 1，不一致 0，无法读取 0"); }));
    EXPECT_TRUE(lines().contains("校验文件： " + q(list)));
}

TEST_F(FormFilesTest, CommandLineNamesRunAndAChecksumFileIsVerified) {
    fs::create_directories(dir.path() / "d");
    const auto x = dir.Write("d/x", "abc", 3);
    const auto y = dir.Write("y", "", 0);
    const std::string folder = dir.path().string();
    form->OpenNamed(FormFiles::NamesFromCommandLine({"filemd5", "d", "y"}, folder));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entryOf(x).value(0), "文件： " + q(x));
    EXPECT_EQ(entryOf(y).value(1), "文件大小：0B");
    EXPECT_TRUE(waitFor([&] { return place() == "2/2"; }));  // the place is shown without a wait

    const std::string sums = AbcHex + "  d/x\n";
    dir.Write("check.md5", sums.data(), sums.size());
    form->OpenNamed(FormFiles::NamesFromCommandLine({"filemd5", "check.md5"}, folder));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return lines().contains("校验合计：一致 1，不一致 0，无法读取 0"); }));
}

// Names on the command line that are not there, and a dropped folder that cannot be opened,
// are said in a warning, as the file dialog says it; the other names run.
fs::path g_shutFolder;
TEST_F(FormFilesTest, NamesNotThereAndFoldersNotOpenedAreSaid) {
    const auto small = dir.Write("small.txt", "abc", 3);
    const std::string folder = dir.path().string();
    form->OpenNamed(FormFiles::NamesFromCommandLine({"filemd5", "nosuch.txt", "small.txt"}, folder));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(boxes[0], "找不到文件：\n" + q(dir.path() / "nosuch.txt"));
    EXPECT_EQ(icons[0], QMessageBox::Warning);
    EXPECT_EQ(entryOf(small).value(2), "生成MD5校验值：" + QString::fromStdString(AbcHex).toUpper());
    EXPECT_TRUE(waitFor([&] { return place() == "1/1"; }));
    EXPECT_EQ(lines().filter("文件： ").size(), 1);

    fs::create_directories(dir.path() / "shut");
    dir.Write("shut/inside", "x", 1);
    g_shutFolder = dir.path() / "shut";
    FolderFiles::ForTests::SetFolderFailureHook([](const fs::path& p) { return p == g_shutFolder ? EACCES : 0; });
    drop({QUrl::fromLocalFile(q(g_shutFolder))});
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 2; }));
    FolderFiles::ForTests::SetFolderFailureHook(nullptr);
    EXPECT_EQ(boxes[1], "无法打开文件夹：\n" + q(g_shutFolder) + "：没有读取权限（Permission denied）");
    EXPECT_EQ(icons[1], QMessageBox::Warning);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(entryOf(g_shutFolder / "inside").isEmpty());
}

// md5sum -c (or sha256sum -c) run from inside folder over the list there: true when it passes.
bool checkedBy(const char* tool, const fs::path& folder, const std::string& list) {
    const std::string command = "cd '" + folder.string() + "' && " + tool + " -c --quiet '" + list + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// "为文件夹生成校验文件...": every file under the folder, hidden ones and those reached by a
// link, in the byte order of their names below it; a link back up is named in the log, a link
// to another folder is not followed. Saved into the folder over an older list (which was
// digested, and is left out), md5sum -c passes from inside it, and sha256sum -c for SHA-256.
TEST_F(FormFilesTest, AFolderFromTheMenuGivesAListThatMd5sumChecks) {
    const fs::path top = dir.path() / "top";
    fs::create_directories(top / "a" / "deep");
    fs::create_directories(top / ".hidden-dir");
    fs::create_directories(dir.path() / "other");
    const char* const names[] = {"a.txt", "a/deep/b", "a b", ".hidden", ".hidden-dir/x", "new\nline", "back\\slash",
                                 "old.md5"};
    for (const char* name : names) dir.Write(std::string("top/") + name, name, std::strlen(name));
    dir.Write("other/not-listed", "x", 1);
    fs::create_symlink(top / "a.txt", top / "link-to-file");
    fs::create_symlink(top, top / "a" / "loop");
    fs::create_symlink(dir.path() / "other", top / "outside");
    form->SetFolderChooser([&] { return std::optional<QString>(q(top)); });
    form->findChild<QAction*>("Sha256Item")->trigger();  // SHA-256 beside the MD5
    QAction* item = form->findChild<QAction*>("FolderListItem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "为文件夹生成校验文件...");
    item->trigger();
    ASSERT_TRUE(waitIdle());
    QStringList logged;
    for (const QString& line : lines())
        if (line.startsWith("文件： ")) logged << line.mid(4);
    // Byte order below the folder: "a b" < "a.txt" < "a/deep/b"; a name's line break shows as \n.
    const QString t = q(top) + "/";
    EXPECT_EQ(logged, (QStringList{t + ".hidden", t + ".hidden-dir/x", t + "a b", t + "a.txt", t + "a/deep/b",
                                   t + "back\\slash", t + "link-to-file", t + "new\\nline", t + "old.md5"}));
    const QStringList all = lines();
    const qsizetype loops = all.indexOf("通向上层文件夹（循环），未进入：");
    ASSERT_GE(loops, 0) << lines().join('\n').toStdString();
    EXPECT_EQ(all.value(loops + 1), q(top / "a" / "loop"));
    EXPECT_FALSE(lines().join('\n').contains("outside")) << "a link to another folder is neither entered nor named";

    // SHA-256 first: the MD5 list then replaces old.md5, whose digest the SHA-256 list holds.
    form->SetSaveChooser([&] { return std::optional<QString>(q(top / "SHA256SUMS")); });
    form->findChild<QAction*>("SaveItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 1; }));
    EXPECT_TRUE(boxes[0].startsWith("已保存 9 个文件的SHA-256值")) << boxes[0].toStdString();
    EXPECT_TRUE(checkedBy("sha256sum", top, "SHA256SUMS"));
    form->SetSaveChooser([&] { return std::optional<QString>(q(top / "old.md5")); });
    form->findChild<QAction*>("SaveItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 2; }));
    EXPECT_TRUE(boxes[1].startsWith("已保存 8 个文件的MD5值")) << boxes[1].toStdString();
    EXPECT_TRUE(checkedBy("md5sum", top, "old.md5"));
    // The checks can fail: a file changed under the list is found.
    dir.Write("top/a/deep/b", "changed", 7);
    EXPECT_FALSE(checkedBy("md5sum", top, "old.md5"));
}

// Verifying a list for a folder also names the files now in the folder that it does not hold,
// with no digest or verdict (nothing was compared), beside the changed and the missing; a
// list that names a file outside its folder is no folder's list and gets no such entries.
TEST_F(FormFilesTest, VerifyingAFoldersListNamesItsNewFiles) {
    const fs::path top = dir.path() / "top";
    fs::create_directories(top / "sub");
    for (const char* name : {"kept", "changed", "gone", "sub/kept"}) dir.Write(std::string("top/") + name, "abc", 3);
    std::string sums;
    for (const char* name : {"kept", "changed", "gone", "sub/kept"}) sums += AbcHex + "  " + name + "\n";
    const auto list = dir.Write("top/list.md5", sums.data(), sums.size());
    dir.Write("top/changed", "abcd", 4);
    fs::remove(top / "gone");
    const auto fresh = dir.Write("top/sub/fresh", "x", 1);
    const auto hidden = dir.Write("top/.fresh", "y", 1);
    form->SetChecksumChooser([&] { return std::optional<QString>(q(list)); });
    form->findChild<QAction*>("VerifyItem")->trigger();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return lines().contains("校验合计：一致 2，不一致 1，无法读取 1"); }));
    EXPECT_EQ(entryOf(fresh), (QStringList{"文件： " + q(fresh), "新文件：不在校验文件中"}));
    EXPECT_EQ(entryOf(hidden), (QStringList{"文件： " + q(hidden), "新文件：不在校验文件中"}));
    EXPECT_TRUE(entryOf(top / "changed").value(3).startsWith("校验结果：不一致（应为")) << entryOf(top / "changed").join('|').toStdString();
    EXPECT_TRUE(entryOf(top / "gone").value(1).startsWith("读取失败：文件不存在")) << entryOf(top / "gone").join('|').toStdString();
    EXPECT_TRUE(entryOf(list).isEmpty()) << "the list itself is not new";
    EXPECT_EQ(lines().count("新文件：不在校验文件中"), 2);
    const QStringList all = lines();
    const qsizetype totals = all.indexOf("校验合计：一致 2，不一致 1，无法读取 1");
    EXPECT_GT(totals, all.indexOf("文件： " + q(fresh)));
    EXPECT_EQ(all.value(totals + 1), "新文件 2 个，不在校验文件中");

    // A stranger's list naming a file beside its folder: no audit.
    const std::string outside = AbcHex + "  kept\n" + AbcHex + "  ../elsewhere\n";
    const auto partial = dir.Write("top/partial.md5", outside.data(), outside.size());
    form->SetChecksumChooser([&] { return std::optional<QString>(q(partial)); });
    form->findChild<QAction*>("VerifyItem")->trigger();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitFor([&] { return lines().contains("校验合计：一致 1，不一致 0，无法读取 1"); }));
    EXPECT_EQ(lines().count("新文件：不在校验文件中"), 2) << "only the first verify's";
}

TEST_F(FormFilesTest, SaveWritesTheLoggedDigestsAndCopyTakesOneEntrysDigest) {
    const auto a = dir.Write("a b", "abc", 3);
    const auto locked = dir.Fifo("pipe");  // cannot be read: a failure entry, not saved
    form->SetFileChooser([=] { return std::optional<QStringList>(QStringList{q(a), q(locked)}); });
    form->findChild<QPushButton*>("Button1")->click();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(entryOf(locked).size(), 2);

    // A file already there is replaced: the dialog has asked.
    const auto target = dir.Write("out.md5", "old", 3);
    form->SetSaveChooser([&] { return std::optional<QString>(q(target)); });
    form->findChild<QAction*>("SaveItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty(); }));
    EXPECT_TRUE(boxes[0].contains("1 个读取失败的文件没有写入")) << boxes[0].toStdString();
    std::ifstream in(target);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, AbcHex + "  a b\n");

    // The context menu of a point inside the entry of a: Qt's own items, then the digest.
    const QTextBlock block = log()->document()->findBlockByNumber(1);  // "文件大小：3B"
    ASSERT_EQ(block.text(), "文件大小：3B");
    QTextCursor cursor(block);
    const QPoint inside = log()->cursorRect(cursor).center();
    std::unique_ptr<QMenu> menu(form->LogContextMenu(inside));
    QStringList items;
    for (QAction* act : menu->actions()) items << act->objectName();
    EXPECT_TRUE(items.contains("edit-copy"));
    EXPECT_TRUE(items.contains("select-all"));
    EXPECT_EQ(items.last(), "CopyDigest");
    QAction* copy = menu->findChild<QAction*>("CopyDigest");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "复制MD5值");
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(AbcHex).toUpper());

    // On the failure entry there is no digest to copy.
    const QTextBlock failed = log()->document()->findBlockByNumber(5);
    ASSERT_TRUE(failed.text().startsWith("读取失败："));
    std::unique_ptr<QMenu> none(form->LogContextMenu(log()->cursorRect(QTextCursor(failed)).center()));
    EXPECT_FALSE(none->findChild<QAction*>("CopyDigest")->isEnabled());
}

const std::string AbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// "同时计算SHA-256": off at first, each entry then gains its SHA-256 line, the setting outlives
// the window, .sha256 is saved in sha256sum's format, and off again the entries are as before.
TEST_F(FormFilesTest, Sha256ItemAddsTheLineAndIsRemembered) {
    const auto a = dir.Write("a b", "abc", 3);
    QAction* item = form->findChild<QAction*>("Sha256Item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "同时计算SHA-256");
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    form->SetFileChooser([=] { return std::optional<QStringList>(QStringList{q(a)}); });
    form->findChild<QPushButton*>("Button1")->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entryOf(a), QStringList({"文件： " + q(a), "文件大小：3B", "生成MD5校验值：900150983CD24FB0D6963F7D28E17F72",
                                       "生成SHA256校验值：" + QString::fromStdString(AbcSha256).toUpper()}));

    const auto target = dir.path() / "out.sha256";
    form->SetSaveChooser([&] { return std::optional<QString>(q(target)); });
    form->findChild<QAction*>("SaveItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(boxes[0], "已保存 1 个文件的SHA-256值：" + q(target));
    std::ifstream in(target);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, AbcSha256 + "  a b\n");

    // A new window (as at the next start) has it on; turned off, entries are as before.
    form.reset();
    form = std::make_unique<TFormMain>(run);
    form->show();
    item = form->findChild<QAction*>("Sha256Item");
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    form->SetFileChooser([=] { return std::optional<QStringList>(QStringList{q(a)}); });
    form->findChild<QPushButton*>("Button1")->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(entryOf(a), QStringList({"文件： " + q(a), "文件大小：3B", "生成MD5校验值：900150983CD24FB0D6963F7D28E17F72"}));
    form.reset();
    form = std::make_unique<TFormMain>(run);
    EXPECT_FALSE(form->findChild<QAction*>("Sha256Item")->isChecked());
}

// A SHA-256 copied from a page: the run computes SHA-256 without the setting, the entry of the
// file that has it gains the clipboard's line, and "比对剪贴板中的校验值" names that file; other
// texts give the other two messages.
TEST_F(FormFilesTest, ClipboardDigestMarksTheEntryAndTheMenuComparesTheLog) {
    const auto a = dir.Write("a", "abc", 3);
    const auto other = dir.Write("other", "abd", 3);
    QApplication::clipboard()->setText(QString::fromStdString("SHA256 (abc.iso) = " + AbcSha256 + "\n"));
    form->SetFileChooser([=] { return std::optional<QStringList>(QStringList{q(a), q(other)}); });
    form->findChild<QPushButton*>("Button1")->click();
    ASSERT_TRUE(waitIdle());
    const QStringList entry = entryOf(a);
    ASSERT_EQ(entry.size(), 5);
    EXPECT_EQ(entry[3], "生成SHA256校验值：" + QString::fromStdString(AbcSha256).toUpper());
    EXPECT_EQ(entry[4], "校验结果：与剪贴板中的值一致");
    EXPECT_EQ(entryOf(other).size(), 4);  // its SHA-256 line, no clipboard line
    EXPECT_EQ(form->findChild<QAction*>("CompareClipboardItem")->text(), "比对剪贴板中的校验值");

    form->findChild<QAction*>("CompareClipboardItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0], "与剪贴板中的校验值一致：\n" + q(a));

    // The MD5 of the other file, as spaced upper-case pairs.
    QApplication::clipboard()->setText("MD5: " + QString("49 11 E5 16 E5 AA 21 D3 27 51 2E 0C 8B 19 76 16"));
    form->findChild<QAction*>("CompareClipboardItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[1], "与剪贴板中的校验值一致：\n" + q(other)) << boxes[1].toStdString();

    QApplication::clipboard()->setText("md5 " + QString(32, '0'));
    form->findChild<QAction*>("CompareClipboardItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 3; }));
    EXPECT_EQ(boxes[2], "日志中没有与剪贴板中的校验值一致的文件。剪贴板中的校验值：\n" + QString(32, '0'));

    QApplication::clipboard()->setText("no digest here");
    form->findChild<QAction*>("CompareClipboardItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 4; }));
    EXPECT_EQ(boxes[3], "剪贴板中没有MD5或SHA-256校验值");

    // A run now: no SHA-256 line (nothing asks for it), no clipboard line.
    run.ReplaceFileList({a.string()});
    form->findChild<QPushButton*>("btnMake")->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(lines().count("校验结果：与剪贴板中的值一致"), 1);
    EXPECT_EQ(lines().mid(lines().lastIndexOf("文件： " + q(a))).size(), 4);  // three lines and the blank
}

// Hashed with SHA-256 off, then a page's SHA-256 copied: the comparison says that the log has
// no SHA-256 and how to get it, not that no file matches; run again with the item on, it matches.
TEST_F(FormFilesTest, ComparingASha256WithALogWithoutOneSaysHowToGetIt) {
    const auto a = dir.Write("a", "abc", 3);
    form->SetFileChooser([=] { return std::optional<QStringList>(QStringList{q(a)}); });
    form->findChild<QPushButton*>("Button1")->click();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(entryOf(a).size(), 3);  // no SHA-256 line
    QApplication::clipboard()->setText(QString::fromStdString(AbcSha256 + "  abc.iso\n"));
    form->findChild<QAction*>("CompareClipboardItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0], "剪贴板中有SHA-256校验值，但日志中的文件都没有计算SHA-256，未比对。"
                        "请在“文件”菜单中勾选“同时计算SHA-256”，再点“生成摘要”。");
    form->findChild<QAction*>("Sha256Item")->trigger();
    form->findChild<QPushButton*>("Button1")->click();
    ASSERT_TRUE(waitIdle());
    form->findChild<QAction*>("CompareClipboardItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes[1], "与剪贴板中的校验值一致：\n" + q(a));
}

// The log copied to be mailed, or "复制MD5值": the program's own text is no reference (entries
// would match themselves). Ownership is the display's: the offscreen platform has none.
TEST_F(FormFilesTest, OwnClipboardTextIsNoReference) {
    if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no clipboard owner offscreen; run under xcb";
    const auto a = dir.Write("a", "abc", 3);
    form->SetFileChooser([=] { return std::optional<QStringList>(QStringList{q(a)}); });
    form->findChild<QPushButton*>("Button1")->click();
    ASSERT_TRUE(waitIdle());
    log()->selectAll();
    log()->copy();
    ASSERT_TRUE(waitFor([] { return QApplication::clipboard()->ownsClipboard(); }));
    waitFor([] { return false; }, 300);  // the window hears of the change
    form->findChild<QPushButton*>("btnMake")->click();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(lines().count("校验结果：与剪贴板中的值一致"), 0) << log()->toPlainText().toStdString();
    form->findChild<QAction*>("CompareClipboardItem")->trigger();
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0], "剪贴板中的内容是从本程序复制的，不与日志比对。");
}

TEST_F(FormFilesTest, ADroppedSha256SumsListIsVerified) {
    dir.Write("good", "abc", 3);
    const std::string sums = AbcSha256 + "  good\nMD5 (good) = " + AbcHex + "\n" + std::string(56, 'a') + "  good\n";
    const auto list = dir.Write("SHA256SUMS", sums.data(), sums.size());
    drop({QUrl::fromLocalFile(q(list))});
    ASSERT_TRUE(waitFor([&] { return lines().contains("校验合计：一致 2，不一致 0，无法读取 0"); }));
    EXPECT_TRUE(lines().contains("格式不对的行：1 行（第 3 行），未校验"));
}

}  // namespace
