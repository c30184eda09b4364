#pragma once

// What the application asks before it plans thumbnails, stills and previews.
class KRRenderer
{
public:
    // Rendering needs no graphics hardware here (frames render on the CPU), so it is always
    // possible; callers keep their path for a renderer that cannot.
    static bool canRender() { return true; }
};
