// The main window: its controls, menu and commands, and the window side of the digest run.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QProgressBar>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

#include "DigestRun.h"
#include "HandOver.h"

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace UnitMd5Main {

// The application's title: the task-bar entry and the caption of message boxes.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// Names a control as in its window's table and puts it at its place in its parent.
template <class W>
W* Placed(W* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(name);
    control->setGeometry(left, top, width, height);
    return control;
}

// The dialog font of the program's windows, at a height in pixels (11 = 8 points at 96 dpi).
QFont UiFont(int pixelHeight);
// The program's icon, in all its sizes.
QIcon ProgramIcon();

// A progress bar with the integer range of a classic Windows control: the position is kept
// within [0, maximum], and a maximum of 0 shows an empty bar instead of a busy indicator.
class TProgressBar : public QProgressBar {
public:
    explicit TProgressBar(QWidget* parent = nullptr);
    void SetMax(std::int64_t max);
    void SetPosition(std::int64_t position);
    int Max() const { return max_; }
    int Position() const { return position_; }

private:
    void refresh();
    int max_ = 100;
    int position_ = 0;
};

// A status bar with three panels: 150 and 150 pixels wide, the third takes the rest.
class TStatusBar : public QWidget {
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    QLabel* Panel(int index) const { return panels_[index]; }
    int PanelWidth(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* panels_[3];
};

// Carries hand-over functions to the thread of a Qt object; Qt drops them if the object is
// destroyed first.
class TQtTarget final : public HandOverTarget {
public:
    explicit TQtTarget(QObject* object) : object_(object) {}
    bool OnTargetThread() const override;
    void Post(std::function<void()> fn) override;

private:
    QObject* object_;
};

class TFormMain : public QMainWindow, public RunWindow {
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Replaces the file dialog (tests): returns the chosen paths, or nothing for "cancel".
    using FileChooser = std::function<std::optional<QStringList>()>;
    void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    // Shows the About box; set by start-up once the box exists.
    void SetAboutHandler(std::function<void()> handler) { aboutHandler_ = std::move(handler); }

    // Window updates that were made from a thread other than the window's (tests: always 0).
    int UpdatesOffThread() const { return updatesOffThread_.load(); }

    // RunWindow: called by the worker, carried out on the window's thread.
    void ShowFileName(const std::string& path) override;
    void SetBarMaximum(std::int64_t steps) override;
    void AppendLog(const std::vector<std::string>& lines) override;
    void SendDigestMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void Button1Click();
    void N2Click();
    void btnMakeClick();
    void N4Click();
    void btnStopClick();
    void btncloseClick();
    void N6Click();
    void MD51Click();
    bool FormCloseQuery();
    void DigestProgress(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

    void ChooseFiles();
    void buildControls();
    void buildMenu();
    void centreOnAllMonitors();
    void checkThread();

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* edtFileName;
    QPushButton* Button1;
    QWidget* Panel1;
    QPushButton* btnMake;
    QPushButton* btnStop;
    QPushButton* btnclose;
    QGroupBox* GroupBox2;
    QPlainTextEdit* edtMd5Log;
    TStatusBar* StatusBar1;
    TProgressBar* ProgressBar1;
    QFileDialog* dlg;
    QMenu* N1;
    QAction* N2;
    QAction* N3;
    QAction* N4;
    QAction* N5;
    QAction* N6;
    QMenu* N7;
    QAction* MD51;

    TQtTarget target_{this};
    THandOver handOver_;
    FileChooser fileChooser_;
    std::function<void()> aboutHandler_;
    std::atomic<int> updatesOffThread_{0};
};

}  // namespace UnitMd5Main
