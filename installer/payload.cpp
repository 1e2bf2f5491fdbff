#include "payload.h"

#include "catalogue.h"

#include "Icon/logo.h"
#include "Uninstall.h"
#include "other_image/bg.h"
#include "other_image/fif.h"
#include "other_image/road/r_g.h"
#include "other_image/road/r_s.h"
#include "other_image/wait/wait1.h"
#include "other_image/wait/wait2.h"
#include "other_image/wait/wait3.h"
#include "other_image/wait/wait4.h"
#include "qirn-3.0.5.h"
#include "role/role-left.h"
#include "role/role-on.h"
#include "role/role-right.h"
#include "role/role-under.h"

namespace installer {

namespace {

// The generated arrays in the order of the writes; checked against the catalogue below.
#define QIRN_PAYLOAD(X)                                                                                        \
    X(bg_png) X(road_r_g_png) X(road_r_s_png) X(wait_wait1_png) X(wait_wait2_png) X(wait_wait3_png)           \
    X(wait_wait4_png) X(role_left_png) X(role_on_png) X(role_under_png) X(role_right_png) X(fif_png)          \
    X(logo_ico) X(qirn_3_0_5_exe) X(Uninstall_bat)

#define QIRN_NAME(name) std::string_view(#name),
constexpr std::array<std::string_view, 15> array_names = {QIRN_PAYLOAD(QIRN_NAME)};
#undef QIRN_NAME

constexpr bool names_follow_catalogue()
{
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].array_name != array_names[i]) return false;
    return true;
}
static_assert(names_follow_catalogue(), "the payload arrays must be listed in catalogue order");

}  // namespace

std::array<PayloadItem, 15> payload_items()
{
    std::size_t i = 0;
    std::array<PayloadItem, 15> items{};
#define QIRN_ITEM(name)                                                                                       \
    items[i] = {catalogue[i].suffix, name, static_cast<std::size_t>(name##_size)};                              \
    ++i;
    QIRN_PAYLOAD(QIRN_ITEM)
#undef QIRN_ITEM
    return items;
}

}  // namespace installer
