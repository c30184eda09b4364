/*
 * Geometry for the image layer: rectangles with a bottom-left origin, short vectors and affine
 * maps, along with their list forms. Empty rectangles collapse to the default one or are ignored,
 * and a list of the wrong length yields a usable value instead of an error.
 */
#include "platform/image/KPImageTypes.h"

#include <algorithm>

KPRect KPRect::intersected(const KPRect& other) const
{
    const double left = std::max(x, other.x), bottom = std::max(y, other.y);
    const double right = std::min(maxX(), other.maxX()), top = std::min(maxY(), other.maxY());
    // Rectangles that merely touch give an empty result; the negated tests also catch NaN.
    if (!(right > left) || !(top > bottom))
        return {};
    return {left, bottom, right - left, top - bottom};
}

KPRect KPRect::united(const KPRect& other) const
{
    // An empty rectangle is skipped so that its position cannot stretch the union.
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    const double left = std::min(x, other.x), bottom = std::min(y, other.y);
    return {left, bottom, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - bottom};
}

KPRect KPRect::integral() const
{
    if (isEmpty())
        return {};
    // A tolerance keeps rounding noise of transforms from adding a whole row or column.
    const double left = std::floor(x + 1e-9), bottom = std::floor(y + 1e-9);
    // From x 0.5 and width 2, the columns run from 0 to 3; a right edge of 10.0000000001 still
    // ends at 10.
    return {left, bottom, std::ceil(maxX() - 1e-9) - left, std::ceil(maxY() - 1e-9) - bottom};
}

QVariantList KPVector::toList() const
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list << values[i];
    return list;
}

KPVector KPVector::fromList(const QVariantList& list)
{
    KPVector vector;
    // Values past the fourth are dropped.
    vector.count = int(std::min<qsizetype>(list.size(), 4));
    for (int i = 0; i < vector.count; ++i)
        vector.values[i] = list[i].toDouble();
    return vector;
}

bool KPVector::operator==(const KPVector& other) const
{
    // Length counts: (1, 2) differs from (1, 2, 0).
    if (count != other.count)
        return false;
    for (int i = 0; i < count; ++i)
        if (values[i] != other.values[i])
            return false;
    return true;
}

// Anticlockwise with y upwards: a quarter turn takes (1, 0) to (0, 1).
KPAffineTransform KPAffineTransform::rotation(double radians)
{
    const double cosine = std::cos(radians), sine = std::sin(radians);
    return {cosine, sine, -sine, cosine, 0.0, 0.0};
}

// Order matters: moving by 10 and then doubling gives tx 20, doubling first gives tx 10.
KPAffineTransform KPAffineTransform::concatenated(const KPAffineTransform& o) const
{
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx,
            tx * o.b + ty * o.d + o.ty};
}

KPAffineTransform KPAffineTransform::inverted() const
{
    const double det = determinant();
    // A singular transform comes back unchanged, so callers need to test isInvertible()
    // themselves.
    if (!isInvertible())
        return *this;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The offset is undone through the inverse matrix: scale 2 with tx 10 inverts to scale 0.5
    // with tx -5.
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

KPRect KPAffineTransform::mapRect(const KPRect& rect) const
{
    if (rect.isEmpty())
        return {};
    // An affine map has its extremes at the corners, so four points give the bounds. Taking
    // minimum and maximum keeps sizes positive under flips: x from 0 to 10 scaled by -1 becomes
    // -10 to 0.
    double xs[4], ys[4];
    map(rect.x, rect.y, xs[0], ys[0]);
    map(rect.maxX(), rect.y, xs[1], ys[1]);
    map(rect.x, rect.maxY(), xs[2], ys[2]);
    map(rect.maxX(), rect.maxY(), xs[3], ys[3]);
    const double left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
    const double bottom = *std::min_element(ys, ys + 4), top = *std::max_element(ys, ys + 4);
    return {left, bottom, right - left, top - bottom};
}

QVariantList KPAffineTransform::toList() const
{
    return {a, b, c, d, tx, ty};
}

KPAffineTransform KPAffineTransform::fromList(const QVariantList& list)
{
    // Anything but six numbers gives the identity.
    if (list.size() != 6)
        return {};
    return {list[0].toDouble(), list[1].toDouble(), list[2].toDouble(),
            list[3].toDouble(), list[4].toDouble(), list[5].toDouble()};
}
