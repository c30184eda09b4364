#pragma once

#include "app/browser/KXOutlineView.h"
#include "app/browser/KXTableView.h"
#include "model/KXModelForward.h"

#include <QMenu>
#include <memory>

class KXSelectionController;
class QAction;

// The context menus of the library sidebar: a folder row's menu by the folder's type, and the
// project row's, which is the current project's wherever the click lands. The items name
// commands only (no target): they travel the action chain to the command targets, which carry
// them out on the current folder and validate them.
class KXLibraryMenuProvider : public KXOutlineViewMenuProvider, public KXTableViewMenuProvider
{
public:
    explicit KXLibraryMenuProvider(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXLibraryMenuProvider() override;

    QMenu* outlineViewMenuForRowAtIndex(KXOutlineView* outlineView, int row) override;
    QMenu* tableViewMenuForRowAtIndex(KXTableView* tableView, int row) override;

    // A new menu titled "Library context menu"; empty for types without commands and for none.
    static std::unique_ptr<QMenu> menuForFolder(const KXFolderRef& folder);
    // The "Transfer" item with the five exports in its submenu, made anew for each menu.
    static QAction* transferMenu(QMenu* parent);

    KXSelectionController* selectionController() const;

private:
    QMenu* keep(std::unique_ptr<QMenu> menu);

    std::shared_ptr<KXSelectionController> mSelection;
    std::unique_ptr<QMenu> mMenu;
};
