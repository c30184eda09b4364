/*
 * Moves grades between versions, slots and the grade bin browser by duplicating them, each time in
 * a transaction on the context of the object the grade comes from. The selection controller is
 * fetched anew at each call and may be missing, which the helpers turn into empty lists. A menu
 * item passes two gates: the validity of the whole target, recomputed when the selected versions
 * change, and then a test of its own for a filled slot, a copyable grade or a browser selection.
 * The methods that write check their inputs again and return before opening a transaction when
 * something is absent.
 */
#include "app/shell/KXActionTargetGrades.h"

#include "app/browser/KXGradeController.h"
#include "app/browser/KXGradeOutlinePlaceholder.h"
#include "app/browser/KXGradeTabController.h"
#include "app/browser/KXMainActionServices.h"
#include "app/playback/KXGradeBinViewController.h"
#include "app/shell/KXMainTabController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXSelectionController.h"
#include "shared/media/KXGradeFactory.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

KP_REGISTER_CLASS(KXActionTargetGrades, KXXandorackActionTarget);

namespace {
const char* const kxTransferActions[] = {"transferSelectedGradeToSlotOne:", "transferSelectedGradeToSlotTwo:",
                                         "transferSelectedGradeToSlotThree:", "transferSelectedGradeToSlotFour:"};
const char* const kxPasteActions[] = {
    "pasteGradeFromSlotOne:", "pasteGradeFromSlotTwo:", "pasteGradeFromSlotThree:", "pasteGradeFromSlotFour:"};

std::shared_ptr<KXSelectionController> kxGradeSelection()
{
    return KXMainActionServices::selectionController();
}

QList<KXVideoVersionRef> kxSelectedVideoVersions()
{
    const std::shared_ptr<KXSelectionController> selection = kxGradeSelection();
    return selection ? selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>()) : QList<KXVideoVersionRef>();
}

// Empty when there is no selection controller or no current folder, so the caller needs no null
// check.
QList<KXVideoVersionRef> kxVersionsOfCurrentBin()
{
    const std::shared_ptr<KXSelectionController> selection = kxGradeSelection();
    const KXFolderRef folder = selection ? selection->currentFolder() : nullptr;
    return folder ? folder->videoVersions() : QList<KXVideoVersionRef>();
}

// An empty list passes, which is why checkValidity() tests for emptiness first. The null grade
// asks whether the version can take a grade at all, not one in particular.
bool kxAllGradeable(const QList<KXVideoVersionRef>& versions)
{
    for (const KXVideoVersionRef& version : versions) {
        if (!KXGradeFactory::canApplyGrade(nullptr, version))
            return false;
    }
    return true;
}

// Called after grades have been written to versions, so that a player on screen picks them up;
// without a player it does nothing.
void kxRefilterPlayer()
{
    if (KXPlaybackViewProtocol* shown = KXXandorackActionTarget::player())
        shown->setNeedsRefiltering();
}
} // namespace

KXActionTargetGrades::KXActionTargetGrades()
{
    mSelectionObservation =
        kpObserve(kxGradeSelection().get(), QStringLiteral("selectedVideoVersions"), KPKeyValueObservingOptions{},
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { checkValidity(); });
    QStringList selectors;
    // Indexes start at 0 while the selector names start at One: index 2 serves
    // transferSelectedGradeToSlotThree: and pasteGradeFromSlotThree:. Both name tables must stay
    // in slot order, because the index is all that the handlers receive.
    for (quint64 index = 0; index < 4; ++index) {
        selectors << QString::fromLatin1(kxTransferActions[index]) << QString::fromLatin1(kxPasteActions[index]);
        setActionHandler(QString::fromLatin1(kxTransferActions[index]),
                         [this, index](QObject*) { transferSelectedGradeToSlotAtIndex(index); });
        setActionHandler(QString::fromLatin1(kxPasteActions[index]),
                         [this, index](QObject*) { pasteGradeFromSlotAtIndex(index); });
    }
    selectors << QStringLiteral("applyGradeToCurrentVersion:") << QStringLiteral("applyGradeToSelectedVersions:")
              << QStringLiteral("applyGradeToVersionsInBin:");
    setActionHandler(QStringLiteral("applyGradeToCurrentVersion:"), [this](QObject*) {
        const std::shared_ptr<KXSelectionController> selection = kxGradeSelection();
        // The single current version goes through the same list method as the other two apply
        // commands.
        if (const KXVideoVersionRef current = selection ? selection->currentVideoVersion() : nullptr)
            applyGradeToVersions({current});
    });
    setActionHandler(QStringLiteral("applyGradeToSelectedVersions:"),
                     [this](QObject*) { applyGradeToVersions(kxSelectedVideoVersions()); });
    setActionHandler(QStringLiteral("applyGradeToVersionsInBin:"),
                     [this](QObject*) { applyGradeToVersions(kxVersionsOfCurrentBin()); });
    setSelectors(selectors);
}

KXActionTargetGrades::~KXActionTargetGrades()
{
    mSelectionObservation.reset();
}

void KXActionTargetGrades::checkValidity()
{
    const QList<KXVideoVersionRef> selected = kxSelectedVideoVersions();
    setValid(!selected.isEmpty() && kxAllGradeable(selected));
}

