/*
 * Keeps the tape changers and their slots in step with what the tape tool reports, and answers
 * which slot holds a tape. An update empties the list and sends a list request; each changer in
 * the reply is added and asked for its status, which fills its slots. A reset drops one changer's
 * slots and asks for its status again. Requests are held in a list until their completion call is
 * done, and the updating flag falls when that list is empty. The live changers serve the main
 * thread, while other threads read a locked snapshot, rebuilt after slots change.
 */
#include "jobs/engine/tools/internal/KXChangerController.h"

#include "jobs/engine/KXChangers.h"

#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/common/internal/KXJobsLog.h"
#include "jobs/engine/tools/internal/KXKvnTapeTaskControllers.h"
#include "logging/KULogger.h"
#include "model/KXChanger.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXTape.h"
#include "model/KXTapeSlot.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPPerform.h"
#include "platform/core/KPUserDefaults.h"

#include <QFileInfo>
#include <algorithm>

KP_REGISTER_ABSTRACT_CLASS(KXChangerController, KPObject);

namespace {
// Change notices for the list and the flag are sent under these names, so observers must use the
// same keys.
const QString kKXChangersKey = QStringLiteral("changers");
const QString kKXIsUpdatingLibrariesKey = QStringLiteral("isUpdatingLibraries");

// The generation is read from the end of the label: "ABC123L6" gives 6. A label without such an
// ending, or with a small "l", gives 0.
qint64 kxTapeTypeForLabel(const QString& label)
{
    // LTO-1 to LTO-8, as the tape tool sizes them.
    for (int generation = 1; generation <= 8; ++generation)
        if (label.endsWith(QStringLiteral("L%1").arg(generation)))
            return generation;
    return 0;
}

} // namespace

KXChangerController& KXChangerController::sharedController()
{
    static KXChangerController* controller = [] {
        auto* made = new KXChangerController();
        // Never destroyed: a shared object of the process.
        static std::shared_ptr<KXChangerController> keeper(made, [](KXChangerController*) {});
        // The hook asks for the shared controller when it is called, not while it is installed;
        // entering this initializer again before it has finished would be undefined behaviour.
        KXTape::setSlotHook([](KXTape& tape) -> KXTapeSlotRef {
            KXChangerController& shared = KXChangerController::sharedController();
            // Off the main thread only the snapshot is read: the tape is not changed and no
            // observer is called. A tape the snapshot doesn't know gives a null slot.
            if (!KPMainThread::isMainThread()) {
                std::lock_guard lock(shared.mSnapshotMutex);
                return shared.mSnapshot.value(tape.identifier()).second;
            }
            KXTapeSlotRef slot = shared.slotForTape(tape);
            // Looking up the slot also brings the tape's stored one up to date. Observers are told
            // only when it really differs, and the setter has to stay between the two calls so
            // that they see the old and the new value.
            if (slot != tape.transientSlot()) {
                tape.willChangeValueForKey(QStringLiteral("slot"));
                tape.setSlot(slot);
                tape.didChangeValueForKey(QStringLiteral("slot"));
            }
            return slot;
        });
        return made;
    }();
    return *controller;
}

KXChangerController::KXChangerController() = default;

QVariant KXChangerController::valueForKey(const QString& key) const
{
    if (key == kKXIsUpdatingLibrariesKey)
        return mIsUpdatingLibraries;
    return KPObject::valueForKey(key);
}

void KXChangerController::setIsUpdatingLibraries(bool updating)
{
    // Setting the same value again sends no notice, so callers may raise or clear the flag without
    // checking it first.
    if (updating == mIsUpdatingLibraries)
        return;
    willChangeValueForKey(kKXIsUpdatingLibrariesKey);
    mIsUpdatingLibraries = updating;
    didChangeValueForKey(kKXIsUpdatingLibrariesKey);
}

