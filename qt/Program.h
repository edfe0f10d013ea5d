// The program from start to end, shared by main() and the test that closes it mid-run.
#pragma once

#include <functional>

namespace QtMain {

class TFormMain;

// Starts the program: checks for a display, creates the window and the About box, runs the
// event loop and waits for the worker at the end. started (if set) runs once the window is
// shown. Returns the exit status.
int RunProgram(int argc, char** argv, const std::function<void(TFormMain&)>& started = {});

}  // namespace QtMain
