#pragma once

#include <QVariantMap>

// Cap insets in points, in the order top, left, bottom, right. All zero means no caps.
struct KIEdgeInsets
{
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
    bool operator==(const KIEdgeInsets& other) const = default;
};

// NSDictionary(KIEdgeInsets): the sub-dictionary under key read as "topCap", "leftCap",
// "bottomCap" and "rightCap" (single-precision values, a missing key 0); zero when absent.
KIEdgeInsets kiInsetsForKey(const QVariantMap& dictionary, const QString& key);
// The four caps of one cap dictionary.
KIEdgeInsets kiCapInsets(const QVariantMap& caps);
// A cap value as the kit reads one: a number or a string holding one, in single precision.
double kiCapValue(const QVariant& value);
