// The game window's accessible object, asked in the way a screen reader asks it: its client
// object's name is the last text said, in any script; each text raises a name change, a text said
// twice too. And the high-contrast preference follows the system's setting where the system lets
// a program set it (wine keeps it off and refuses to set it).
#include "backend.h"  // before windows.h, whose macros share names with the facade's constants

#include "display.h"
#include "wide.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using plat::win::widen;

// COM for the asking thread, as a screen reader has it.
struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { CoUninitialize(); }
};

// The object of `id` of the game window, released at the end.
struct Object {
    IAccessible* p = nullptr;
    Object(HWND window, LONG id)
    {
        AccessibleObjectFromWindow(window, static_cast<DWORD>(id), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&p));
    }
    ~Object()
    {
        if (p != nullptr) p->Release();
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

VARIANT self()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

std::wstring name_of(IAccessible* object)
{
    BSTR text = nullptr;
    if (FAILED(object->get_accName(self(), &text)) || text == nullptr) return L"<no name>";
    std::wstring name(text, SysStringLen(text));
    SysFreeString(text);
    return name;
}

long role_of(IAccessible* object)
{
    VARIANT role;
    VariantInit(&role);
    if (FAILED(object->get_accRole(self(), &role)) || role.vt != VT_I4) return -1;
    return role.lVal;
}

class AccessibleWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { opened_ = plat::backend::open_window(900, 900); }
    static void TearDownTestSuite() { plat::backend::close_window(); }
    void SetUp() override
    {
        if (!opened_ || plat::win::game_window() == nullptr) GTEST_SKIP() << "no window could be opened";
    }
    HWND window() const { return plat::win::game_window(); }
    static inline bool opened_ = false;
    Com com_;
};

TEST_F(AccessibleWindow, TheClientObjectIsNamedByTheLastTextSaidInAnyScript)
{
    const char* const texts[] = {
        "Row 1, column 2. Open: left, right.",
        "Wall.",
        "Ligne \xC3\xA9, \xE8\xBF\xB7\xE5\xAE\xAB \xF0\x9F\x98\x80.",  // Latin, CJK and a pair of surrogates
    };
    for (const char* text : texts) {
        plat::backend::say(text);
        const Object client(window(), OBJID_CLIENT);
        ASSERT_NE(client.p, nullptr);
        EXPECT_EQ(name_of(client.p), widen(text)) << text;
        EXPECT_EQ(role_of(client.p), ROLE_SYSTEM_CLIENT);
    }
}

// Name changes of the window's client object, as an out-of-context hook hears them.
std::vector<std::wstring>* heard = nullptr;
HWND heard_window = nullptr;

void CALLBACK on_name_change(HWINEVENTHOOK, DWORD, HWND hwnd, LONG id, LONG child, DWORD, DWORD)
{
    if (hwnd != heard_window || id != OBJID_CLIENT || child != CHILDID_SELF) return;
    const Object client(hwnd, OBJID_CLIENT);
    heard->push_back(client.p != nullptr ? name_of(client.p) : L"<no object>");
}

TEST_F(AccessibleWindow, EveryTextRaisesANameChangeARepeatedOneToo)
{
    std::vector<std::wstring> names;
    heard = &names;
    heard_window = window();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, on_name_change,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    const std::vector<std::wstring> said = {L"Row 1, column 1. Open: right. Dead end.", L"Wall.", L"Wall."};
    for (const std::wstring& text : said) {
        plat::backend::say(plat::win::narrow(text));
        // Each is heard before the next is said, as a screen reader reads the name on the event.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (names.size() < static_cast<std::size_t>(&text - said.data() + 1) &&
               std::chrono::steady_clock::now() < end) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
    }
    UnhookWinEvent(hook);
    heard = nullptr;
    EXPECT_EQ(names, said);
}

// The system's high-contrast setting, set for the test and put back.
class HighContrast {
public:
    HighContrast()
    {
        saved_.cbSize = sizeof saved_;
        ok_ = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof saved_, &saved_, 0) != FALSE;
    }
    ~HighContrast()
    {
        if (ok_) SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof saved_, &saved_, 0);
    }
    HighContrast(const HighContrast&) = delete;
    HighContrast& operator=(const HighContrast&) = delete;
    bool set(bool on)
    {
        HIGHCONTRASTW c{};
        c.cbSize = sizeof c;
        c.dwFlags = on ? HCF_HIGHCONTRASTON : 0;
        return ok_ && SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof c, &c, 0) != FALSE;
    }

private:
    HIGHCONTRASTW saved_{};
    bool ok_ = false;
};

TEST(HighContrastPreference, FollowsTheSystemsSettingBothWays)
{
    HighContrast setting;
    if (!setting.set(false)) GTEST_SKIP() << "the system does not let a program set high contrast";
    for (const bool on : {true, false, true}) {
        ASSERT_TRUE(setting.set(on)) << "the system did not take the setting";
        EXPECT_EQ(plat::backend::high_contrast_preferred(), on) << "set " << (on ? "on" : "off");
    }
}

}  // namespace
