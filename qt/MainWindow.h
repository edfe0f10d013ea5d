// The main window (Qt): controls made from the window description, its commands handed to
// the toolkit-free decisions, and the window side of the digest run. Namespace QtMain.
#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ArrivingNames.h"
#include "DigestRun.h"
#include "FormCommands.h"
#include "HandOver.h"
#include "QtForm.h"
#include "UpdateQueue.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace QtMain {

// The window shows a run and carries out its updates: the run's names read unqualified here.
using namespace Run;

using QtForm::TProgressBar;
using QtForm::TStatusBar;

// The open dialog: several existing files; every file is listed whatever filter the user
// picks, and a typed name that does not exist is reported instead of dropped.
class TOpenDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget* parent);
    void accept() override;

protected:
    void done(int result) override;

private:
    void listEveryFile();
};

// Carries functions to the thread of a Qt object; Qt drops them if the object is destroyed
// first.
class TQtTarget final : public HandOverTarget {
public:
    explicit TQtTarget(QObject* object) : object_(object) {}
    bool OnTargetThread() const override;
    void Post(std::function<void()> fn) override;
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> fn) override;

private:
    QObject* object_;
};

class TFormMain : public QMainWindow, private UpdateSink, private FormCommands::FormHost {
    Q_OBJECT
public:
    // The window shows run, which outlives it.
    explicit TFormMain(TDigestRun& run, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Replaces the file dialog (tests): returns the chosen paths, or nothing for "cancel".
    using FileChooser = std::function<std::optional<QStringList>()>;
    void SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }
    // Replace the checksum file dialogs (tests): a path, or nothing for "cancel".
    using PathChooser = std::function<std::optional<QString>()>;
    void SetChecksumChooser(PathChooser chooser) { checksumChooser_ = std::move(chooser); }
    void SetSaveChooser(PathChooser chooser) { saveChooser_ = std::move(chooser); }
    void SetFolderChooser(PathChooser chooser) { folderChooser_ = std::move(chooser); }
    // Names from outside (the command line; drops come here too), as the system's bytes.
    void OpenNamed(const std::vector<std::string>& names);
    // Names another start of the program handed over: gathered while more keep coming, then
    // the list and a run, or added to the list of the run that goes on (InstanceChannel.cpp).
    void NamesArrived(const std::vector<std::string>& names);
    // The log's context menu for a point in its viewport (the caller owns and shows it).
    QMenu* LogContextMenu(const QPoint& pos);
    // The same for the caret, where the menu key and Shift+F10 open it, and where it shows.
    QMenu* LogContextMenuAtCaret(QPoint& where);

    // Shows the About box; set by start-up once the box exists.
    void SetAboutHandler(std::function<void()> handler) { aboutHandler_ = std::move(handler); }

    // Window updates that were made from a thread other than the window's (tests: always 0).
    int UpdatesOffThread() const { return updatesOffThread_.load(); }

    // Everything the run has reported so far is on screen (or dropped by a close).
    bool UpdatesShown() const { return updates_.Idle(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // FormHost
    std::optional<std::vector<std::string>> ChooseFiles() override;
    void ShowMessage(const std::string& text, bool error) override;
    void ShowWarning(const std::string& text) override;
    void CloseWindow() override;
    void ListGrew(std::size_t length) override;
    void ShowAbout() override;
    TDigestRun& Run() override { return run_; }
    RunWindow& Window() override { return updates_; }
    std::optional<std::string> ChooseChecksumFile() override;
    std::optional<std::string> ChooseSaveFile() override;
    std::optional<std::string> ChooseFolder() override;
    bool Sha256On() const override { return sha256On_; }
    void SetSha256On(bool on) override;
    bool StoredSha256On() override;
    void StoreSha256On(bool on) override;
    FormCommands::ClipboardRead ReadClipboard() override;

    // UpdateSink: a piece of the run's updates, on the window's thread.
    void ApplyUpdates(std::span<const Update> updates) override;

    void FormCreate();
    void command(FormDescription::Command c);
    void buildMenu();
    void setUpKeys();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool openMenu(QMenu* menu);  // null: the first
    void copyDigestAtCaret();
    void centreOnAllMonitors();
    void appendEntries(const QString& text);
    void checkThread();
    void setUpChecksumFiles();  // drops, the log's menu, and the window's start (MainWindowFiles.cpp)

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
    TOpenDialog* dlg;

    TDigestRun& run_;
    TQtTarget target_{this};
    TUpdateQueue updates_{target_, *this};  // the worker's updates, shown once per frame
    FileChooser fileChooser_;
    PathChooser checksumChooser_;
    PathChooser saveChooser_;
    PathChooser folderChooser_;
    std::function<void()> aboutHandler_;
    // Names handed over, not yet a list; a closed window starts nothing with them.
    ArrivingNames::TNameArrivals arrivals_{target_, *this, [this] { return isVisible(); }};
    std::atomic<int> updatesOffThread_{0};
    bool sha256On_ = false;       // "同时计算SHA-256", remembered in the user's settings
    bool closing_ = false;        // CloseWindow called from a command: the close is ours
    bool framePlaced_ = false;    // centred again once the window manager's frame was known
    std::size_t placeNumber_ = 0;  // the file the place panel shows
    bool altAlone_ = false;       // Alt is down and no other key was pressed since
    std::vector<std::pair<int, QMenu*>> menuKeys_;  // Alt+key opens the menu
};

}  // namespace QtMain
