#include "Program.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "FormFiles.h"
#include "InstanceChannel.h"

#include "UnitMd5About.h"
#include "UnitMd5Main.h"
#include "UnitPubFunctions.h"

namespace UnitMd5Main {

namespace {

// Without a display Qt would abort with a long message; say it in one line instead.
bool displayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') return true;  // the user chose one
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int RunProgram(int argc, char** argv, const std::function<void(TFormMain&)>& started) {
    if (!displayAvailable()) {
        std::fprintf(stderr, "filemd5: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it in a desktop session.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("filemd5");
    QApplication::setWindowIcon(QtForm::ProgramIcon());
    QtForm::SetApplicationTitle(QtForm::Text(FormDescription::ApplicationTitle));
    QtForm::InstallQtTranslations();
    UnitPubFunctions::ReadSeparatorsFromLocale();

    // The names on the command line, as the system's bytes (Qt has taken its own options
    // out of argv).
    std::vector<std::string> names;
    {
        std::vector<std::string> arguments(argv, argv + argc);
        std::error_code ec;  // a folder that is gone leaves relative names as they are
        const std::u8string here = std::filesystem::current_path(ec).u8string();
        names = FormFiles::NamesFromCommandLine(arguments, std::string(here.begin(), here.end()));
    }
    // A file manager starts the program once per file: a window that runs already takes them.
    TInstanceServer server;
    if (HandOverOrListen(server, InstanceChannelName(), names)) return 0;

    int status = 0;
    {
        TDigestRun Run;  // the list and its run, shown by the window
        TFormMain FormMain(Run);
        UnitMd5About::TAboutBox AboutBox(&FormMain);  // created once, hidden
        FormMain.SetAboutHandler([&AboutBox] { AboutBox.exec(); });
        FormMain.show();
        server.SetReceiver([&FormMain](const std::vector<std::string>& more) { FormMain.NamesArrived(more); });
        // Run over the names, or verify one checksum file.
        FormMain.OpenNamed(names);
        if (started) started(FormMain);
        status = QApplication::exec();
        server.SetReceiver({});
        // A closing window stopped the worker; it ends within one block. Should it be stuck
        // in the system (a dead network share), leave without tearing down what it uses.
        if (!Run.WaitForWorkerEnd(std::chrono::seconds(2))) {
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    return status;
}

}  // namespace UnitMd5Main
