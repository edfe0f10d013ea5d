#include "Program.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "InstanceChannel.h"
#include "ProgramStart.h"
#include "Texts.h"
#include "AboutBox.h"
#include "MainWindow.h"
#include "Helpers.h"

namespace QtMain {

namespace {

// Without a display Qt would abort with a long message; say it in one line instead.
bool displayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') return true;  // the user chose one
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Qt may not pass an exception through its event loop: one a handler lets out (memory ran
// out) becomes a message, and the window with its log stays.
class GuardedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            try {
                QMessageBox::critical(activeWindow(), QtForm::Text(Texts::ApplicationTitle),
                                      QtForm::Text(Texts::UnexpectedErrorMessage) + "\n" +
                                          QString::fromStdString(FormCommands::UnexpectedReason(std::current_exception())));
            } catch (...) {
            }
        }
        return false;
    }
};

// The Qt parts of a start: the local socket of the hand-over, the window and the event loop.
class TQtProgram final : public FormCommands::ProgramParts {
public:
    explicit TQtProgram(const std::function<void(TFormMain&)>& started) : started_(started) {}
    ~TQtProgram() { DestroyWindow(); }

    bool HandOver(const std::vector<std::string>& names) override {
        return HandOverOrListen(server_, InstanceChannelName(), names);
    }
    void ShowWindow(TDigestRun& run) override {
        window_.emplace(run);
        // Stands off the windows of this user that run already.
        std::string slotFolder = InstanceChannelOs::PrivateFolder(qgetenv("XDG_RUNTIME_DIR").toStdString());
        if (slotFolder.empty()) slotFolder = InstanceChannelOs::PrivateCacheFolder();
        window_->SetPlaceOffset(slot_.Take(slotFolder));
        about_.emplace(&*window_);  // created once, hidden
        window_->SetAboutHandler([this] { about_->exec(); });
        window_->show();
        server_.SetReceiver([this](const std::vector<std::string>& more) { window_->NamesArrived(more); });
    }
    void OpenNamed(const std::vector<std::string>& names) override { OpenOwnNames(server_, *window_, names); }
    int EventLoop() override {
        if (started_) started_(*window_);
        const int status = QApplication::exec();
        server_.SetReceiver({});
        return status;
    }
    void DestroyWindow() override {
        server_.SetReceiver({});
        about_.reset();  // a child of the window: it goes first
        window_.reset();
    }

private:
    const std::function<void(TFormMain&)>& started_;
    TInstanceServer server_;
    InstanceChannelOs::TWindowSlot slot_;  // held for the window's life
    std::optional<TFormMain> window_;
    std::optional<AboutBox::TAboutBox> about_;
};

}  // namespace

int RunProgram(int argc, char** argv, const std::function<void(TFormMain&)>& started) {
    Texts::SetUsersLanguage();
    if (!displayAvailable()) {
        std::fputs(std::string(Texts::NoDisplayMessage).c_str(), stderr);
        return 1;
    }
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName("filemd5");
    QApplication::setWindowIcon(QtForm::ProgramIcon());
    QtForm::SetApplicationTitle(QtForm::Text(Texts::ApplicationTitle));
    QtForm::InstallQtTranslations();
    Helpers::ReadSeparatorsFromLocale();

    // The names on the command line are the system's bytes (Qt has taken its own options out
    // of argv).
    std::error_code ec;  // a folder that is gone leaves relative names as they are
    const std::u8string here = std::filesystem::current_path(ec).u8string();
    TDigestRun run;  // the list and its run, shown by the window
    TQtProgram program(started);
    return FormCommands::RunProgram(std::vector<std::string>(argv, argv + argc), std::string(here.begin(), here.end()),
                                    run, program);
}

}  // namespace QtMain
