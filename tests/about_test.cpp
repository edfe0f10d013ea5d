// The About box: its texts, its link, and its showing during a run.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "GuiWait.h"
#include "TestFiles.h"
#include "AboutBox.h"
#include "MainWindow.h"

using namespace AboutBox;
using guitest::waitFor;

// Receives the addresses the desktop opener is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Filled in the order the handler is called, so a test can check both how many addresses were
    // opened and which ones.
    QList<QUrl> urls;
public slots:
    // This must be a slot because QDesktopServices::setUrlHandler calls the handler by the method
    // name "open", passing the QUrl.
    void open(const QUrl& url) { urls << url; }
};

namespace {

const QString Title = "vo文件MD5校验生成器";

// A missing label is reported as a test failure but returns an empty string rather than
// dereferencing null, so the other checks in the test still run.
QString textOf(QWidget& box, const char* name) {
    auto* label = box.findChild<QLabel*>(name);
    EXPECT_NE(label, nullptr) << name;
    return label != nullptr ? label->text() : QString();
}

// Sends a press and then a release at the label's centre with sendEvent, so the label's handlers
// have finished before this returns. The release carries NoButton because no button is held once
// it is let go.
void clickLabel(QLabel* label) {
    const QPointF at(label->width() / 2.0, label->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    QApplication::sendEvent(label, &release);
}

// Runs step once the box is up, from inside its modal loop.
void whenShown(QDialog& box, std::function<void()> step) {
    // A zero-delay timer fires only once the event loop turns, and that loop is the modal one that
    // exec() enters right after. The ASSERT returns only from the lambda, so step is skipped if
    // the box never becomes visible. The box is captured by reference and must outlive the timer.
    QTimer::singleShot(0, &box, [&box, step] {
        ASSERT_TRUE(waitFor([&] { return box.isVisible(); }));
        step();
    });
}

class AboutBoxTest : public ::testing::Test {
protected:
    // The title is set before the box is built because its texts are taken at creation. The about
    // handler makes the Help menu's action run the box modally.
    void SetUp() override {
        QtForm::SetApplicationTitle(Title);
        run.ReplaceFileList({});
        form = std::make_unique<QtMain::TFormMain>(run);
        box = std::make_unique<TAboutBox>(form.get());
        form->SetAboutHandler([this] { box->exec(); });
        form->show();
    }
    // The box has the form as its Qt parent, so it is reset first. Deleting it takes it out of the
    // form's children; resetting the form first would delete the box under its unique_ptr.
    void TearDown() override {
        run.StopRun();
        form->close();
        ASSERT_TRUE(run.WaitForWorkerEnd(std::chrono::seconds(10)));
        box.reset();
        form.reset();
    }
    Run::TDigestRun run;  // the window's run, which outlives it
    std::unique_ptr<QtMain::TFormMain> form;
    std::unique_ptr<TAboutBox> box;
};

TEST_F(AboutBoxTest, TextsAreSetOnceAtCreation) {
    EXPECT_FALSE(box->isVisible());
    // The title changes at the end of the first showing, yet the second showing still expects
    // Title. This proves the texts are fixed when the box is created.
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        whenShown(*box, [this] { box->findChild<QPushButton*>("OKButton")->click(); });
        EXPECT_EQ(box->exec(), QDialog::Accepted);
        EXPECT_EQ(box->windowTitle(), "关于" + Title);
        EXPECT_EQ(textOf(*box, "ProductName"), Title);
        EXPECT_EQ(textOf(*box, "Version"), "Version : 1.0.0.4");
        EXPECT_EQ(textOf(*box, "Label3"), QString("https://filemd5.example.org/"));
        // A title changed later does not reach a box that exists already.
        QtForm::SetApplicationTitle("another title");
    }
    EXPECT_EQ(box->size(), QSize(298, 213));
    EXPECT_TRUE(box->findChild<QPushButton*>("OKButton")->isDefault());
}

// The English title is longer than its label: it is shown whole over two lines, above the
// version, not cut; the Chinese one keeps its one line.
TEST_F(AboutBoxTest, ALongTitleIsNotCut) {
    // Each title gets a fresh box built after the title is set. Its needed size is measured in a
    // rectangle 1000 pixels tall, so wrapped text can grow downward before it is compared with the
    // label's inside.
    for (const QString& title : {QString("vo File MD5 Checksum Generator"), Title}) {
        SCOPED_TRACE(title.toStdString());
        QtForm::SetApplicationTitle(title);
        TAboutBox shown(form.get());
        auto* name = shown.findChild<QLabel*>("ProductName");
        ASSERT_NE(name, nullptr);
        const QRect inside = name->contentsRect();
        const int flags = name->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
        const QRect needed = name->fontMetrics().boundingRect(QRect(0, 0, inside.width(), 1000), flags, name->text());
        EXPECT_LE(needed.width(), inside.width());
        EXPECT_LE(needed.height(), inside.height());
        // The title must end at or above the top of the version label, so the two never overlap.
        EXPECT_LE(name->geometry().bottom(), shown.findChild<QLabel*>("Version")->geometry().top());
        if (title == Title) {
            EXPECT_EQ(name->height(), 13);
        }
    }
}

TEST_F(AboutBoxTest, HelpMenuShowsTheBoxModally) {
    bool wasModal = false;
    whenShown(*box, [&] {
        wasModal = QApplication::activeModalWidget() == box.get();
        box->accept();
    });
    // trigger() returns only after the box's modal loop ends, so wasModal has already been set
    // when it is checked.
    form->findChild<QAction*>("MD51")->trigger();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(box->isVisible());
}

TEST_F(AboutBoxTest, LinkOpensTheTrimmedAddressAndClosesTheBox) {
    UrlCatcher catcher;
    // Sends https opens to the catcher instead of a browser. The handler is unset right after exec
    // so later tests are not affected.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    auto* link = box->findChild<QLabel*>("Label3");
    // Spaces, a tab and CRLF around the address check that it is trimmed before it is opened.
    link->setText(" \t https://filemd5.example.org/about \r\n");
    whenShown(*box, [link] { clickLabel(link); });
    const int result = box->exec();
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), "https://filemd5.example.org/about");
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
}

