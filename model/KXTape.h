#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXTapeProperties.h"

#include <QSet>
#include <functional>

class KXTapeSlot;
using KXTapeSlotRef = std::shared_ptr<KXTapeSlot>;

// The library entity "Tape".
class KXTape : public KXTapeProperties
{
    KP_OBJECT(KXTape)
public:
    QString slotIdentifier() const;
    void setSlotIdentifier(const QString& value);

    // The native capacity of the LTO generation in "type" (1 to 8); 0 for another type.
    qint64 capacityByteCount() const;
    static qint64 capacityByteCountForType(qint64 type);
    // The file sizes of the archives of the tape's slices.
    qint64 usedByteCount() const;
    // usedByteCount / capacityByteCount; 0 for a tape without capacity.
    float fillLevel() const;
    bool isEmpty() const;
    QSet<KXArchiveRef> allArchives() const;
    // Empty when none is partial.
    QSet<KXArchiveRef> partialArchives() const;
    // YES while the tape is in a slot; announces a change of its cached flag itself.
    bool isOnline() const;
    // The slot holding the tape: the slot hook's answer, by default the transient slot.
    KXTapeSlotRef slot() const;
    // The transient slot (announced by whoever changes it).
    KXTapeSlotRef transientSlot() const { return mSlot; }
    void setSlot(const KXTapeSlotRef& slot) { mSlot = slot; }
    // The job engine's changer controller replaces the slot lookup; null restores the default.
    using SlotHook = std::function<KXTapeSlotRef(KXTape& tape)>;
    static void setSlotHook(SlotHook hook);
    // "LTO3.png", "LTO4.png", "LTO5.png", else "LTOunknown.png".
    QString iconName() const;

    bool automaticallyNotifiesObserversForKey(const QString& key) const override;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    KXTapeSlotRef mSlot;
    mutable bool mCachedOnline = false;
};
