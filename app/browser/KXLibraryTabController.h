#pragma once

#include "app/shell/KXTabController.h"

// The library side tab (the project tree comes with the library sidebar).
class KXLibraryTabController : public KXTabController
{
    KP_OBJECT(KXLibraryTabController)
public:
    KXLibraryTabController();
    static QString classIdentifier() { return QStringLiteral("com.korvane.tab.library"); }
    static QString classLabel() { return QStringLiteral("Library"); }
    static QString classActiveIcon() { return QStringLiteral("left_segm_library_w.png"); }
    static QString classInactiveIcon() { return QStringLiteral("left_segm_library.png"); }
    QString identifier() const override { return classIdentifier(); }
    QString label() const override { return classLabel(); }
    QString activeIcon() const override { return classActiveIcon(); }
    QString inactiveIcon() const override { return classInactiveIcon(); }
};
