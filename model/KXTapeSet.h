#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXTapeSetProperties.h"

#include <vector>

// The library entity "TapeSet".
class KXTapeSet : public KXTapeSetProperties
{
    KP_OBJECT(KXTapeSet)
public:
    // The type of one of its tapes; unset without tapes.
    std::optional<qint64> type() const;
    // "LTO3set.png", "LTO4set.png", "LTO5set.png", else "LTOunknown.png".
    QString iconName() const;
    // By identifier, ascending.
    QList<KXTapeRef> orderedTapes() const;
    // Empty lists stand for nil.
    QList<KXTapeRef> onlineTapes() const;
    // Online and isFull NO (unset is not NO).
    QList<KXTapeRef> availableTapes() const;
    QList<KXTapeRef> orderedAvailableTapes() const;
    // Means of the tapes' fill levels; 0 without tapes.
    double fillLevel() const;
    double availableFillLevel() const;
    qint64 capacityByteCount() const;
    // Full capacities of the available tapes.
    qint64 availableCapacity() const;
    // YES while at least one tape is online (transient, kept by observation).
    bool isOnline() const { return mIsOnline; }
    void setIsOnline(bool online);
    void refreshIsOnline();

    // Observes its tapes and their isOnline from waking to faulting.
    void initialize() override;
    void willTurnIntoFault() override;
    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    // Observes isOnline of exactly the current tapes.
    void followTapes(const QList<KXTapeRef>& tapes);
    bool mIsOnline = false;
    bool mObservingTapes = false;
    std::vector<std::weak_ptr<KXTape>> mObservedTapes;
};