TEST_F(AboutBoxTest, FailedOpenShowsAStopBoxAndTheBoxStaysOpen) {
    struct Case {
        const char* caption;
        bool openerCalled;
    };
    // An opener that fails, and addresses no browser should be handed.
    for (const Case& c : {Case{"https://filemd5.example.org/", true}, Case{"file:///etc/passwd", false},
                          Case{"not an address", false}}) {
        SCOPED_TRACE(c.caption);
        bool called = false;
        box->SetUrlOpener([&](const QUrl&) {
            called = true;
            return false;
        });
        box->findChild<QLabel*>("Label3")->setText(c.caption);
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        qsizetype buttons = 0;
        bool stillOpen = false;
        whenShown(*box, [&] {
            // This timer is queued before the click. clickLabel blocks inside the message box's
            // own modal loop, and this timer fires there, reads the message and accepts it.
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(waitFor([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
                auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                title = message->windowTitle();
                text = message->text();
                icon = message->icon();
                buttons = message->buttons().size();
                message->accept();
            });
            clickLabel(box->findChild<QLabel*>("Label3"));  // returns once the message is gone
            stillOpen = box->isVisible();
            // OK closes the box that is still open, which is why exec() returns Accepted and not
            // Rejected.
            box->findChild<QPushButton*>("OKButton")->click();
        });
        EXPECT_EQ(box->exec(), QDialog::Accepted);
        EXPECT_EQ(called, c.openerCalled);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(title, Title);
        EXPECT_TRUE(text.contains(c.caption)) << text.toStdString();
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_EQ(buttons, 1);
    }
}

TEST_F(AboutBoxTest, ProgressGoesOnWhileTheBoxIsShown) {
    testfiles::ScratchDir dir;
    // A sparse file of 3 GiB (3 << 30 bytes) takes long enough to digest that progress is still
    // being made while the box is shown.
    const auto big = dir.Sparse("big", std::int64_t{3} << 30);
    form->SetFileChooser([&] { return std::optional<QStringList>(QStringList{QString::fromStdString(big.string())}); });
    form->findChild<QPushButton*>("Button1")->click();
    auto* bar = form->findChild<QtMain::TProgressBar*>("ProgressBar1");
    // Waits until the run has started moving the bar, so that a later rise in position shows the
    // work went on during the modal loop.
    ASSERT_TRUE(waitFor([&] { return bar->Position() > 0; }));
    int atOpen = -1, whileOpen = -1;
    whenShown(*box, [&] {
        atOpen = bar->Position();
        waitFor([&] { return bar->Position() > atOpen; }, 10000);
        whileOpen = bar->Position();
        box->accept();
    });
    form->findChild<QAction*>("MD51")->trigger();
    EXPECT_GT(whileOpen, atOpen);
    // After the box closes, the run is either still going or the bar has reached its maximum.
    EXPECT_TRUE(run.WorkerActive() || bar->Position() == bar->Max());
}

}  // namespace

#include "about_test.moc"
