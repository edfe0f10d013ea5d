// A start of the program from its command line to its exit status, written once for every
// front end: which names it takes, their hand-over to a window that runs already, the first
// run over them, and the end. The front end gives the parts of its system and toolkit.
#pragma once

#include <string>
#include <vector>

namespace Run {
class TDigestRun;
}

namespace FormCommands {

class ProgramParts {
public:
    // Hands the names to the window of a start that runs already; true when that window took
    // them (this start then ends). Otherwise later starts hand theirs to this one.
    virtual bool HandOver(const std::vector<std::string>& names) = 0;
    // Makes the main window over run and its About box and shows them; names that later
    // starts hand over reach the window from now on.
    virtual void ShowWindow(Run::TDigestRun& run) = 0;
    // Names from outside the window: one checksum file is verified, anything else runs.
    virtual void OpenNamed(const std::vector<std::string>& names) = 0;
    // Serves the window until it is closed; the exit status.
    virtual int EventLoop() = 0;
    // The window and its About box go (also when the start ends by an exception).
    virtual void DestroyWindow() = 0;

protected:
    ~ProgramParts() = default;
};

// arguments: as the system gives them, the program's name first; relative names are taken
// from currentFolder. run outlives the window the parts make. Returns the exit status: 0 when
// the names were handed over, else the event loop's.
int RunProgram(const std::vector<std::string>& arguments, const std::string& currentFolder,
               Run::TDigestRun& run, ProgramParts& parts);

}  // namespace FormCommands
