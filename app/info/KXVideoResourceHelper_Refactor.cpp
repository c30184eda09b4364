/*
 * Selects, reveals, unregisters or trashes the media files of clips in the library. The public
 * functions share one pattern: find the selection controller, resolve the resources, then act,
 * doing nothing when a step comes up empty. Both removals ask through kxConfirmedResources, with
 * their own set of texts, and end in kxDeleteResources, which deletes the entries in one
 * transaction. Unregistering goes straight from one to the other, while deleting first has the
 * files moved to the Trash and finishes in a callback, where only resources with all their files
 * moved lose their entries.
 */
#include "app/info/KXVideoResourceHelper_Refactor.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPFormat.h"
#include "platform/desktop/KPWorkspaceTrash.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXSelectionController.h"

#include <QCoreApplication>
#include <QSet>

namespace {

// The texts of one of the two operations.
struct KXResourceRemovalTexts
{
    // Both text sets are filled by position, so a field added or moved here must be added or moved
    // in both lists; the fields share one type and the compiler would not notice a swap.
    QString oneTitle, oneMessage, oneButton;
    QString manyTitleFormat, manyMessage, manyButton;
    // lastMessageFormat takes the clip's name, the number of versions and a plural ending, in that
    // order: 1 gives "1 version", 3 gives "3 versions".
    QString lastTitle, lastMessageFormat, lastButton, lastDecline;
};

const KXResourceRemovalTexts& kxUnregisterTexts()
{
    static const KXResourceRemovalTexts texts{
        QStringLiteral("Unregister media files"),
        QStringLiteral(
            "The entry for this file will be removed from the clip library. The file will not be altered or removed."),
        QStringLiteral("Unregister"),
        QStringLiteral("Unregister %i media files"),
        QStringLiteral(
            "The entries for these files will be removed from the clip library. No files will be altered or removed."),
        QStringLiteral("Unregister"),
        QStringLiteral("Unregistering last media file for clip"),
        QStringLiteral("Unregistering the last media file for clip %@ will also remove the clip and %i version%@ from the "
                       "clip library."),
        QStringLiteral("Unregister media file, clip and versions"),
        QStringLiteral("Don't unregister"),
    };
    return texts;
}

const KXResourceRemovalTexts& kxDeleteTexts()
{
    static const KXResourceRemovalTexts texts{
        QStringLiteral("Delete and unregister media files"),
        QStringLiteral("This file will be deleted on the file system and removed from the clip library."),
        QStringLiteral("Delete and Unregister"),
        QStringLiteral("Delete and unregister %i media files"),
        QStringLiteral("These files will be deleted on the file system and removed from the clip library."),
        QStringLiteral("Delete and Unregister"),
        QStringLiteral("Deleting and unregistering last media file for clip"),
        QStringLiteral("Deleting and unregistering the last media file for clip %@ will also remove the clip and %i "
                       "version%@ from the clip library."),
        QStringLiteral("Delete and unregister media file, clip and versions"),
        QStringLiteral("Don't delete and unregister"),
    };
    return texts;
}

// A null selection stands for the shared controller. The result can still be null, which callers
// test.
std::shared_ptr<KXSelectionController> kxResourceSelection(const KXVideoResourceHelper_Refactor::Selection& selection)
{
    return selection ? selection : KXSelectionController::sharedController();
}

KXVideoResourceRef kxResourceWithID(KXSelectionController& selection, const KPManagedObjectID& objectID)
{
    KDManagedObjectContext* context = selection.mainContext();
    if (!context || objectID.isNull())
        return nullptr;
    // Gives null both for an ID that finds no object and for an object that is not a video
    // resource.
    return std::dynamic_pointer_cast<KXVideoResource>(context->existingObjectWithPermanentID(objectID));
}

// True when the default (first) button answered.
bool kxConfirm(const QString& title, const QString& message, const QString& confirm, const QString& decline)
{
    KPAlert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {confirm, decline};
    // Index 1 is the declining button, so Escape never confirms a removal.
    alert.escapeButton = 1;
    return KPPresenter::shared().runModalAlert(alert) == KPAlertFirstButtonReturn;
}

// The resources the operator confirms: after the first question, each resource in order, the
// last file of its clip after a question of its own. A clip's files confirmed earlier in this run
// count as gone.
QList<KXVideoResourceRef> kxConfirmedResources(const QList<KXVideoResourceRef>& selected, const KXResourceRemovalTexts& texts)
{
    if (selected.isEmpty())
        return {};
    if (selected.size() == 1) {
        const KXResourceOwnerRef owner = selected.front()->owner();
        // When the single file is its clip's last one, this question is left out, because the loop
        // below asks the stronger one about losing the clip too. That avoids two questions for one
        // file.
        if (owner && owner->resources().size() > 1 &&
            !kxConfirm(texts.oneTitle, texts.oneMessage, texts.oneButton, QStringLiteral("Cancel")))
            return {};
    } else if (!kxConfirm(kpFormat(texts.manyTitleFormat, int(selected.size())), texts.manyMessage, texts.manyButton,
                          QStringLiteral("Cancel"))) {
        return {};
    }
    QList<KXVideoResourceRef> confirmed;
    // Nothing is deleted while the questions are asked, so owner->resources() still lists files
    // already confirmed. This set lets the count leave them out.
    QSet<const KPManagedObject*> gone;
    for (const KXVideoResourceRef& resource : selected) {
        const KXResourceOwnerRef owner = resource->owner();
        qsizetype remaining = 0;
        if (owner) {
            for (const auto& file : owner->resources())
                remaining += gone.contains(file.get()) ? 0 : 1;
        }
        // The one file left is this resource itself. With both files of a clip selected, the first
        // sees 2 remaining and passes, and the second sees 1 and asks. With two of three selected,
        // the counts are 3 and 2, and this question doesn't come up.
        if (owner && remaining == 1) {
            const auto clip = std::dynamic_pointer_cast<KXVideoClip>(owner);
            const int versions = int(clip ? clip->videoVersions().size() : owner->versions().size());
            const QString message =
                kpFormat(texts.lastMessageFormat, owner->name(), versions, versions == 1 ? QString() : QStringLiteral("s"));
            // Declining keeps only this file and its clip; the files confirmed before it stay
            // confirmed, and the loop goes on with the next one.
            if (!kxConfirm(texts.lastTitle, message, texts.lastButton, texts.lastDecline))
                continue;
        }
        gone.insert(resource.get());
        confirmed.append(resource);
    }
    return confirmed;
}

void kxDeleteResources(KDManagedObjectContext* context, const QList<KXVideoResourceRef>& resources)
{
    // Avoids opening a transaction with nothing in it.
    if (resources.isEmpty())
        return;
    const auto transaction = context->beginTransactionWithName(QString());
    for (const KXVideoResourceRef& resource : resources) {
        // Tested just before each deletion, since a resource may have been deleted after it was
        // confirmed, above all when the call comes from the Trash callback. Resources of another
        // context are skipped.
        if (!resource->isDeleted() && resource->managedObjectContext() == context)
            KXDeletion::deleteVideoResource(context, resource);
    }
    context->endTransaction(transaction);
}

} // namespace

