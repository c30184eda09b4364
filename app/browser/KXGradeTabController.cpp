#include "app/browser/KXGradeTabController.h"

#include "app/playback/KXGradeBinViewController.h"
#include "app/shell/KXEmptyPane.h"

KXGradeTabController::KXGradeTabController() : mGradeBins(std::make_unique<KXGradeBinViewController>())
{
    setView(kxEmptyThemedPane(QStringLiteral("gradeTab"), label()));
}

KXGradeTabController::~KXGradeTabController() = default;