// A setting that names no existing folder counts as no setting, so a library folder that was
// removed or not mounted gives an empty path.
QString KXChangerController::virtualTapeLibraryPath()
{
    const QString path = KPUserDefaults::standardUserDefaults().stringForKey(KXVirtualTapeLibraryPathKey);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

bool KXChangerController::isBruInstalled()
{
    // Does not look for a tool on disk: the answer is true whenever no usable virtual library
    // folder is set.
    return virtualTapeLibraryPath().isEmpty();
}

QStringList KXChangerController::defaultArguments() const
{
    QStringList arguments{QStringLiteral("--debug")};
    // With a virtual library folder in use, "--stub" is added to the arguments.
    if (!isBruInstalled())
        arguments << QStringLiteral("--stub");
    return arguments;
}

void KXChangerController::submitRequest(const KXTapeLibraryRequestRef& request)
{
    // Delegate and list entry must be in place before the submit, because the completion call
    // ignores a request that it doesn't find in the list.
    request->setDelegate(this);
    mRequests.append(request);
    request->submit();
}

void KXChangerController::updateLibraries()
{
    // A second update is dropped, not queued. A running reset raises the same flag and so also
    // blocks an update.
    if (mIsUpdatingLibraries) {
        KU_LOG_INFO(KXJobsModuleName, QStringLiteral("update Libraries was called during updating"));
        return;
    }
    // The list reply only appends changers, so the old ones must go first or each would appear
    // twice after an update.
    resetAllChangers();
    setIsUpdatingLibraries(true);
    submitRequest(std::make_shared<KXChangerListRequest>());
}

void KXChangerController::resetChanger(const std::shared_ptr<KXChanger>& changer)
{
    // Unlike an update, this is not refused while requests are running. The flag then stays up
    // until the last of them, including the status request that follows the reset, is done.
    setIsUpdatingLibraries(true);
    submitRequest(std::make_shared<KXChangerResetRequest>(changer));
}

void KXChangerController::updateStatusOfChanger(const std::shared_ptr<KXChanger>& changer)
{
    // Does not raise the updating flag itself; a status request sent on its own runs without
    // observers seeing an update.
    submitRequest(std::make_shared<KXTapeLibraryStatusRequest>(changer));
}

void KXChangerController::tapeLibraryRequestDidCompleteWithOutput(KXTapeLibraryRequest* request, const QVariantMap& output)
{
    // Requests are matched by address. A reply from one that is no longer held is ignored.
    const auto found = std::find_if(mRequests.begin(), mRequests.end(),
                                    [&](const KXTapeLibraryRequestRef& held) { return held.get() == request; });
    if (found == mRequests.end())
        return;
    // The request (and its controller, whose call this is) lives until the loop turns again.
    KXTapeLibraryRequestRef keep = *found;
    KPPerform::releaseLater(std::static_pointer_cast<const void>(keep));
    switch (request->kind()) {
    case KXTapeLibraryRequest::Kind::List:
        processListRequest(request, output);
        break;
    case KXTapeLibraryRequest::Kind::Status:
        // A refused status is only logged and leaves the other requests running, so one odd
        // changer doesn't stop the update.
        if (const KPError error = processStatusRequest(request, output); error)
            KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("Status of changer %@ refused: %@"),
                                                    request->changer()->identifier(), error.localizedDescription()));
        break;
    case KXTapeLibraryRequest::Kind::Reset:
        if (request->changer()) {
            {
                KXJobsModelAccess::TransactionScope scope(KXJobsModelAccess::mainContext().get(),
                                                          QStringLiteral("KXChangerControllerReset"));
                dropSlotsOfChanger(*request->changer());
                scope.commit();
            }
            // Replaced only after the transaction has ended, so other threads lose the dropped
            // slots before the new status is asked for.
            replaceSnapshot();
            updateStatusOfChanger(request->changer());
        }
        break;
    }
    // Removed only after processing, when follow-up requests are already listed. A list reply with
    // two changers, answered later, takes the count from 1 to 3 and back to 2 here, so the flag
    // stays up until both have answered. The held reference is used and not the iterator, which
    // the appends may have invalidated.
    mRequests.removeOne(keep);
    if (mRequests.isEmpty())
        setIsUpdatingLibraries(false);
}

void KXChangerController::processListRequest(KXTapeLibraryRequest*, const QVariantMap& output)
{
    for (const QVariant& entry : output.value(KXTaskStatusInfoKeyChangers).toList()) {
        const QVariantMap info = entry.toMap();
        const QString name = info.value(KXTaskStatusInfoKeyChangerName).toString();
        const QString identifier = info.value(KXTaskStatusInfoKeyChangerIdentifier).toString();
        // A missing value reads as a null string. Such an entry is skipped and the rest of the
        // list is still taken.
        if (name.isNull() || identifier.isNull()) {
            KU_LOG_ERROR(KXJobsModuleName, kpFormat(QStringLiteral("Changer line without a name: %@"), identifier));
            continue;
        }
        auto changer = std::make_shared<KXChanger>(name, identifier);
        // The changer appears to observers without slots; they come with the reply to its status
        // request.
        addChanger(changer);
        updateStatusOfChanger(changer);
    }
}