void KXVideoResourceHelper_Refactor::selectVideoResourceWithObjectID(const KPManagedObjectID& objectID,
                                                                     const Selection& selection)
{
    const auto controller = kxResourceSelection(selection);
    if (!controller)
        return;
    // An ID that can't be resolved leaves the current selection as it is.
    if (const KXVideoResourceRef resource = kxResourceWithID(*controller, objectID))
        controller->setSelectedVideoResources(QList<KXVideoResourceRef>{resource});
}

void KXVideoResourceHelper_Refactor::revealInFinderVideoResourceWithObjectID(const KPManagedObjectID& objectID,
                                                                             const Selection& selection)
{
    const auto controller = kxResourceSelection(selection);
    if (!controller)
        return;
    const KXVideoResourceRef resource = kxResourceWithID(*controller, objectID);
    if (!resource)
        return;
    // A sequence consists of many files, so its first one stands for it in the file manager.
    const QString path = resource->isSequence() ? resource->absoluteFilePathAtIndex(0) : resource->absoluteFilePath();
    if (!path.isEmpty())
        KPPresenter::shared().revealInFileManager({path});
}

void KXVideoResourceHelper_Refactor::unregisterSelectedVideoResources(const Selection& selection)
{
    const auto controller = kxResourceSelection(selection);
    if (!controller || !controller->mainContext())
        return;
    // No selected resources means an empty list, for which kxConfirmedResources asks nothing and
    // kxDeleteResources does nothing.
    const auto confirmed =
        kxConfirmedResources(controller->selectedVideoResources().value_or(QList<KXVideoResourceRef>()), kxUnregisterTexts());
    kxDeleteResources(controller->mainContext(), confirmed);
}

