#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXModelForward.h"

#include <QList>
#include <QString>
#include <memory>

class KPGallery;
class KPManagedObject;
class KXSelectionController;
class KXWizardDelegate;
class KXWizardPanelController;
class QWidget;

// The wizard pages: "wizards.panel.step" (a three-step wizard on its second step, with help and
// back), "wizards.panel.skipped" (a skipped step's pink header), "wizards.sheet.first-step" (a
// one-step sheet over a sample window, back reading "Cancel"), "wizards.progress" (the progress
// sheet at 0.5), "wizards.table.marked" (five rows, the first and third marked) and
// "wizards.outline.empty" ("No clips found"); "wizards.pathEditor" (the destination path editor
// over three files, its availabilities in the three colours); "wizards.destinations" and
// "wizards.destinations.skipped" (the destination step over three volumes, one offline).
void kxRegisterWizardsGalleryPages(KPGallery& gallery);

// The engine's view in a page of its own, with the panel's grey around it; the page keeps the
// wizard and its delegate.
QWidget* kxWizardPage(const std::shared_ptr<KXWizardPanelController>& wizard,
                      const std::shared_ptr<KXWizardDelegate>& delegate);
// The progress sheet at the value with the message, as an operation of the chain posts it.
QWidget* kxWizardProgressPage(double progress, const QString& message);

// A sample library for the pages over a temporary folder: two volumes mounted in it (the second
// offline), the project "Feature" and its media bin "Day 1". The pages add their clips through
// insert() and call finish(), which saves and puts a selection controller on the bin with
// every version selected. Without a context nothing else is made.
struct KXGallerySampleBin
{
    KXGallerySampleBin(const QString& folderName, const char* firstVolume, const char* secondVolume);
    std::shared_ptr<KPManagedObject> insert(const char* entity) const;
    void finish();

    QString folder;
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    QList<KXVolumeRef> volumes;
    KXFolderRef project;
    KXFolderRef bin;
    KXMediaBinInfoRef info;
    QList<KXVersionRef> versions;
    std::shared_ptr<KXSelectionController> selection;
};
