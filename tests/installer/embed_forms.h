// The bytes of the embedded fixtures, one function per generated form (each form is compiled in
// a translation unit of its own, since both headers define the same names).
#pragma once

#include <span>

struct EmbeddedFixtures {
    std::span<const unsigned char> tricky;  // fixtures/odd-name.v1.bin
    long tricky_size;
    std::span<const unsigned char> empty;  // fixtures/empty.bin
    long empty_size;
};

EmbeddedFixtures string_form_fixtures();
EmbeddedFixtures plain_form_fixtures();
