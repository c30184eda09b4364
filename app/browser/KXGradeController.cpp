#include "app/browser/KXGradeController.h"

#include "app/browser/KXMainActionServices.h"
#include "model/KXFolder.h"
#include "platform/core/KPMainThread.h"
#include "shared/library/KXSelectionController.h"

#include <algorithm>

KXGradeController& KXGradeController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance = new std::shared_ptr<KXGradeController>(std::make_shared<KXGradeController>());
    return **instance;
}

QList<KXFolderRef> KXGradeController::gradeSlotsOfProject(const KXFolderRef& project)
{
    QList<KXFolderRef> slotFolders;
    if (!project)
        return slotFolders;
    for (const KXFolderRef& child : project->children()) {
        if (child->folderType() != KXFolderTypeGradeBinRoot)
            continue;
        for (const KXFolderRef& slot : child->children()) {
            if (slot->folderType() == KXFolderTypeGradeSlot)
                slotFolders.append(slot);
        }
    }
    std::stable_sort(slotFolders.begin(), slotFolders.end(), [](const KXFolderRef& a, const KXFolderRef& b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    });
    return slotFolders;
}

KXFolderRef KXGradeController::gradeSlotAtIndex(quint64 index) const
{
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    const QList<KXFolderRef> slotFolders = gradeSlotsOfProject(selection ? selection->currentProject() : nullptr);
    return index < quint64(slotFolders.size()) ? slotFolders[qsizetype(index)] : nullptr;
}