void KXVideoResourceHelper_Refactor::unregisterAndDeleteVideoResources(const Selection& selection)
{
    const auto controller = kxResourceSelection(selection);
    if (!controller || !controller->mainContext())
        return;
    const auto confirmed =
        kxConfirmedResources(controller->selectedVideoResources().value_or(QList<KXVideoResourceRef>()), kxDeleteTexts());
    if (confirmed.isEmpty())
        return;
    // The files move first; only the resources whose files all moved leave the library, so no
    // file stays on disk unknown to it.
    QList<QUrl> urls;
    // Keeps each resource with the URLs sent for it, because the results come back per URL and
    // must be traced to their resource. The list also keeps the resources alive until the callback
    // runs.
    QList<std::pair<KXVideoResourceRef, QList<QUrl>>> files;
    for (const KXVideoResourceRef& resource : confirmed) {
        const QList<QUrl> own = resource->allFilePathURLs();
        urls.append(own);
        files.append({resource, own});
    }
    // Held weakly, so a pending move does not keep the selection controller alive.
    std::weak_ptr<KXSelectionController> weakController = controller;
    KPWorkspace::recycleURLs(urls, QCoreApplication::instance(),
                             [weakController, files](const QList<KPWorkspace::RecycleResult>& results) {
                                 const auto owner = weakController.lock();
                                 if (!owner || !owner->mainContext())
                                     return;
                                 // Matching is by URL, so it relies on the results carrying the
                                 // same URLs that were handed in.
                                 QSet<QUrl> stayed;
                                 for (const auto& result : results) {
                                     if (!result.moved)
                                         stayed.insert(result.url);
                                 }
                                 QList<KXVideoResourceRef> moved;
                                 QStringList stayedPaths;
                                 for (const auto& [resource, own] : files) {
                                     // One file left behind keeps the whole resource: if 1 of 100
                                     // frames stays, the entry remains and that frame's path is
                                     // listed. The loop doesn't stop at the first such file, so
                                     // the alert names them all. A resource without any URLs
                                     // counts as moved and loses its entry.
                                     bool allMoved = true;
                                     for (const QUrl& url : own) {
                                         if (stayed.contains(url)) {
                                             allMoved = false;
                                             stayedPaths.append(url.toLocalFile());
                                         }
                                     }
                                     if (allMoved)
                                         moved.append(resource);
                                 }
                                 // Runs before the alert, so the entries of moved files are gone
                                 // whether or not the operator has answered it.
                                 kxDeleteResources(owner->mainContext(), moved);
                                 if (stayedPaths.isEmpty())
                                     return;
                                 KPAlert alert;
                                 alert.messageText = QStringLiteral("These files could not be moved to the Trash:");
                                 alert.informativeText = stayedPaths.join(QLatin1Char('\n'));
                                 KPPresenter::shared().presentAlert(alert, nullptr, [](int) {});
                             });
}
