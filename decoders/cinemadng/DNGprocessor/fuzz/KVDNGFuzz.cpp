/*
 * Passes a libFuzzer input to the harness and returns 0.
 */
#include "decoders/cinemadng/DNGprocessor/fuzz/KVDNGFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvdngFuzzOneInput(data, size);
    return 0;
}
