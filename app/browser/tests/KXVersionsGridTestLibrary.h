#pragma once

#include "app/browser/KXVersionCollectionViewController.h"
#include "model/KXModelForward.h"
#include "model/tests/KXModelTestSupport.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <memory>

class KXSelectionController;
class KXVersionStacksController;

// A library for the grid: project P with media bin X (the current folder) and a simple folder
// F; clip S has three versions s[0..2], clips c[0..5] one each; listed by creation date
// (s first), so the folded grid shows S, c0 … c5. Every clip has a user info. The controller's
// services are fakes that record what they were asked.
struct KXVersionsGridLibrary
{
    KXVersionsGridLibrary();
    ~KXVersionsGridLibrary();

    // The collection controller with its view loaded and the grid shown at 3 items a row.
    KXVersionCollectionViewController& controller();
    KXVersionCollectionView& grid() { return *controller().collectionView(); }
    void showGrid(int width = 600, int height = 400);
    // Selects the versions through the selection controller.
    void select(const QList<KXVideoVersionRef>& versions);
    KXVideoVersionRef versionAtItem(int row) const;
    // A pasteboard drag of the objects under the type, as a drop would deliver it.
    std::unique_ptr<QMimeData> dragOf(const QList<KPManagedObjectRef>& objects, const QString& type) const;

    KXLibraryFixture library;
    KXFolderRef project, bin, folder;
    KXVideoClipRef clipS;
    QList<KXVideoClipRef> clips;
    QList<KXVideoVersionRef> s, c;
    KXGradeRef grade, otherGrade;
    std::shared_ptr<KXSelectionController> selection;
    std::shared_ptr<KXVersionStacksController> stacks;

    // Fakes.
    QSet<const KXVideoVersion*> refusesGrades;
    QList<const KXVideoVersion*> duplicatedOnto;
    QList<QList<KPManagedObjectID>> thumbnailOperations;
    QList<std::pair<int, unsigned>> versionDrags; // count of versions, operation mask
    bool dragAnswer = true;
    QStringList sideTabs;
    QList<KXVideoVersionRef> revealed;
    QList<QList<KXVideoVersionRef>> duplicates;
    bool playerShown = false;
    bool fullscreen = false;
    int centerTab = 2;
    int showPlayerCalls = 0;

private:
    std::unique_ptr<KXVersionCollectionViewController> mController;
    std::unique_ptr<QWidget> mWindow;
};
