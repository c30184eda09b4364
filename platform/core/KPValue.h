#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// The platform's null object, a value apart from a missing (invalid) QVariant.
struct KPNull
{
    bool operator==(const KPNull&) const { return true; }
};
Q_DECLARE_METATYPE(KPNull)

QVariant kpNull();
bool kpIsNull(const QVariant& value);
// True for a missing value and for the null object alike.
bool kpIsNullOrMissing(const QVariant& value);

// The "%@" text of a value, as the platform's description prints it: strings as they are,
// numbers in their shortest form, collections in the old property-list layout.
QString kpDescription(const QVariant& value);
// The same with the indentation level used inside collections.
QString kpDescription(const QVariant& value, int indent);

// The standard text of a number (integers in decimal, reals shortest round-trip, booleans 1 or 0).
QString kpNumberText(const QVariant& number);
bool kpIsNumber(const QVariant& value);
