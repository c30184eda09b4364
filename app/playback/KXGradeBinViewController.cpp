#include "app/playback/KXGradeBinViewController.h"

#include "app/browser/KXGradeBinOutlinePlaceholder.h"
#include "app/browser/KXGradeBinOutlineView.h"
#include "app/browser/KXGradeOutlinePlaceholder.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"

#include <algorithm>

namespace {

const KPLayoutRegistration kKXGradeBinViewLayout("KXGradeBinViewController", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXGradeBinViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* outline = new KXGradeBinOutlineView;
    auto* model = new KPTreeModel(controller->gradeBinTreeController(), {{QString(), QStringLiteral("name")}}, outline);
    outline->setModel(model);
    controller->setOutlineView(outline);
    return outline;
});

// The project's grade bins and slots in sortIndex order (bins first where indexes tie).
QList<KXFolderRef> kxGradeBinFolders(const KXFolderRef& project)
{
    if (!project)
        return {};
    QList<KXFolderRef> folders = project->subFoldersOfFolderType(KXFolderTypeGradeBin);
    folders.append(project->subFoldersOfFolderType(KXFolderTypeGradeSlot));
    std::stable_sort(folders.begin(), folders.end(), [](const KXFolderRef& a, const KXFolderRef& b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    });
    return folders;
}

} // namespace

KXGradeBinViewController::KXGradeBinViewController() : mTree(std::make_unique<KPTreeController>())
{
    mTree->setChildrenKeyPath(QStringLiteral("grades"));
    mTree->setLeafKeyPath(QStringLiteral("isLeafInGradeBinOutline"));
}

KXGradeBinViewController::~KXGradeBinViewController()
{
    // The outline's model reads the tree: it goes first, wherever its view was put.
    delete mOutline.data();
}

void KXGradeBinViewController::setProject(const KXFolderRef& project)
{
    QVariantList bins;
    mHasGrades = false;
    for (const KXFolderRef& folder : kxGradeBinFolders(project)) {
        const KXGradeBinInfoRef info = folder->gradeBinInfo();
        if (!info)
            continue;
        auto bin = std::make_shared<KXGradeBinOutlinePlaceholder>(info);
        QList<KXGradeRef> grades = info->grades();
        std::stable_sort(grades.begin(), grades.end(),
                         [](const KXGradeRef& a, const KXGradeRef& b) { return a->creationDate() < b->creationDate(); });
        QVariantList nodes;
        for (const KXGradeRef& grade : grades) {
            auto node = std::make_shared<KXGradeOutlinePlaceholder>(grade);
            node->setGradeBinInfo(info);
            nodes.append(kpObjectValue(node));
        }
        mHasGrades = mHasGrades || !nodes.isEmpty();
        bin->setGrades(nodes);
        bins.append(kpObjectValue(bin));
    }
    mTree->setContent(bins);
    updateHint();
}

KXGradeBinOutlineView* KXGradeBinViewController::outlineView() const
{
    return static_cast<KXGradeBinOutlineView*>(mOutline.data());
}

void KXGradeBinViewController::setOutlineView(KXGradeBinOutlineView* view)
{
    mOutline = view;
    updateHint();
}

void KXGradeBinViewController::updateHint()
{
    if (KXGradeBinOutlineView* outline = outlineView())
        outline->setShowHint(!mHasGrades);
}
