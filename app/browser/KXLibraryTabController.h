#pragma once

#include "app/shell/KXTabController.h"

// The library side tab (the project tree comes with the library sidebar).
class KXLibraryTabController : public KXTabController
{
    KP_OBJECT(KXLibraryTabController)
public:
    KXLibraryTabController();
    static QString classIdentifier() { return QStringLiteral("com.korvane.tab.library"); }
    QString identifier() const override { return classIdentifier(); }
    QString label() const override { return QStringLiteral("Library"); }
};
