// libFuzzer entry point; what is fed and what counts as a finding: see FuzzDevicePlists.h.
#include "FuzzDevicePlists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzDevicePlists(data, size);
    return 0;
}