// Takes a status reply as a whole or not at all. The loop only collects slots and links, and the
// changer is touched after every entry has passed, so one unknown slot name or state leaves its
// slots as they were.
KPError KXChangerController::processStatusRequest(KXTapeLibraryRequest* request, const QVariantMap& output)
{
    const std::shared_ptr<KXChanger> changer = request->changer();
    if (!changer)
        return KPError(KPInvalidArgumentException, 0, {{KPLocalizedDescriptionKey, QStringLiteral("No changer")}});
    KPError refusal;
    QList<std::pair<KXTapeRef, QString>> links;
    QList<KXTapeSlotRef> slotList;
    {
        const std::shared_ptr<KDManagedObjectContext> mainContext = KXJobsModelAccess::mainContext();
        KDManagedObjectContext* context = mainContext.get();
        KXJobsModelAccess::TransactionScope scope(context, QStringLiteral("KXChangerControllerStatus"));
        for (const QVariant& entry : output.value(KXTaskStatusInfoKeyLibraryStatusSlots).toList()) {
            const QVariantMap info = entry.toMap();
            const QString name = info.value(KXTaskStatusInfoKeyLibraryStatusSlotName).toString();
            auto slot = std::make_shared<KXTapeSlot>(name);
            // The start of the name decides the type: "Drive1" is a drive, "MailSlot1" a mail slot
            // and "Slot12" a regular slot. "MailSlot1" can't be taken for a regular one, as only
            // the beginning is compared.
            if (name.startsWith(QLatin1String("Drive")))
                slot->setType(KXTapeSlot::kDriveType);
            else if (name.startsWith(QLatin1String("MailSlot")))
                slot->setType(KXTapeSlot::kMailSlotType);
            else if (name.startsWith(QLatin1String("Slot")))
                slot->setType(KXTapeSlot::kRegularSlotType);
            else
                refusal = KPError(KPInvalidArgumentException, 0,
                                  {{KPLocalizedDescriptionKey, QStringLiteral("Unknown tape slot type")}});
            const QString state = info.value(KXTaskStatusInfoKeyLibraryStatusSlotStatus).toString();
            // This empty branch keeps an earlier type error from being overwritten by a state
            // error.
            if (bool(refusal)) {
            } else if (state == QLatin1String("Ready")) {
                slot->setState(KXTapeSlot::kReadyState);
            } else if (state == QLatin1String("Empty")) {
                slot->setState(KXTapeSlot::kEmptyState);
            } else {
                refusal = KPError(KPInvalidArgumentException, 0,
                                  {{KPLocalizedDescriptionKey, QStringLiteral("Unknown tape slot state")}});
            }
            if (bool(refusal))
                break;
            const QString label = info.value(KXTaskStatusInfoKeyLibraryStatusSlotTapeLabel).toString();
            // A slot without a label is kept but linked to no tape. A label seen for the first
            // time creates its tape, and the type is set again from the label with each status.
            if (!label.isEmpty() && context) {
                KXTapeRef tape = XMManagedObjectContext::tapeWithIdentifier(context, label);
                if (!tape)
                    tape = XMManagedObjectContext::insertNewTapeWithIdentifier(context, label);
                tape->setType(kxTapeTypeForLabel(label));
                slot->setInsertedTapeIdentifer(tape->identifier());
                links.append({tape, name});
            }
            slotList.append(slot);
        }
        if (bool(refusal))
            return refusal; // rolled back; no slot is added
        for (const KXTapeSlotRef& slot : slotList)
            changer->addSlot(slot);
        // After the slots are in place, so that observers of a tape's slot find it.
        for (const auto& [tape, name] : links)
            tape->setSlotIdentifier(name);
        scope.commit();
    }
    // Runs after the commit so that other threads see the new slots; a refused reply returns
    // earlier and leaves the snapshot alone.
    replaceSnapshot();
    return KPError();
}

// Clears the link on both sides, in the slot and in the tape, before the slots go, so that neither
// still points at the other. It opens no transaction of its own; both callers hold one and commit
// it.
void KXChangerController::dropSlotsOfChanger(KXChanger& changer)
{
    const std::shared_ptr<KDManagedObjectContext> context = KXJobsModelAccess::mainContext();
    // A copy of the list, so the loop and the indexes below don't depend on the changer's own list
    // while it is being changed.
    const QList<KXTapeSlotRef> slotList = changer.tapeSlots();
    for (const KXTapeSlotRef& slot : slotList) {
        const QString identifier = slot->insertedTapeIdentifer();
        if (identifier.isEmpty())
            continue;
        slot->setInsertedTapeIdentifer(QString());
        if (context)
            if (KXTapeRef tape = XMManagedObjectContext::tapeWithIdentifier(context.get(), identifier))
                tape->setSlotIdentifier(QString());
    }
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < slotList.size(); ++i)
        indexes.append(i);
    if (!indexes.isEmpty())
        changer.removeSlotsAtIndexes(indexes);
}

