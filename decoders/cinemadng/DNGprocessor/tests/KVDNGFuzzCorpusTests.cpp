#include "decoders/cinemadng/DNGprocessor/fuzz/KVDNGFuzzHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// The fuzz corpus, the writer's seeds and every input a fuzz run kept, through the same path as
// the fuzz target in an ordinary build: every input ends in a result or a refusal.
TEST(KVDNGFuzzCorpus, EveryInputEndsInAResultOrARefusal)
{
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KVDNG_FUZZ_CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(kvdngFuzzOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << entry.path();
        ++inputs;
    }
    EXPECT_GE(inputs, 10u);
}
