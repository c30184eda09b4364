// Filters made and rendered from several threads at once on first use (thumbnails and playback
// do): the LUT files are read once and every result equals the single-threaded one. Each case
// runs in a process of its own under ctest, so that its first use is the process's.

#include "platform/core/KPKeyValueCoding.h"
#include "plugins/filters/tests/KVFilterUnitTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

std::vector<float> renderedBy(const char* name, const std::shared_ptr<KPImage>& input)
{
    const auto filter = kvtFilter(name);
    if (!filter)
        return {};
    filter->setValueForKey(kpObjectValue(input), "inputImage");
    return kvtRender(filter->outputImage());
}

TEST(KVFilterRaces, FirstUseFromEightThreads)
{
    ASSERT_TRUE(kvtLoadUnits());
    std::vector<float> ramp;
    for (int i = 0; i < 256; ++i)
        ramp.insert(ramp.end(), {float(i) / 255, float(255 - i) / 255, 0.5f, 1.0f});
    const auto input = kvtImage(ramp, 256, 1);
    const int alexaBefore = kvtClassOperation("KVLUTLoaderFennick", "fileReadCount").toInt();
    const int cineBefore = kvtClassOperation("KVLUTLoaderLumbrel", "fileReadCount").toInt();
    const char* names[] = {"KorvaneAlexaFennick", "KorvaneCineStyleLumbrel", "KorvaneClipping", "KorvaneSLumbrel"};
    std::vector<std::vector<float>> results(8 * std::size(names));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t n = 0; n < std::size(names); ++n)
                results[t * std::size(names) + n] = renderedBy(names[(n + t) % std::size(names)], input);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(kvtClassOperation("KVLUTLoaderFennick", "fileReadCount").toInt() - alexaBefore, 1);
    EXPECT_LE(kvtClassOperation("KVLUTLoaderLumbrel", "fileReadCount").toInt() - cineBefore, 1);
    if (alexaBefore == 0)
        EXPECT_EQ(kvtClassOperation("KVLUTLoaderFennick", "fileReadCount").toInt(), 1);
    for (std::size_t n = 0; n < std::size(names); ++n) {
        const auto single = renderedBy(names[n], input);
        ASSERT_EQ(single.size(), ramp.size()) << names[n];
        for (int t = 0; t < 8; ++t)
            EXPECT_EQ(results[t * std::size(names) + (n + std::size(names) - t % std::size(names)) % std::size(names)], single)
                << names[n] << " thread " << t;
    }
}

} // namespace
