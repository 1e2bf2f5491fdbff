// The game window's face to assistive technology on Windows: an accessible object (Active
// Accessibility) for the client area whose name is the last text the program said. Each text
// raises a name change, which a screen reader speaks for the window that has the focus. All
// else about the object (role, state, place, parent) is the system's standard client object.
//
// Owned by: platform (win32 backend).
#pragma once

#include <windows.h>

namespace plat::win {

// The answer to WM_GETOBJECT: the client area's object for OBJID_CLIENT, else what the system
// answers. Window thread.
LRESULT answer_get_object(HWND window, WPARAM wparam, LPARAM lparam);

// The window is being destroyed: its object lets go of it. Callers that still hold the object get
// errors from then on. Window thread.
void forget_accessible();

// COM on the window thread for as long as it runs: the object is called from other programs
// through it, while the thread's message loop runs.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_ = false;
};

}  // namespace plat::win
