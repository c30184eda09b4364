#pragma once

#include "model/KXModelForward.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class KPManagedObject;
class KPPredicate;
class KXSelectionController;
class KXVideoResourceSelectionWizardStep;
class KXWizardPanelController;
class QWidget;

// What the export wizards share: the versions they start with, their clip step and its
// subtitle, the save panel, the atomic UTF-8 write and their alerts.
namespace KXExchangeWizardSupport {

// The versions of the current bin, folder or project and the folder itself.
struct ExportSelection
{
    QList<KXVersionRef> versions;
    QList<KXVersionRef> selected;
    qint64 folderType = 0;
    QString binName;
    KPManagedObjectID mediaBinObjectID;
};
// What the selection offers for export; nothing without a main context.
std::optional<ExportSelection> exportSelection(KXSelectionController& selection);
// Fills the clip step with the versions (the selected ones enabled, all of them when none is),
// offline ones allowed, and adds it to the panel.
void addResourceStep(KXWizardPanelController& panel, const std::shared_ptr<KXVideoResourceSelectionWizardStep>& step,
                     const std::shared_ptr<const KPPredicate>& filter, const QString& statusSuffix,
                     const ExportSelection& source);
// The clip step's subtitle for the media files it has chosen.
QString resourceStepSubtitle(const KXVideoResourceSelectionWizardStep& step, qint64 folderType, const QString& binName);
// The permanent IDs of the objects, in order.
QList<KPManagedObjectID> permanentIDs(const QList<std::shared_ptr<KPManagedObject>>& objects);
// The path chosen in a save panel for "<name>.<extension>", the extension added when missing,
// starting in and remembering its folder under the user default folderKey; nothing when cancelled.
std::optional<QString> askForSavePath(const QString& title, const QString& extension, const QString& folderKey,
                                      const QString& name, QWidget* window);

// "Project" for folder type 20003, "Bin" for 20005, "Folder" for any other.
QString folderKindWord(qint64 folderType);
// "1 Clip selected from %@ %@" for one, "%d Clips selected from %@ %@" otherwise.
QString clipsSelectedSubtitle(qsizetype count, qint64 folderType, const QString& binName);
// The text as UTF-8 into the file, replaced as a whole (flushed to disk before the rename);
// false with the system's text in `error`.
bool writeAtomically(const QString& path, const QString& text, QString* error);
// A critical alert with one "OK" button.
void showCriticalAlert(const QString& message, const QString& informativeText);
// "Could not export" with the writer's logged reason: the writer gave no text.
void showCouldNotExport(const QString& reason);

} // namespace KXExchangeWizardSupport
