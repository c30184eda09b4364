/*
 * Gives tape selection tests a changer model they can observe and slots built in one call. The
 * model's setters change its fields inside key-value change notifications, and source() wraps the
 * same object in callbacks, so code holding the source reads the current values while its update
 * and reset requests are recorded for the test to check.
 */
#pragma once

#include "app/wizards/KXTapeSelectionWizardStep.h"
#include "model/KXChanger.h"
#include "model/KXTapeSlot.h"
#include "platform/core/KPKeyValueCoding.h"

// What the tape step tests share: a changer model of their own and its slots.

// The changer model as the job engine's controller announces it.
class KXTestChangerModel : public KPObject
{
    KP_OBJECT(KXTestChangerModel)
public:
    QList<KXChangerRef> changers;
    bool updating = false;
    int updates = 0;
    QList<KXChangerRef> resets;

    void setChangers(const QList<KXChangerRef>& list)
    {
        changeValueForKey(QStringLiteral("changers"), [&] { changers = list; });
    }
    void setUpdating(bool value)
    {
        changeValueForKey(QStringLiteral("isUpdatingLibraries"), [&] { updating = value; });
    }
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("isUpdatingLibraries"))
            return updating;
        if (key == QLatin1String("changers")) {
            QVariantList values;
            for (const auto& changer : changers)
                values.append(kpObjectValue(changer));
            return values;
        }
        return KPObject::valueForKey(key);
    }
    KXChangerSource source()
    {
        // The callbacks capture this, so the model must outlive each use of the source. An update
        // request just raises the counter; the updating flag moves when the test calls
        // setUpdating.
        return {this, [this] { return changers; }, [this] { return updating; }, [this] { ++updates; },
                [this](const KXChangerRef& changer) { resets.append(changer); }};
    }
};

// A null tape makes an empty slot, an empty string makes a ready slot without a tape identifier,
// and other text makes a ready slot holding that identifier.
inline KXTapeSlotRef kxSelectionSlot(const char* identifier, int type, const char* tape)
{
    auto slot = std::make_shared<KXTapeSlot>(QString::fromLatin1(identifier));
    slot->setType(type);
    slot->setState(tape ? KXTapeSlot::kReadyState : KXTapeSlot::kEmptyState);
    if (tape && *tape)
        slot->setInsertedTapeIdentifer(QString::fromLatin1(tape));
    return slot;
}
