// libFuzzer entry point; what is fed and what counts as a finding: see FuzzScriptingArguments.h.
#include "FuzzScriptingArguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzScriptingArguments(data, size);
    return 0;
}
