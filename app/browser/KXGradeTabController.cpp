#include "app/browser/KXGradeTabController.h"

#include "app/shell/KXEmptyPane.h"

KXGradeTabController::KXGradeTabController()
{
    setView(kxEmptyThemedPane(QStringLiteral("gradeTab"), label()));
}
