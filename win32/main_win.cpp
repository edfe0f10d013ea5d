// filemd5.exe: the native Windows program.
#include "UnitMd5Main_win.h"
#include "UnitPubFunctions.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    UnitPubFunctions::ReadSeparatorsFromLocale();
    int status = 0;
    {
        UnitMd5Main::TFormMain FormMain;
        if (!FormMain.Create(instance)) return 1;
        FormMain.Show(show);
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (FormMain.IsDialogMessage(msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        status = static_cast<int>(msg.wParam);
        // A closing window stopped the worker; it ends within one block. Should it be stuck
        // in the system (a dead network share), leave without tearing down what it uses.
        if (!UnitMd5Main::WaitForWorkerEnd(std::chrono::seconds(5))) ::ExitProcess(static_cast<UINT>(status));
    }
    return status;
}
