#include "app/browser/KXCreateNoiseImage.h"

#include <QImage>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace {
// Truncated absolute size; 0 for sizes that are not finite or do not fit an int.
int kxNoiseExtent(double size)
{
    const double extent = std::trunc(std::fabs(size));
    return std::isfinite(extent) && extent < double(INT_MAX) ? int(extent) : 0;
}
} // namespace

QImage KXCreateNoiseImage(double width, double height, double factor)
{
    const int columns = kxNoiseExtent(width);
    const int rows = kxNoiseExtent(height);
    if (columns == 0 || rows == 0)
        return QImage();
    const qsizetype size = qsizetype(columns) * rows;
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(size_t(size)));
    if (!bytes)
        return QImage();
    std::minstd_rand generator(124);
    for (qsizetype index = 0; index < size; ++index) {
        const double value = std::trunc(double(generator() % 256) * factor);
        const bool representable = std::isfinite(value) && std::fabs(value) < 9.0e18;
        bytes[index] = representable ? static_cast<std::uint8_t>(static_cast<std::int64_t>(value) & 0xff) : 0;
    }
    // Rows of exactly the width (QImage would pad its own rows to four bytes); the image frees
    // the buffer.
    return QImage(
        bytes, columns, rows, columns, QImage::Format_Grayscale8, [](void* data) { std::free(data); }, bytes);
}
