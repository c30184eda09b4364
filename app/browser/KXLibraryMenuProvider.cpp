/*
 * Builds context menus from lists of commands chosen by folder type. A clicked outline row is
 * resolved to its folder, while a table click takes the current project; kxMenuComposition then
 * gives the entries, and menuForFolder turns them into separators, actions or the Transfer
 * submenu. The provider owns the menu it last returned.
 */
#include "app/browser/KXLibraryMenuProvider.h"

#include "app/browser/KXMainActionServices.h"
#include "model/KXFolder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPTreeController.h"
#include "platform/ui/KPTreeModel.h"
#include "shared/library/KXSelectionController.h"

namespace {

// Transfer and Separator have no text: menuForFolder deals with both before it asks
// kxMenuItemText.
enum class KXMenuItem {
    NewFolder,
    NewBin,
    NewSmartFolder,
    NewBinFromSmartFolder,
    EditSmartFolder,
    Duplicate,
    Unregister,
    Offload,
    Relink,
    Backup,
    Transfer,
    Report,
    Separator,
};

struct KXMenuItemText
{
    const char* title;
    const char* action;
};

// A new command needs a case here as well as a place in kxMenuComposition; without one it shows as
// an item with no title and no action name.
KXMenuItemText kxMenuItemText(KXMenuItem item)
{
    switch (item) {
    case KXMenuItem::NewFolder:
        return {"New Folder", "newFolder:"};
    case KXMenuItem::NewBin:
        return {"New Bin", "newMediaBinFolder:"};
    case KXMenuItem::NewSmartFolder:
        return {"New Smart Folder…", "newSmartFolder:"};
    case KXMenuItem::NewBinFromSmartFolder:
        return {"New Bin From Smart Folder", "newBinFromSmartFolder:"};
    case KXMenuItem::EditSmartFolder:
        return {"Edit…", "editSmartFolder:"};
    case KXMenuItem::Duplicate:
        return {"Duplicate", "duplicateItem:"};
    case KXMenuItem::Unregister:
        return {"Unregister…", "deleteItem:"};
    case KXMenuItem::Offload:
        return {"Offload…", "offload:"};
    case KXMenuItem::Relink:
        return {"Relink…", "relink:"};
    case KXMenuItem::Backup:
        return {"Backup…", "backup:"};
    case KXMenuItem::Report:
        return {"Report…", "exportReports:"};
    default:
        return {"", ""};
    }
}

// Lists the entries in display order, joined from shared runs. A camera roll gets the 3 of make,
// then separator, Unregister and separator, then the 7 of tail: 13 entries, with no Duplicate.
QList<KXMenuItem> kxMenuComposition(qint64 type)
{
    using I = KXMenuItem;
    const QList<I> make{I::NewFolder, I::NewBin, I::NewSmartFolder};
    const QList<I> tail{I::Offload, I::Relink, I::Backup, I::Separator, I::Transfer, I::Separator, I::Report};
    switch (type) {
    case KXFolderTypeProject:
        return make + QList<I>{I::Separator} + tail;
    case KXFolderTypeSimpleFolder:
    case KXFolderTypeMediaBin:
        return make + QList<I>{I::Separator, I::Duplicate, I::Unregister, I::Separator} + tail;
    case KXFolderTypeCameraRoll:
        return make + QList<I>{I::Separator, I::Unregister, I::Separator} + tail;
    case KXFolderTypeSmartFolder:
        return make + QList<I>{I::NewBinFromSmartFolder, I::EditSmartFolder, I::Separator} + tail;
    case KXFolderTypeCameraRollRoot:
        return make;
    case KXFolderTypeVolumes:
        return make + QList<I>{I::Separator, I::Report};
    // menuForFolder passes 0 for no folder or one without a type, which ends here as long as no
    // type listed above has that value.
    default:
        return {};
    }
}

} // namespace

