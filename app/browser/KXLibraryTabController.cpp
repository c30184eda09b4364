#include "app/browser/KXLibraryTabController.h"

#include "app/shell/KXEmptyPane.h"

KXLibraryTabController::KXLibraryTabController()
{
    setView(kxEmptyThemedPane(QStringLiteral("libraryTab"), label()));
}
