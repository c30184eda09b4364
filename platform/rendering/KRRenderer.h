#pragma once

#include <atomic>

// What the application asks before it plans thumbnails, stills and previews.
class KRRenderer
{
public:
    // Rendering needs no graphics hardware here (frames render on the CPU), so it is always
    // possible; callers keep their path for a renderer that cannot.
    static bool canRender() { return sCanRender.load(std::memory_order_relaxed); }
    // Tests turn rendering off to reach the callers' failure paths.
    static void setCanRenderForTesting(bool canRender) { sCanRender.store(canRender, std::memory_order_relaxed); }

private:
    inline static std::atomic<bool> sCanRender{true};
};
