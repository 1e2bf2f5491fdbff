// UTF-8 <-> UTF-16 conversion for the Windows boundary. Portable (no system headers), so it is
// also compiled into a native unit test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Full UTF-16 decoding: a surrogate pair becomes one four-byte UTF-8 sequence. An unpaired
// surrogate names no character, so the text has no faithful UTF-8 form: nullopt.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// Strict UTF-8 decoding (no overlong forms, no surrogates, nothing above U+10FFFF): nullopt on
// any malformed sequence. Embedded zero bytes are kept.
std::optional<std::u16string> utf8_to_utf16(std::string_view text);

}  // namespace plat
