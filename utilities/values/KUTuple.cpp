/*
 * Gives key-value access to a pair of floats. A write by key goes through the matching setter, so
 * it takes the same changeValueForKey path as a direct call.
 */
#include "utilities/values/KUTuple.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KUTuple, KPObject);

namespace {
const QString kX = QStringLiteral("X");
const QString kY = QStringLiteral("Y");
} // namespace

void KUTuple::setX(float x)
{
    // Relaxed order does not tie X to Y: another thread may read the new X together with the old
    // Y.
    changeValueForKey(kX, [&] { mX.store(x, std::memory_order_relaxed); });
}

void KUTuple::setY(float y)
{
    changeValueForKey(kY, [&] { mY.store(y, std::memory_order_relaxed); });
}

QVariant KUTuple::valueForKey(const QString& key) const
{
    if (key == kX)
        return X();
    if (key == kY)
        return Y();
    return KPObject::valueForKey(key);
}

void KUTuple::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kX)
        setX(value.toFloat());
    else if (key == kY)
        setY(value.toFloat());
    else
        KPObject::setValueForKey(value, key);
}
