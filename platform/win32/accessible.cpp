// Said texts and the contrast preference on the Windows backend (accessible.h).
// The facade's headers come before the system's, whose macros would hide its constants.
#include "backend.h"

#include "accessible.h"
#include "display.h"
#include "wide.h"

#include <oleacc.h>
#include <ole2.h>

// Interface ids by __uuidof: the import libraries of some toolchains define IID_IAccessible twice.

#include <atomic>
#include <mutex>
#include <string>

namespace plat::win {

namespace {

// Before the program has said anything, the client area is named after the game.
constexpr wchar_t untold_name[] = L"Qirn";

struct Said {
    std::mutex lock;
    std::wstring text;
};

Said& said()
{
    static Said* const s = new Said;  // read by the window thread until the process ends
    return *s;
}

std::wstring last_said()
{
    Said& s = said();
    std::lock_guard guard(s.lock);
    return s.text.empty() ? std::wstring(untold_name) : s.text;
}

bool is_self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The client area's object: its own name, everything else from the system's standard client
// object for the window. Called on the window thread (a single-threaded apartment).
class Client final : public IAccessible, public IOleWindow {
public:
    Client(HWND window, IAccessible* standard) : window_(window), standard_(standard) {}
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The window is gone: no call reaches the standard object any more.
    void detach()
    {
        if (standard_ != nullptr) standard_->Release();
        standard_ = nullptr;
        window_ = nullptr;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible))
            *out = static_cast<IAccessible*>(this);
        else if (id == __uuidof(IOleWindow))
            *out = static_cast<IOleWindow*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            detach();
            delete this;
        }
        return left;
    }

    // IDispatch: the interface is used through its own methods only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IOleWindow: the window this object belongs to.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (window == nullptr) return E_POINTER;
        *window = window_;
        return window_ != nullptr ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IAccessible: the name is the last text said.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        if (standard_ == nullptr) return CO_E_OBJNOTCONNECTED;
        if (!is_self(child)) return standard_->get_accName(child, name);
        const std::wstring text = last_said();
        *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // The rest is the standard object's.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        return standard_ ? standard_->get_accParent(parent) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override
    {
        return standard_ ? standard_->get_accChildCount(count) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override
    {
        return standard_ ? standard_->get_accChild(child, out) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        return standard_ ? standard_->get_accValue(child, value) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override
    {
        return standard_ ? standard_->get_accDescription(child, text) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        return standard_ ? standard_->get_accRole(child, role) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return standard_ ? standard_->get_accState(child, state) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override
    {
        return standard_ ? standard_->get_accHelp(child, help) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override
    {
        return standard_ ? standard_->get_accHelpTopic(file, child, topic) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        return standard_ ? standard_->get_accKeyboardShortcut(child, shortcut) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        return standard_ ? standard_->get_accFocus(focus) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        return standard_ ? standard_->get_accSelection(selection) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        return standard_ ? standard_->get_accDefaultAction(child, action) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        return standard_ ? standard_->accSelect(flags, child) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override
    {
        return standard_ ? standard_->accLocation(left, top, width, height, child) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        return standard_ ? standard_->accNavigate(direction, start, end) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override
    {
        return standard_ ? standard_->accHitTest(x, y, child) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        return standard_ ? standard_->accDoDefaultAction(child) : CO_E_OBJNOTCONNECTED;
    }
    // The name is the program's to set.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return standard_ ? standard_->put_accValue(child, value) : CO_E_OBJNOTCONNECTED;
    }

private:
    ~Client() = default;

    std::atomic<ULONG> references_{1};
    HWND window_;
    IAccessible* standard_;
};

// The open window's object, window thread only.
Client* client = nullptr;

}  // namespace

LRESULT answer_get_object(HWND window, WPARAM wparam, LPARAM lparam)
{
    // The object id travels in the low 32 bits.
    if (static_cast<LONG>(lparam) != OBJID_CLIENT) return DefWindowProcW(window, WM_GETOBJECT, wparam, lparam);
    if (client == nullptr) {
        IAccessible* standard = nullptr;
        if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&standard))) ||
            standard == nullptr)
            return DefWindowProcW(window, WM_GETOBJECT, wparam, lparam);
        client = new Client(window, standard);
    }
    return LresultFromObject(__uuidof(IAccessible), wparam, static_cast<IAccessible*>(client));
}

void forget_accessible()
{
    if (client == nullptr) return;
    // Other programs' references end here; theirs were the only others.
    CoDisconnectObject(static_cast<IAccessible*>(client), 0);
    client->detach();
    client->Release();
    client = nullptr;
}

ComApartment::ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment()
{
    if (initialised_) CoUninitialize();
}

}  // namespace plat::win

namespace plat::backend {

void say(std::string_view text)
{
    if (text.empty()) return;
    std::wstring wide = win::widen(text);
    if (wide.empty()) return;
    {
        win::Said& s = win::said();
        std::lock_guard guard(s.lock);
        s.text = std::move(wide);
    }
    // A screen reader asks the object for its new name when it hears of the change.
    if (HWND window = win::game_window()) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

bool high_contrast_preferred()
{
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

}  // namespace plat::backend
