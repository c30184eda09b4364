/*
 * Builds a small in-memory project and hands out a version grid controller wired to recording
 * fakes. The constructor fills and saves the library, then starts the selection and stacks
 * controllers over it. The grid controller is made on the first call of controller(), and its
 * services are lambdas that read and write this object's fields, so a test can change an answer
 * such as dragAnswer at any time and read the records afterwards. Selection goes through the
 * shared selection controller, while versionAtItem reads the stacks controller's arranged items.
 */
#include "app/browser/tests/KXVersionsGridTestLibrary.h"

#include "app/browser/KXVersionStacksController.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXFixedFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPasteboard.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

KXVersionsGridLibrary::KXVersionsGridLibrary()
{
    KDManagedObjectContext* context = library.context.get();
    kxInsertFixedFolders(context);
    project = insertNewProjectWithName(context, QStringLiteral("P"));
    bin = insertNewMediaBinWithParent(context, project, QStringLiteral("X"));
    folder = insertNewFolderWithParent(context, project, QStringLiteral("F"));
    const QDateTime base(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    int minute = 0;
    auto clipNamed = [&](const QString& name) {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        clip->setName(name);
        clip->setUserInfo(library.insert<KXUserInfo>(QStringLiteral("UserInfo")));
        return clip;
    };
    // Each call takes the next minute, so no two versions share a creation date: s[0..2] get 9:00
    // to 9:02 and c[0..5] get 9:03 to 9:08. Sorting by date therefore gives one fixed order. The
    // cast must succeed, since the result is used at once.
    auto versionOf = [&](const KXVideoClipRef& clip) {
        auto version =
            std::dynamic_pointer_cast<KXVideoVersion>(insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo()));
        version->setCreationDate(base.addSecs(60 * minute++));
        return version;
    };
    clipS = clipNamed(QStringLiteral("S"));
    for (int i = 0; i < 3; ++i)
        s.append(versionOf(clipS));
    for (int i = 0; i < 6; ++i) {
        clips.append(clipNamed(QStringLiteral("C%1").arg(i)));
        c.append(versionOf(clips.last()));
    }
    grade = insertNewGradeWithName(context, QStringLiteral("G"), QStringLiteral("CDLGrade"));
    otherGrade = insertNewGradeWithName(context, QStringLiteral("H"), QStringLiteral("CDLGrade"));
    EXPECT_TRUE(context->save());
    selection = std::make_shared<KXSelectionController>(library.context);
    selection->initSingleton();
    selection->setCurrentProject(project);
    // The bin becomes the current folder before the stacks controller is made, because the
    // versions were all inserted into the bin.
    selection->setCurrentFolder(bin);
    selection->sortVersionsWithSortDescriptors({KPSortDescriptor(QStringLiteral("creationDate"), true)});
    stacks = std::make_shared<KXVersionStacksController>(selection);
    stacks->awakeFromNib();
    stacks->recreateRepresentations();
}

KXVersionsGridLibrary::~KXVersionsGridLibrary()
{
    // showGrid puts the controller's view into the window, and a Qt parent deletes the children it
    // still holds. The controller therefore goes first, while its view still exists.
    mController.reset();
    mWindow.reset();
}

KXVersionCollectionViewController& KXVersionsGridLibrary::controller()
{
    if (mController)
        return *mController;
    // The lambdas hold this, so the fixture must stay at its address for as long as the controller
    // lives.
    KXVersionCollectionServices services;
    services.canApplyGrade = [this](const KXGradeRef&, const KXVideoVersionRef& version) {
        return !refusesGrades.contains(version.get());
    };
    services.duplicateGradeOntoVideoVersion = [this](const KXGradeRef&, const KXVideoVersionRef& version) {
        duplicatedOnto.append(version.get());
    };
    services.queueThumbnailOperation = [this](const QList<KPManagedObjectID>& ids) { thumbnailOperations.append(ids); };
    // Each drag is recorded as a count and a mask even when it is refused. The answer is true only
    // if dragAnswer is set and a media bin info was passed.
    services.dragVideoVersions = [this](const QList<KXVideoVersionRef>& versions, unsigned mask,
                                        const KXMediaBinInfoRef& info) {
        versionDrags.append({int(versions.size()), mask});
        return dragAnswer && info != nullptr;
    };
    services.selectSideTabWithIdentifier = [this](const QString& identifier) { sideTabs.append(identifier); };
    services.revealVersionInProjectTree = [this](const KXVideoVersionRef& version) { revealed.append(version); };
    services.submitVideoVersionDuplicateOperations = [this](const QList<KXVideoVersionRef>& versions) {
        duplicates.append(versions);
    };
    services.isPlayerShown = [this] { return playerShown; };
    services.isPlayerFullscreen = [this] { return fullscreen; };
    services.centerTabIndex = [this] { return centerTab; };
    services.showPlayer = [this] { ++showPlayerCalls; };
    // The stacks controller is passed as a plain pointer; the stacks member keeps it alive until
    // after the destructor body has reset the grid controller.
    mController = std::make_unique<KXVersionCollectionViewController>(selection, stacks.get(), std::move(services));
    mController->view();
    return *mController;
}

void KXVersionsGridLibrary::showGrid(int width, int height)
{
    QWidget* view = controller().view();
    // The window is made once; later calls only resize and show it again. Running the pending
    // events lets the layout settle before a test measures or clicks.
    if (!mWindow) {
        mWindow = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(mWindow.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }
    mWindow->resize(width, height);
    mWindow->show();
    QCoreApplication::processEvents();
}

void KXVersionsGridLibrary::select(const QList<KXVideoVersionRef>& versions)
{
    // A list of video version pointers does not convert to a list of version pointers, so it is
    // rebuilt element by element.
    selection->setSelectedVersions(QList<KXVersionRef>(versions.cbegin(), versions.cend()));
}

KXVideoVersionRef KXVersionsGridLibrary::versionAtItem(int row) const
{
    // Rows count the arranged items, so a folded stack takes one row: folded, row 0 is S and row 1
    // is c0. A row outside the list gives null.
    const QVariantList arranged = stacks->collectionViewItemController()->arrangedObjects();
    if (row < 0 || row >= arranged.size())
        return nullptr;
    return std::dynamic_pointer_cast<KXVideoVersion>(
        kpObjectFromValue<KXVersionCollectionViewRepresentation>(arranged[row])->version());
}

std::unique_ptr<QMimeData> KXVersionsGridLibrary::dragOf(const QList<KPManagedObjectRef>& objects, const QString& type) const
{
    // The objects are written through a real pasteboard, so the data has the format the drop code
    // reads. The caller owns the result.
    KPPasteboard pasteboard;
    KXDragNDrop::writeManagedObjects(objects, type, pasteboard);
    return std::unique_ptr<QMimeData>(pasteboard.makeMimeData());
}