void KXChangerController::resetAllChangers()
{
    {
        KXJobsModelAccess::TransactionScope scope(KXJobsModelAccess::mainContext().get(),
                                                  QStringLiteral("KXChangerControllerResetAll"));
        // Must come before the changers are removed, since their slots are the only way here to
        // the tapes that need unlinking.
        for (const std::shared_ptr<KXChanger>& changer : mChangers)
            dropSlotsOfChanger(*changer);
        QList<qsizetype> indexes;
        for (qsizetype i = 0; i < mChangers.size(); ++i)
            indexes.append(i);
        // Without changers there is nothing to remove, and observers get no empty removal notice.
        if (!indexes.isEmpty())
            removeChangersAtIndexes(indexes);
        scope.commit();
    }
    // No changers are left at this point, so the snapshot becomes empty and other threads find no
    // tape until new status replies arrive.
    replaceSnapshot();
}

std::shared_ptr<KXTapeSlot> KXChangerController::slotForTape(const KXTape& tape) const
{
    // An empty identifier must not match, or a tape without one would be found in the first empty
    // slot. If two slots name the same tape, the first in changer order wins.
    const QString identifier = tape.identifier();
    for (const std::shared_ptr<KXChanger>& changer : mChangers)
        for (const KXTapeSlotRef& slot : changer->tapeSlots())
            if (!identifier.isEmpty() && slot->insertedTapeIdentifer() == identifier)
                return slot;
    return nullptr;
}

QString KXChangerController::changerIdentifierForTape(const QString& tapeIdentifier) const
{
    // Reads only the snapshot, so it works from any thread. An unknown tape gives an empty string.
    std::lock_guard lock(mSnapshotMutex);
    return mSnapshot.value(tapeIdentifier).first;
}

void KXChangerController::replaceSnapshot()
{
    // Built without the lock, which is taken only for the exchange, so readers wait just briefly.
    // As in the direct lookup, the first slot that names a tape wins.
    QHash<QString, std::pair<QString, KXTapeSlotRef>> snapshot;
    for (const std::shared_ptr<KXChanger>& changer : mChangers) {
        for (const KXTapeSlotRef& slot : changer->tapeSlots()) {
            const QString tape = slot->insertedTapeIdentifer();
            if (tape.isEmpty() || snapshot.contains(tape))
                continue;
            // A copy that no later pass changes, for readers on other threads.
            auto copy = std::make_shared<KXTapeSlot>(slot->identifier());
            copy->setType(slot->type());
            copy->setState(slot->state());
            copy->setInsertedTapeIdentifer(tape);
            snapshot.insert(tape, {changer->identifier(), copy});
        }
    }
    std::lock_guard lock(mSnapshotMutex);
    mSnapshot = std::move(snapshot);
}

void KXChangerController::addChanger(const std::shared_ptr<KXChanger>& changer)
{
    insertObjectInChangersAtIndex(changer, mChangers.size());
}

void KXChangerController::insertObjectInChangersAtIndex(const std::shared_ptr<KXChanger>& changer, qsizetype index)
{
    // The two notices must enclose the change and name the same index, or observers would see the
    // list in the wrong state.
    willChange(KPKeyValueChangeKind::Insertion, {index}, kKXChangersKey);
    mChangers.insert(index, changer);
    didChange(KPKeyValueChangeKind::Insertion, {index}, kKXChangersKey);
}

void KXChangerController::removeObjectFromChangersAtIndex(qsizetype index)
{
    willChange(KPKeyValueChangeKind::Removal, {index}, kKXChangersKey);
    mChangers.removeAt(index);
    didChange(KPKeyValueChangeKind::Removal, {index}, kKXChangersKey);
}

void KXChangerController::removeChangersAtIndexes(const QList<qsizetype>& indexes)
{
    // One pair of notices covers all indexes, which must be in ascending order. Removal goes from
    // the back, so [0, 1, 2] is removed as 2, 1, 0; going forwards, each removal would shift the
    // entries still to come.
    willChange(KPKeyValueChangeKind::Removal, indexes, kKXChangersKey);
    for (qsizetype i = indexes.size() - 1; i >= 0; --i)
        mChangers.removeAt(indexes[i]);
    didChange(KPKeyValueChangeKind::Removal, indexes, kKXChangersKey);
}

// Hands the controller out as a plain KPObject, which is enough to observe its keys without the
// internal header.
KPObject& KXChangers::sharedController()
{
    return KXChangerController::sharedController();
}

QList<std::shared_ptr<KXChanger>> KXChangers::changers()
{
    return KXChangerController::sharedController().changers();
}

bool KXChangers::isUpdatingLibraries()
{
    return KXChangerController::sharedController().isUpdatingLibraries();
}

// Has no effect while an update or a reset is running; the updating flag tells beforehand.
void KXChangers::updateLibraries()
{
    KXChangerController::sharedController().updateLibraries();
}

void KXChangers::resetChanger(const std::shared_ptr<KXChanger>& changer)
{
    KXChangerController::sharedController().resetChanger(changer);
}
