#pragma once

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <cmath>
#include <limits>

// A rectangle in image coordinates (origin at the bottom left, y upwards).
struct KPRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    static KPRect infinite()
    {
        const double big = std::numeric_limits<double>::max() / 4.0;
        return {-big, -big, 2.0 * big, 2.0 * big};
    }
    bool isEmpty() const { return !(width > 0.0) || !(height > 0.0); }
    bool isInfinite() const { return !std::isfinite(width) || !std::isfinite(height) || width >= 1e300 || height >= 1e300; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    KPRect intersected(const KPRect& other) const;
    KPRect united(const KPRect& other) const;
    // The smallest rectangle of whole pixels that holds this one.
    KPRect integral() const;
    bool operator==(const KPRect& other) const = default;
};

// A vector of up to four numbers (colour-matrix rows, rectangles as x, y, width, height).
struct KPVector
{
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    int count = 0;

    KPVector() = default;
    KPVector(double x, double y) : values{x, y, 0.0, 0.0}, count(2) {}
    KPVector(double x, double y, double z) : values{x, y, z, 0.0}, count(3) {}
    KPVector(double x, double y, double z, double w) : values{x, y, z, w}, count(4) {}
    double x() const { return values[0]; }
    double y() const { return values[1]; }
    double z() const { return values[2]; }
    double w() const { return values[3]; }
    double at(int index) const { return index >= 0 && index < 4 ? values[index] : 0.0; }
    QVariantList toList() const;
    static KPVector fromList(const QVariantList& list);
    bool operator==(const KPVector& other) const;
};

// x' = a x + c y + tx, y' = b x + d y + ty.
struct KPAffineTransform
{
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    static KPAffineTransform translation(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
    static KPAffineTransform scale(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
    static KPAffineTransform rotation(double radians);
    // First this, then other.
    KPAffineTransform concatenated(const KPAffineTransform& other) const;
    double determinant() const { return a * d - b * c; }
    bool isInvertible() const { return std::isfinite(determinant()) && determinant() != 0.0; }
    KPAffineTransform inverted() const;
    void map(double inX, double inY, double& outX, double& outY) const
    {
        outX = a * inX + c * inY + tx;
        outY = b * inX + d * inY + ty;
    }
    KPRect mapRect(const KPRect& rect) const;
    QVariantList toList() const;
    static KPAffineTransform fromList(const QVariantList& list);
    bool operator==(const KPAffineTransform& other) const = default;
};

Q_DECLARE_METATYPE(KPVector)
Q_DECLARE_METATYPE(KPAffineTransform)
Q_DECLARE_METATYPE(KPRect)