KXLibraryMenuProvider::KXLibraryMenuProvider(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

KXLibraryMenuProvider::~KXLibraryMenuProvider() = default;

KXSelectionController* KXLibraryMenuProvider::selectionController() const
{
    return mSelection ? mSelection.get() : KXMainActionServices::selectionController().get();
}

// Deletes the menu returned before, along with its actions and submenu. Callers must not delete
// the pointer or use it after the next request.
QMenu* KXLibraryMenuProvider::keep(std::unique_ptr<QMenu> menu)
{
    mMenu = std::move(menu);
    return mMenu.get();
}

QMenu* KXLibraryMenuProvider::outlineViewMenuForRowAtIndex(KXOutlineView* outlineView, int row)
{
    KXFolderRef folder;
    // A null view, another kind of model or a negative row leaves the folder null, which gives an
    // empty menu and not a null pointer.
    auto* model = outlineView ? dynamic_cast<KPTreeModel*>(outlineView->model()) : nullptr;
    if (model && row >= 0) {
        // Outline rows are display rows: the row's index counts expanded children.
        QModelIndex index = model->index(0, 0);
        // Steps down one visible row at a time, so children of collapsed rows are not counted: row
        // 3 takes three steps. A row past the end makes the index invalid and stops the loop.
        for (int i = 0; i < row && index.isValid(); ++i)
            index = outlineView->indexBelow(index);
        if (const KPTreeNode* node = index.isValid() ? model->nodeForIndex(index) : nullptr)
            folder = kpObjectFromValue<KXFolder>(node->representedObject());
    }
    return keep(menuForFolder(folder));
}

QMenu* KXLibraryMenuProvider::tableViewMenuForRowAtIndex(KXTableView*, int)
{
    KXSelectionController* selection = selectionController();
    return keep(menuForFolder(selection ? selection->currentProject() : nullptr));
}

std::unique_ptr<QMenu> KXLibraryMenuProvider::menuForFolder(const KXFolderRef& folder)
{
    auto menu = std::make_unique<QMenu>();
    menu->setTitle(QStringLiteral("Library context menu"));
    KPAction::installValidation(menu.get());
    for (KXMenuItem item : kxMenuComposition(folder ? folder->folderType().value_or(0) : 0)) {
        if (item == KXMenuItem::Separator) {
            menu->addSeparator();
            continue;
        }
        if (item == KXMenuItem::Transfer) {
            menu->addAction(transferMenu(menu.get()));
            continue;
        }
        const KXMenuItemText text = kxMenuItemText(item);
        // The menu is made the parent because addAction does not take ownership of an action.
        // Titles are read as UTF-8 for their ellipsis; the action names are plain ASCII.
        menu->addAction(new KPAction(QString::fromUtf8(text.title), QString::fromLatin1(text.action), menu.get()));
    }
    return menu;
}

// The context menu owns the submenu, and the submenu owns its actions and the returned menu
// action, so deleting the context menu frees them all.
QAction* KXLibraryMenuProvider::transferMenu(QMenu* parent)
{
    auto* submenu = new QMenu(QStringLiteral("Transfer"), parent);
    submenu->setObjectName(QStringLiteral("Export menu"));
    KPAction::installValidation(submenu);
    // A further export needs only an entry here and a command target that answers its action name.
    const struct
    {
        const char* title;
        const char* action;
    } exports[] = {
        {"to Final Cut Pro 7 (XML)…", "exportFCP7XML:"},      {"to Final Cut Pro X (XML)…", "exportFCPXXML:"},
        {"to Avid Media Composer (ALE)…", "exportALE:"},      {"to Redcine-X (Lua)…", "exportREDCineXLuaScript:"},
        {"to SpeedGrade/FrameCycler (IRCP)…", "exportIRCP:"},
    };
    for (const auto& entry : exports)
        submenu->addAction(new KPAction(QString::fromUtf8(entry.title), QString::fromLatin1(entry.action), submenu));
    return submenu->menuAction();
}
