// The carried bytes of each catalogue entry, in catalogue order (Windows build only: the
// arrays are generated from the built game and the payload files).
#pragma once

#include "catalogue.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace installer {

struct PayloadItem {
    std::string_view suffix;
    const unsigned char* data;
    std::size_t size;
};

std::array<PayloadItem, catalogue.size()> payload_items();

}  // namespace installer
