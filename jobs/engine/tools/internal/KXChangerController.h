#pragma once

#include "jobs/engine/tools/internal/KXTapeLibraryRequest.h"
#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>
#include <mutex>

class KXChanger;
class KXTape;
class KXTapeSlot;

// The user default naming a virtual tape library folder; while it names one, the tape tool runs
// with "--stub" against it.
inline const QString KXVirtualTapeLibraryPathKey = QStringLiteral("virtualTapeLibraryPath");

// The process-wide model of the tape changers the tape tool reports: changers with their slots,
// which tape sits in which slot, and whether an update is under way. Used on the main thread;
// a tape's slot may also be asked from job threads, which read a snapshot (tape identifier →
// slot) that every status pass and reset replaces whole.
class KXChangerController : public KPObject, public KXTapeLibraryRequestDelegate
{
    KP_OBJECT(KXChangerController)

public:
    static KXChangerController& sharedController();

    // Rebuilds the model: empties it, lists the changers, then asks each for its slots.
    void updateLibraries();
    // Resets one changer, then reads its slots again.
    void resetChanger(const std::shared_ptr<KXChanger>& changer);
    void updateStatusOfChanger(const std::shared_ptr<KXChanger>& changer);
    // Empties the model: no changer, no tape in a slot.
    void resetAllChangers();
    // The slot holding the tape (the first slot of the first changer that claims it), or none.
    std::shared_ptr<KXTapeSlot> slotForTape(const KXTape& tape) const;
    // The identifier of the changer whose slot holds the tape; empty when none is known. Safe
    // from any thread.
    QString changerIdentifierForTape(const QString& tapeIdentifier) const;

    // "--debug", then "--stub" unless isBruInstalled().
    QStringList defaultArguments() const;
    // True unless the user default "virtualTapeLibraryPath" names a folder.
    static bool isBruInstalled();
    // The virtual library's folder, or empty.
    static QString virtualTapeLibraryPath();

    void tapeLibraryRequestDidCompleteWithOutput(KXTapeLibraryRequest* request, const QVariantMap& output) override;
    void processListRequest(KXTapeLibraryRequest* request, const QVariantMap& output);
    // A slot name or state outside the tool's lists is refused: the pass is rolled back.
    KPError processStatusRequest(KXTapeLibraryRequest* request, const QVariantMap& output);

    QList<std::shared_ptr<KXChanger>> changers() const { return mChangers; }
    void addChanger(const std::shared_ptr<KXChanger>& changer);
    void insertObjectInChangersAtIndex(const std::shared_ptr<KXChanger>& changer, qsizetype index);
    void removeObjectFromChangersAtIndex(qsizetype index);
    void removeChangersAtIndexes(const QList<qsizetype>& indexes);
    bool isUpdatingLibraries() const { return mIsUpdatingLibraries; }
    QList<KXTapeLibraryRequestRef> requests() const { return mRequests; }

    QVariant valueForKey(const QString& key) const override;

private:
    KXChangerController();
    void setIsUpdatingLibraries(bool updating);
    void submitRequest(const KXTapeLibraryRequestRef& request);
    // Clears the slots' and tapes' links of the changer and removes its slots (inside the
    // caller's transaction of the main context).
    void dropSlotsOfChanger(KXChanger& changer);
    void replaceSnapshot();

    QList<KXTapeLibraryRequestRef> mRequests;
    QList<std::shared_ptr<KXChanger>> mChangers;
    bool mIsUpdatingLibraries = false;
    mutable std::mutex mSnapshotMutex;
    // Tape identifier → (changer identifier, a copy of the slot); guarded by mSnapshotMutex.
    QHash<QString, std::pair<QString, std::shared_ptr<KXTapeSlot>>> mSnapshot;
};
