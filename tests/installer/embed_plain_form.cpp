#include "embed_forms.h"

#include "embedded/plain/odd_name.h"
#include "embedded/plain/empty.h"

// The names follow the path as passed to the tool; the array has exactly the file's length.
static_assert(sizeof(fixtures_odd_name_v1_bin) == fixtures_odd_name_v1_bin_size);
static_assert(fixtures_empty_bin_size == 0);

EmbeddedFixtures plain_form_fixtures()
{
    return {
        std::span<const unsigned char>(fixtures_odd_name_v1_bin, sizeof fixtures_odd_name_v1_bin),
        fixtures_odd_name_v1_bin_size,
        std::span<const unsigned char>(fixtures_empty_bin, static_cast<std::size_t>(fixtures_empty_bin_size)),
        fixtures_empty_bin_size};
}