// The target's validity comes first and overrules the tests below: when one selected version is
// not gradeable, all eleven selectors are refused, even a paste from a filled slot. Actions that
// are not among them fall through to the base class.
std::optional<bool> KXActionTargetGrades::validateMenuItem(const KPValidatedItem& item)
{
    const bool grade = selectors().contains(item.action);
    if (grade && !isValid())
        return false;
    for (quint64 index = 0; index < 4; ++index) {
        if (item.action == QLatin1String(kxPasteActions[index]))
            return gradeAtSlotIndex(index);
        if (item.action == QLatin1String(kxTransferActions[index]))
            return canCopyGrade();
    }
    if (item.action == QLatin1String("applyGradeToCurrentVersion:") ||
        item.action == QLatin1String("applyGradeToSelectedVersions:"))
        return gradeSelectedInGradeBin();
    // The general gate has looked only at the selected versions, so the bin's versions need a
    // check of their own.
    if (item.action == QLatin1String("applyGradeToVersionsInBin:"))
        return gradeSelectedInGradeBin() && kxAllGradeable(kxVersionsOfCurrentBin());
    return KXXandorackActionTarget::validateMenuItem(item);
}

// A slot is a folder whose grade bin info holds the grades; a missing folder, missing info and an
// empty list all count as an empty slot.
bool KXActionTargetGrades::gradeAtSlotIndex(quint64 index) const
{
    const KXFolderRef slot = KXGradeController::sharedController().gradeSlotAtIndex(index);
    const KXGradeBinInfoRef info = slot ? slot->gradeBinInfo() : nullptr;
    return info && !info->grades().isEmpty();
}

// Two selected versions, or one without a grade, disable the four transfer items.
bool KXActionTargetGrades::canCopyGrade() const
{
    const QList<KXVideoVersionRef> selected = kxSelectedVideoVersions();
    return selected.size() == 1 && selected.first()->grade() != nullptr;
}

// The flag tells apart two null results: with false no grade node is selected, with true a node is
// selected but carries no grade. Validation needs only the flag, while applyGradeToVersions()
// needs both the flag and a grade.
KXGradeRef KXActionTargetGrades::selectedGradeInGradeBin(bool* isGrade)
{
    if (isGrade)
        *isGrade = false;
    KXGradeTabController* tab = KXMainTabController::sharedController().binTabController();
    if (!tab)
        return nullptr;
    // Only the first selected object counts; if it is of another class the cast gives null, even
    // when a grade node follows it in the selection.
    const QVariantList selected = tab->gradeBinViewController().gradeBinTreeController().selectedObjects();
    const auto node = selected.isEmpty() ? nullptr : kpObjectFromValue<KXGradeOutlinePlaceholder>(selected.first());
    if (!node)
        return nullptr;
    if (isGrade)
        *isGrade = true;
    return node->grade();
}

bool KXActionTargetGrades::gradeSelectedInGradeBin() const
{
    bool isGrade = false;
    selectedGradeInGradeBin(&isGrade);
    return isGrade;
}

// The grade comes from the current version, and its old place there is left untouched. The slot is
// changed only when both the grade and the slot's bin info exist.
void KXActionTargetGrades::transferSelectedGradeToSlotAtIndex(quint64 index)
{
    const std::shared_ptr<KXSelectionController> selection = kxGradeSelection();
    const KXFolderRef slot = KXGradeController::sharedController().gradeSlotAtIndex(index);
    const KXVideoVersionRef version = selection ? selection->currentVideoVersion() : nullptr;
    const KXGradeRef grade = version ? version->grade() : nullptr;
    const KXGradeBinInfoRef info = slot ? slot->gradeBinInfo() : nullptr;
    if (!grade || !info)
        return;
    // If duplication yields nothing, setGrades() is not reached and the slot keeps what it held.
    writeInTransaction(version->managedObjectContext(), [&] {
        // The slot holds only the new duplicate: grades it held before are dropped from it.
        if (const KXGradeRef copy = KXGradeFactory::sharedFactory()->duplicateGradeFromGrade(grade))
            info->setGrades({copy});
    });
}

void KXActionTargetGrades::pasteGradeFromSlotAtIndex(quint64 index)
{
    const KXFolderRef slot = KXGradeController::sharedController().gradeSlotAtIndex(index);
    const KXGradeBinInfoRef info = slot ? slot->gradeBinInfo() : nullptr;
    const QList<KXGradeRef> grades = info ? info->grades() : QList<KXGradeRef>();
    // An empty slot ends here, which also makes the first() below valid.
    if (grades.isEmpty())
        return;
    // One transaction covers all the selected versions, and each gets a duplicate of its own from
    // the slot's first grade. The slot keeps its grade, so the same paste can be repeated on
    // another selection.
    writeInTransaction(slot->managedObjectContext(), [&] {
        for (const KXVideoVersionRef& version : kxSelectedVideoVersions())
            KXGradeFactory::sharedFactory()->duplicateGradeOntoVideoVersion(grades.first(), version);
        kxRefilterPlayer();
    });
}

// The versions may include null entries, which are skipped, and the list may be empty; the grade
// is read from the browser once, so all of them receive the same one.
void KXActionTargetGrades::applyGradeToVersions(const QList<KXVideoVersionRef>& versions)
{
    bool isGrade = false;
    const KXGradeRef grade = selectedGradeInGradeBin(&isGrade);
    if (!isGrade || !grade)
        return;
    writeInTransaction(grade->managedObjectContext(), [&] {
        for (const KXVideoVersionRef& version : versions) {
            if (version)
                KXGradeFactory::sharedFactory()->duplicateGradeOntoVideoVersion(grade, version);
        }
        // Refiltering is asked for once, after the last version has its grade, rather than per
        // version.
        kxRefilterPlayer();
    });
}
