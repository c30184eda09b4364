#include "app/browser/KXGradeBinsGallery.h"

#include "app/browser/KXGalleryLibrary.h"
#include "app/browser/KXGradeBinOutlineView.h"
#include "app/playback/KXGradeBinViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "platform/ui/KPGallery.h"
#include "shared/library/KXSelectionController.h"

QList<KXFolderRef> kxInsertSampleGradeFolders(KDManagedObjectContext* context, const KXFolderRef& project)
{
    const KXFolderRef grades = XMManagedObjectContext::insertNewGradeBinWithParent(context, project, QStringLiteral("Grades"));
    grades->setFolderType(KXFolderTypeGradeBinRoot);
    grades->setSortIndex(6000000);
    const KXFolderRef general =
        XMManagedObjectContext::insertNewGradeBinWithParent(context, grades, QStringLiteral("General"));
    general->setSortIndex(1);
    QList<KXFolderRef> slotFolders;
    for (int slot = 4; slot >= 1; --slot) {
        const KXFolderRef folder =
            XMManagedObjectContext::insertNewGradeBinWithParent(context, grades, QStringLiteral("Slot%1").arg(slot));
        folder->setFolderType(KXFolderTypeGradeSlot);
        folder->setSortIndex(slot + 1);
        slotFolders.prepend(folder);
    }
    return slotFolders;
}

namespace {

// A project with its empty bins and slots: the browser lists them with the hint drawn below.
QWidget* kxGradeBinsHintPage()
{
    static auto* library = new KXGalleryLibrary(QStringLiteral("gallery-gradebins"));
    if (!library->context)
        return nullptr;
    static const KXFolderRef project = [] {
        const KXFolderRef folder =
            XMManagedObjectContext::insertNewProjectWithName(library->context.get(), QStringLiteral("Feature"));
        kxInsertSampleGradeFolders(library->context.get(), folder);
        return folder;
    }();
    static const auto selection = [] {
        auto made = std::make_shared<KXSelectionController>(library->context);
        made->setCurrentProject(project);
        return made;
    }();
    auto browser = std::make_shared<KXGradeBinViewController>(selection);
    QWidget* view = browser->view();
    return kxGalleryControllerPage(browser, view);
}

} // namespace

void kxRegisterGradeBinsGalleryPages(KPGallery& gallery)
{
    gallery.addPage(
        {QStringLiteral("browser.gradeBins.hint"), QSize(240, 260),
         QStringLiteral(
             "the grade bins of a project: General and Slot1 to Slot4, no grade yet, the drag hint at the bottom left"),
         kxGradeBinsHintPage});
}
