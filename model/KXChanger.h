#pragma once

#include "model/KXTapeSlot.h"

#include <QList>

class KXChanger;
using KXChangerRef = std::shared_ptr<KXChanger>;

// One tape library with its slots in order; a plain observable object filled by the job
// engine's changer controller, never stored. "slots" is an ordered to-many property: each
// insertion and removal is announced with its indexes.
class KXChanger : public KPObject
{
    KP_OBJECT(KXChanger)
public:
    // Raises an invalid-argument exception for a null name or identifier.
    KXChanger(const QString& name, const QString& identifier, const QList<KXTapeSlotRef>& initialSlots = {});

    QString name() const;
    void setName(const QString& name);
    QString identifier() const;
    void setIdentifier(const QString& identifier);
    // The key "slots" (the C++ name avoids the Qt keyword).
    QList<KXTapeSlotRef> tapeSlots() const;

    // Empty lists stand for nil.
    QList<KXTapeSlotRef> regularSlots() const;
    QList<KXTapeSlotRef> mailSlots() const;
    QList<KXTapeSlotRef> drives() const;
    // The storage slots or drives whose state is not empty.
    QList<KXTapeSlotRef> occupiedRegularSlots() const;
    QList<KXTapeSlotRef> occupiedDrives() const;

    void addSlot(const KXTapeSlotRef& slot);
    void insertObjectInSlotsAtIndex(const KXTapeSlotRef& slot, qsizetype index);
    void removeObjectFromSlotsAtIndex(qsizetype index);
    // Indexes ascending.
    void removeSlotsAtIndexes(const QList<qsizetype>& indexes);

    // "tape_loader.png".
    static QString iconName() { return QStringLiteral("tape_loader.png"); }

private:
    template <typename Test> QList<KXTapeSlotRef> slotsWhere(Test test) const;
};
