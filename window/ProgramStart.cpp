#include "ProgramStart.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "DigestRun.h"
#include "FormFiles.h"

namespace FormCommands {

namespace {

// The window goes before anything made before it, however the start ends.
struct ShownWindow {
    ProgramParts& parts;
    ~ShownWindow() { parts.DestroyWindow(); }
};

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, const std::string& currentFolder,
               Run::TDigestRun& run, ProgramParts& parts) {
    const std::vector<std::string> names = FormFiles::NamesFromCommandLine(arguments, currentFolder);
    // A file manager starts the program once per file: a window that runs already takes them.
    if (parts.HandOver(names)) return 0;
    parts.ShowWindow(run);
    const ShownWindow shown{parts};
    // Run over the names, or verify one checksum file.
    parts.OpenNamed(names);
    const int status = parts.EventLoop();
    // A closing window stopped the worker; it ends within one block. Should it be stuck in the
    // system (a dead network share), leave without tearing down what it uses.
    if (!run.WaitForWorkerEnd(std::chrono::seconds(2))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace FormCommands
