#pragma once

#include "platform/core/KPObject.h"

// A named group with an active flag; equal to another group of the same name.
class KULoggedGroup : public KPObject
{
    KP_OBJECT(KULoggedGroup)

public:
    KULoggedGroup() = default;
    KULoggedGroup(const QString& name, bool active) : mName(name), mActive(active) {}
    static std::shared_ptr<KULoggedGroup> loggedGroup(const QString& name, bool active)
    {
        return std::make_shared<KULoggedGroup>(name, active);
    }

    bool isEqual(const KPObject* other) const;
    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    bool active() const { return mActive; }
    void setActive(bool active) { mActive = active; }

private:
    QString mName;
    bool mActive = false;
};
