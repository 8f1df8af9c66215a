#pragma once

#include <cstddef>
#include <cstdint>

// Card text (UTF-8) read into a context, and each recipe it gives shown on the recipe page, which
// builds the card and lays it out to its end, as opening the card in the program does. Whatever
// the card holds, the page must hold no more than what a card keeps (the reader's limits) and
// its labels. A crash, a sanitizer report or a longer page is a finding, and so is an input the
// page takes long over: fuzz_card_page.options gives a short time per input.
void fuzzCardPage(const uint8_t* data, size_t size);
