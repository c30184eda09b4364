#pragma once

#include "app/shell/KXTabController.h"

// The grade-bin side tab (its bins come with the grade bin).
class KXGradeTabController : public KXTabController
{
    KP_OBJECT(KXGradeTabController)
public:
    KXGradeTabController();
    static QString classIdentifier() { return QStringLiteral("com.korvane.tab.bin"); }
    QString identifier() const override { return classIdentifier(); }
    QString label() const override { return QStringLiteral("Alexa Looks"); }
};
