// The native window as a screen reader on Windows reads it: each control's name and role
// through the system's standard accessibility of common controls (oleacc's proxies, the same
// a reader gets from WM_GETOBJECT). Runs under Wine on the build machine.
#include <gtest/gtest.h>

#include "MainWindow_win.h"  // windows.h first: the other system headers need it

#include <oleacc.h>

#include <memory>
#include <string>

#include "OsText_win.h"
#include "Texts.h"
#include "Settings_win.h"

using namespace Run;
using namespace Win32;

namespace {

struct Read {
    HRESULT reached = E_FAIL;  // how the IAccessible came back
    std::string name;
    long role = -1;
};

// What a reader gets for a control: the client object of its window, asked for itself.
Read readControl(HWND hwnd) {
    Read out;
    IAccessible* object = nullptr;
    out.reached = ::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                               reinterpret_cast<void**>(&object));
    if (FAILED(out.reached) || object == nullptr) return out;
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (object->get_accName(self, &name) == S_OK && name != nullptr) {
        out.name = OsText::ToUtf8(std::wstring(name, ::SysStringLen(name)));
        ::SysFreeString(name);
    }
    VARIANT role;
    ::VariantInit(&role);
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) out.role = role.lVal;
    ::VariantClear(&role);
    object->Release();
    return out;
}

std::string text(const Texts::Text& t) { return std::string(t.Shown()); }

// Wine's proxies know the edit control's role and give every other control the role of a
// plain client area; Windows' give buttons and progress bars their own.
bool underWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

class Win32AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        WinSettings::SetKeyForTests(L"Software\\filemd5-tests");
        WinSettings::RemoveKeyForTests();
        form = std::make_unique<TFormMain>(::GetModuleHandleW(nullptr), run);
        ::ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
    }
    void TearDown() override {
        if (form && form->Handle() != nullptr) ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
        form.reset();
        ::CoUninitialize();
    }
    TDigestRun run;
    std::unique_ptr<TFormMain> form;
};

// Each control a user reaches: the name a reader says and the role it says after it.
TEST_F(Win32AccessibilityTest, ControlsHaveNamesAndRoles) {
    const struct {
        const char* control;
        std::string name;
        long role;
    } expected[] = {
        {"Button1", text(Texts::ChooseFilesCaption), ROLE_SYSTEM_PUSHBUTTON},
        {"btnMake", text(Texts::GenerateCaption), ROLE_SYSTEM_PUSHBUTTON},
        {"btnStop", text(Texts::StopCaption), ROLE_SYSTEM_PUSHBUTTON},
        {"btnclose", text(Texts::CloseCaption), ROLE_SYSTEM_PUSHBUTTON},
        {"edtFileName", text(Texts::FileLabelCaption), ROLE_SYSTEM_TEXT},
        {"edtMd5Log", text(Texts::LogGroupCaption), ROLE_SYSTEM_TEXT},
        {"ProgressBar1", text(Texts::ProgressBarCaption), ROLE_SYSTEM_PROGRESSBAR},
    };
    for (const auto& e : expected) {
        const Read got = readControl(form->Control(e.control));
        std::printf("%s: 0x%08lx, name \"%s\", role %ld\n", e.control, static_cast<unsigned long>(got.reached),
                    got.name.c_str(), got.role);
        EXPECT_EQ(got.reached, S_OK) << e.control;
        EXPECT_EQ(got.name, e.name) << e.control;
        if (underWine() && e.role != ROLE_SYSTEM_TEXT)
            EXPECT_EQ(got.role, ROLE_SYSTEM_CLIENT) << e.control;
        else
            EXPECT_EQ(got.role, e.role) << e.control;
    }
}

}  // namespace
