// The Windows program from start to end, shared by WinMain and the test that closes it
// mid-run.
#pragma once

#include <windows.h>

#include <functional>

namespace Win32 {

class TFormMain;

// Creates the window and the About box, runs the message loop and waits for the worker at
// the end. started (if set) runs once the window is shown. Returns the exit status.
int RunWinProgram(HINSTANCE instance, int show, const std::function<void(TFormMain&)>& started = {});

}  // namespace Win32
