// How assistive technology sees parts of the Qt windows that Qt's own accessibility does not
// describe fully: installed once, before the first window is shown.
#pragma once

namespace QtForm {

void InstallAccessibility();

}  // namespace QtForm
