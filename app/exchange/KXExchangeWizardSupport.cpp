/*
 * Gives the export wizards their common steps, from reading the library selection to writing the
 * result and reporting a failure. A wizard takes one ExportSelection, hands it to addResourceStep
 * to fill its clip page, and words the page's subtitle from the resources the page puts out.
 * Saving comes in two parts: askForSavePath settles the path and remembers its folder, then
 * writeAtomically puts the text there and returns an error text instead of showing it. Nothing is
 * kept here between calls except that folder, which lives in the user defaults.
 */
#include "app/exchange/KXExchangeWizardSupport.h"

#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "model/KXFolder.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QFileInfo>
#include <QSaveFile>

namespace KXExchangeWizardSupport {

QString folderKindWord(qint64 folderType)
{
    if (folderType == 20003)
        return QStringLiteral("Project");
    if (folderType == 20005)
        return QStringLiteral("Bin");
    return QStringLiteral("Folder");
}

std::optional<ExportSelection> exportSelection(KXSelectionController& selection)
{
    KDManagedObjectContext* context = selection.mainContext();
    if (!context)
        return std::nullopt;
    const KXFolderRef folder = selection.currentFolderOrMediaBinForContext(context);
    ExportSelection source;
    // An absent list counts as an empty one, so a caller can get a selection without versions and
    // has to check for that itself.
    for (const KXVideoVersionRef& version : selection.videoVersions().value_or(QList<KXVideoVersionRef>()))
        source.versions.append(version);
    for (const KXVideoVersionRef& version : selection.selectedVideoVersions().value_or(QList<KXVideoVersionRef>()))
        source.selected.append(version);
    // Without a folder the type is 0, which folderKindWord words as "Folder", and the name and ID
    // stay empty.
    source.folderType = folder ? folder->folderType().value_or(0) : 0;
    source.binName = folder ? folder->name() : QString();
    source.mediaBinObjectID = folder ? KUManagedObjectCopying::permanentObjectID(folder) : KPManagedObjectID();
    return source;
}

void addResourceStep(KXWizardPanelController& panel, const std::shared_ptr<KXVideoResourceSelectionWizardStep>& step,
                     const std::shared_ptr<const KPPredicate>& filter, const QString& statusSuffix,
                     const ExportSelection& source)
{
    step->setFilterPredicate(filter);
    step->setStatusMessageSuffix(statusSuffix);
    step->setCanSelectOfflineResources(true);
    step->setVideoVersions(source.versions);
    panel.addStepController(step);
    // With three versions and none selected all three are enabled; with one selected, just that
    // one.
    step->enableVideoVersions(source.selected.isEmpty() ? source.versions : source.selected);
}

QString resourceStepSubtitle(const KXVideoResourceSelectionWizardStep& step, qint64 folderType, const QString& binName)
{
    // Counts the media resources the step puts out, not the versions; an absent entry gives an
    // empty list and so "0 Clips".
    const qsizetype count = step.output().value(KXVideoResourceSelectionWizardStep::videoResourcesKey).toList().size();
    return clipsSelectedSubtitle(count, folderType, binName);
}

QList<KPManagedObjectID> permanentIDs(const QList<std::shared_ptr<KPManagedObject>>& objects)
{
    QList<KPManagedObjectID> ids;
    for (const auto& object : objects)
        ids.append(KUManagedObjectCopying::permanentObjectID(object));
    return ids;
}

std::optional<QString> askForSavePath(const QString& title, const QString& extension, const QString& folderKey,
                                      const QString& name, QWidget* window)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    KPSavePanelOptions options;
    options.title = title;
    options.allowedFileTypes = {extension};
    options.directory = defaults.stringForKey(folderKey);
    options.nameFieldStringValue = name + QLatin1Char('.') + extension;
    const KPPanelResult result = KPPresenter::shared().runModalSavePanel(options, window);
    if (result.response != KPModalResponseOK || result.paths.isEmpty())
        return std::nullopt;
    QString path = result.paths.first();
    // For "ale", "Reel.ALE" is kept as it is, while "Reel.v2" has the suffix "v2" and becomes
    // "Reel.v2.ale".
    if (QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + extension;
    // Reached after a confirmed choice, so cancelling leaves the remembered folder as it was.
    defaults.setString(QFileInfo(path).absolutePath(), folderKey);
    return path;
}

QString clipsSelectedSubtitle(qsizetype count, qint64 folderType, const QString& binName)
{
    if (count == 1)
        return QStringLiteral("1 Clip selected from %1 %2").arg(folderKindWord(folderType), binName);
    // The count goes in first; the two texts then go in together in one pass, so a bin named "%3"
    // is shown literally and not replaced.
    return QStringLiteral("%1 Clips selected from %2 %3").arg(count).arg(folderKindWord(folderType), binName);
}

bool writeAtomically(const QString& path, const QString& text, QString* error)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // The length is compared in bytes because UTF-8 can be longer than the text. Until commit()
    // succeeds the file at the path keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void showCriticalAlert(const QString& message, const QString& informativeText)
{
    KPAlert alert;
    alert.messageText = message;
    alert.informativeText = informativeText;
    alert.buttons = {QStringLiteral("OK")};
    alert.style = KPAlertStyle::Critical;
    KPPresenter::shared().runModalAlert(alert);
}

void showCouldNotExport(const QString& reason)
{
    showCriticalAlert(QStringLiteral("Could not export"), reason);
}

} // namespace KXExchangeWizardSupport
