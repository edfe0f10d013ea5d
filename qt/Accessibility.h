// How assistive technology sees parts of the Qt windows that Qt's own accessibility does not
// describe fully: installed once, before the first window is shown.
#pragma once

class QKeySequence;
class QObject;

namespace QtForm {

void InstallAccessibility();

// The keys that give a menu title's or a button's action where the window handles them itself
// (Alt+F for 文件, Esc for 停止): read out as that action's key binding. Set before a screen
// reader first asks for the object.
void SetKeyBinding(QObject* object, const QKeySequence& keys);

}  // namespace QtForm
