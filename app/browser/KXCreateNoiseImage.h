#pragma once

class QImage;

// A new grey image of trunc(|width|) × trunc(|height|) pixels, one byte a pixel without alpha,
// rows of exactly the width. The generator is seeded with 124 on every call and each byte is
// the low 8 bits of trunc((next % 256) × factor): the factor 0.2 gives 0 to 51, and equal sizes
// give equal images on every machine.
QImage KXCreateNoiseImage(double width, double height, double factor);
