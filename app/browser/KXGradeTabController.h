#pragma once

#include "app/shell/KXTabController.h"

#include <memory>

class KXGradeBinViewController;

// The grade-bin side tab (its bins come with the grade bin).
class KXGradeTabController : public KXTabController
{
    KP_OBJECT(KXGradeTabController)
public:
    KXGradeTabController();
    ~KXGradeTabController() override;
    static QString classIdentifier() { return QStringLiteral("com.korvane.tab.bin"); }
    static QString classLabel() { return QStringLiteral("Alexa Looks"); }
    static QString classActiveIcon() { return QStringLiteral("left_segm_grade_w.png"); }
    static QString classInactiveIcon() { return QStringLiteral("left_segm_grade.png"); }
    QString identifier() const override { return classIdentifier(); }
    QString label() const override { return classLabel(); }
    QString activeIcon() const override { return classActiveIcon(); }
    QString inactiveIcon() const override { return classInactiveIcon(); }

    // The grade bin browser the tab shows.
    KXGradeBinViewController& gradeBinViewController() const { return *mGradeBins; }

private:
    std::unique_ptr<KXGradeBinViewController> mGradeBins;
};
