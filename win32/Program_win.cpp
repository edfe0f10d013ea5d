#include "Program_win.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "FormFiles.h"
#include "InstanceChannel_win.h"
#include "OsCommandLine_win.h"
#include "OsText_win.h"
#include "UnitMd5About_win.h"
#include "UnitMd5Main_win.h"
#include "UnitPubFunctions.h"

namespace UnitMd5Main {

int RunWinProgram(HINSTANCE instance, int show, const std::function<void(TFormMain&)>& started) {
    // Names on the command line (UTF-16 from the system, wildcards expanded).
    std::vector<std::string> names;
    {
        const std::vector<std::string> arguments = OsCommandLine::ExpandedArguments();
        wchar_t here[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, here);
        names = FormFiles::NamesFromCommandLine(arguments, OsText::ToUtf8(here));
    }
    // Explorer starts the program once per selected file: a window that runs already takes them.
    TStartLock startLock;
    if (!names.empty() && HandToRunningWindow(names)) return 0;

    // The window's thread is a single-threaded apartment, which the shell's handlers expect.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);
    UnitPubFunctions::ReadSeparatorsFromLocale();

    int status = 0;
    try {
        TDigestRun Run;  // the list and its run, shown by the window
        TFormMain FormMain(instance, Run);
        UnitMd5About::TAboutBox AboutBox(instance, FormMain.Handle());  // created once, hidden
        FormMain.SetAboutHandler([&AboutBox] { AboutBox.ShowModal(); });
        ::ShowWindow(FormMain.Handle(), show);
        ::UpdateWindow(FormMain.Handle());
        startLock.Release();  // the window exists: later starts find it
        // Run over the names, or verify one checksum file.
        if (!names.empty()) FormMain.OpenNamed(names);
        if (started) started(FormMain);
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // Tab, Enter and the arrow keys move between the controls, as in a dialog.
            if (FormMain.Handle() != nullptr && ::IsDialogMessageW(FormMain.Handle(), &msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        status = static_cast<int>(msg.wParam);
        // A closing window stopped the worker; it ends within one block. Should it be stuck
        // in the system (a dead network share), leave without tearing down what it uses.
        if (!Run.WaitForWorkerEnd(std::chrono::seconds(2))) {
            std::fflush(nullptr);
            std::_Exit(status);
        }
    } catch (const std::exception& e) {
        // No window could be made (no desktop, no resources): say so instead of vanishing.
        const std::wstring text = OsText::ToWide(e.what());
        ::MessageBoxW(nullptr, text.c_str(), OsText::ToWide(FormDescription::ApplicationTitle).c_str(),
                      MB_OK | MB_ICONERROR);
        status = 1;
    }
    if (SUCCEEDED(com)) ::CoUninitialize();
    return status;
}

}  // namespace UnitMd5Main
