#pragma once

#include "platform/core/KPKeyValueObserving.h"

#include <atomic>

// A flag that follows nesting: callers set it true when they enter a section and false when
// they leave it, and it reads true while at least one section is open. Observers of
// "boolValue" hear of every change of the truth value and of nothing else.
class KUNestedBool : public KPObject
{
    KP_OBJECT(KUNestedBool)
public:
    void increaseCounter();
    // Never below 0.
    void decreaseCounter();
    void setBoolValue(bool value);
    bool boolValue() const { return mCounter.load() != 0; }
    quint32 counter() const { return mCounter.load(); }

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    std::atomic<quint32> mCounter{0};
};
