// libFuzzer entry point; what is fed and what counts as a finding: see FuzzCardPage.h.
#include "FuzzCardPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzCardPage(data, size);
    return 0;
}
