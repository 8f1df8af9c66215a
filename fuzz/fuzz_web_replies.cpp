// libFuzzer entry point; what is fed and what counts as a finding: see FuzzWebReplies.h.
#include "FuzzWebReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzWebReplies(data, size);
    return 0;
}
