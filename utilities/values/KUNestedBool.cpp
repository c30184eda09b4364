/*
 * Counts nested requests for true and tells observers of boolValue only when the count leaves zero
 * or returns to it. Setting true, true, false, false counts 1, 2, 1, 0 and notifies on the first
 * and last step.
 */
#include "utilities/values/KUNestedBool.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KUNestedBool, KPObject);

namespace {
const QString kBoolValue = QStringLiteral("boolValue");
}

void KUNestedBool::increaseCounter()
{
    if (mCounter.load() != 0) {
        ++mCounter;
        return;
    }
    willChangeValueForKey(kBoolValue);
    ++mCounter;
    didChangeValueForKey(kBoolValue);
}

void KUNestedBool::decreaseCounter()
{
    const quint32 counter = mCounter.load();
    // A surplus decrease is ignored; the unsigned counter would otherwise wrap round to a huge
    // value.
    if (counter == 0)
        return;
    if (counter > 1) {
        --mCounter;
        return;
    }
    willChangeValueForKey(kBoolValue);
    --mCounter;
    didChangeValueForKey(kBoolValue);
}

void KUNestedBool::setBoolValue(bool value)
{
    if (value)
        increaseCounter();
    else
        decreaseCounter();
}

QVariant KUNestedBool::valueForKey(const QString& key) const
{
    if (key == kBoolValue)
        return boolValue();
    return KPObject::valueForKey(key);
}

void KUNestedBool::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kBoolValue)
        setBoolValue(value.toBool());
    else
        KPObject::setValueForKey(value, key);
}

bool KUNestedBool::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // The counter methods announce this key themselves, and nested steps must stay silent.
    return key != kBoolValue && KPObject::automaticallyNotifiesObserversForKey(key);
}
