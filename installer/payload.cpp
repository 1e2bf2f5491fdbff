#include "payload.h"

#include "carried.h"

namespace installer {

namespace {

#define QIRN_NAME(name) std::string_view(#name),
constexpr std::array<std::string_view, catalogue.size()> array_names = {QIRN_PAYLOAD(QIRN_NAME)};
#undef QIRN_NAME

// Both come from the same list at configure time; a hand edit to either shows here.
constexpr bool names_follow_catalogue()
{
    for (std::size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].array_name != array_names[i]) return false;
    return true;
}
static_assert(names_follow_catalogue(), "the payload arrays must be listed in catalogue order");

}  // namespace

std::array<PayloadItem, catalogue.size()> payload_items()
{
    std::size_t i = 0;
    std::array<PayloadItem, catalogue.size()> items{};
#define QIRN_ITEM(name)                                                            \
    items[i] = {catalogue[i].suffix, name, static_cast<std::size_t>(name##_size)}; \
    ++i;
    QIRN_PAYLOAD(QIRN_ITEM)
#undef QIRN_ITEM
    return items;
}

}  // namespace installer
