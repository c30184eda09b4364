#pragma once

#include "model/KXModelForward.h"
#include "platform/ui/KPPathControl.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPAttributedString.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QPointer>
#include <memory>

class KXSelectionController;
class QAction;
class QMenu;

// The path bar ("KXPathView"): one component per folder from the top of the current folder's
// project (or of the library's global folders) down to the current folder, each with its icon
// and name and, as its URL, its depth above the current folder ("0" the folder itself). A click
// opens a menu of the clicked folder and its siblings, with their subfolders in submenus; the
// chosen folder becomes current. Until the first current folder the bar shows "No selection";
// afterwards it keeps the last valid folder's path.
class KXPathViewController : public KUViewController
{
    KP_OBJECT(KXPathViewController)

public:
    // The application's selection controller unless one is given.
    explicit KXPathViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXPathViewController() override;

    QString nibName() const override { return QStringLiteral("KXPathView"); }
    KPPathControl* pathControl() const { return mPathControl; }

    void recreatePathComponents();
    QList<KPPathComponent> pathComponentsForFolder(const KXFolderRef& folder) const;
    // Builds and pops up the clicked component's menu, with the clicked folder's item under the
    // pointer.
    void showPathPopup(KPPathControl* control);
    // The clicked folder's siblings: a folder's children by sort index; for none, a projects
    // root or the library root the global jobs folder, the volumes root and the current project.
    // Grade-bin roots and what lies below them are left out.
    std::unique_ptr<QMenu> pathMenuForFolder(const KXFolderRef& folder);
    void showClickedPathItem(QAction* item);
    static KPTextAttributes fontAttributesForTitle();

    // The menu of the last click and the item it was placed on (none before a click).
    QMenu* pathMenu() const { return mMenu.get(); }
    QAction* pathMenuPositioningItem() const { return mPositioningItem; }

private:
    void showPlaceholder();

    std::shared_ptr<KXSelectionController> mSelection;
    QPointer<KPPathControl> mPathControl;
    std::unique_ptr<QMenu> mMenu;
    QAction* mPositioningItem = nullptr;
    KPKeyValueObservation mFolderObservation;
};
