#pragma once

// The render benchmarks' parts, each printing its goals; false when one is over.

// Declares the colour stand-in of the render chain for the colour provider's role (before the
// registry is first asked).
void kxDeclareRenderBenchColorProvider();
// A render item's chain on a 3840 × 2160 frame against a hand-written loop.
bool kxRenderChainBench();
// 1,000 render tasks through the bundle provider and a dragged custom width, in the shared
// model manager's library.
bool kxRenderBundleBenches();
