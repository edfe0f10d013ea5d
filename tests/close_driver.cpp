// Starts the program over one file, and closes its window as soon as the run has made
// progress: prints "closing" at that moment. Used by close_test.sh.

#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <string>

#include "Program.h"
#include "MainWindow.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_driver FILE\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    return QtMain::RunProgram(1, argv, [file](QtMain::TFormMain& form) {
        form.SetFileChooser([file] { return std::optional<QStringList>(QStringList{file}); });
        QTimer::singleShot(0, &form, [&form] { form.findChild<QPushButton*>("Button1")->click(); });
        auto* poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, &form, [&form, poll] {
            auto* bar = form.findChild<QtMain::TProgressBar*>("ProgressBar1");
            if (bar->Position() == 0) return;
            poll->stop();
            std::printf("closing\n");
            std::fflush(stdout);
            form.close();
        });
        poll->start(2);
    });
}
