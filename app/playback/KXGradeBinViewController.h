#pragma once

#include "model/KXModelForward.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <memory>

class KPTreeController;
class KXGradeBinOutlineView;

// The grade bin browser: its tree controller's roots are a project's grade bins and slots
// (KXGradeBinOutlinePlaceholder nodes, in sortIndex order) with their grades below them
// (KXGradeOutlinePlaceholder nodes); its view is the grade bin outline over that tree, showing
// the drag hint while no bin holds a grade.
class KXGradeBinViewController : public KPViewController
{
    KP_OBJECT(KXGradeBinViewController)

public:
    KXGradeBinViewController();
    ~KXGradeBinViewController() override;

    KPTreeController& gradeBinTreeController() const { return *mTree; }
    // Lists the project's bins and slots (none for no project).
    void setProject(const KXFolderRef& project);
    KXGradeBinOutlineView* outlineView() const;
    void setOutlineView(KXGradeBinOutlineView* view);

private:
    void updateHint();

    std::unique_ptr<KPTreeController> mTree;
    QPointer<QWidget> mOutline;
    bool mHasGrades = false;
};
