/*
 * Shows the selection controller's current folder as a path and lets a click pick another folder.
 * An observer of the current folder rebuilds the components by following the parent links; each
 * component's URL holds just a step count, which the click handler uses to climb from the current
 * folder to the clicked one. Menu items carry their folder as data, and choosing one hands it to
 * the selection controller.
 */
#include "app/browser/KXPathViewController.h"

#include "app/browser/KXMainActionServices.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/ui/XMFolderImages.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPPathControl.h"
#include "shared/library/KXSelectionController.h"
#include "ui/kit/KIColorizer.h"

#include <QHBoxLayout>
#include <QMenu>
#include <algorithm>

namespace {
bool kxIsRoot(const KXFolderRef& folder)
{
    return folder->isProjectsRootFolder() || folder->isLibraryRootFolder();
}
} // namespace

KXPathViewController::KXPathViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(selection ? std::move(selection) : KXMainActionServices::selectionController())
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXPathView"));
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(4, 0, 4, 0);
    auto* control = new KPPathControl;
    layout->addWidget(control);
    mPathControl = control;
    setView(view);
    // This must come before the observation below, whose Initial option runs the callback at once:
    // a valid folder then replaces the placeholder, and without one it stays.
    showPlaceholder();
    mPathControl->setPathStyle(KPPathControl::Style::Standard);
    mFolderObservation = kpObserve(mSelection.get(), KXSelectionControllerCurrentFolder, KPKeyValueObservingOptionInitial,
                                   [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                       recreatePathComponents();
                                       if (mPathControl)
                                           mPathControl->setAction([this](KPPathControl* c) { showPathPopup(c); });
                                   });
}

KXPathViewController::~KXPathViewController()
{
    // The observer and the control's action both capture this; the control is held by a QPointer
    // and may still exist, so its action is cleared too.
    mFolderObservation.reset();
    if (mPathControl)
        mPathControl->setAction(nullptr);
}

KPTextAttributes KXPathViewController::fontAttributesForTitle()
{
    KPTextAttributes attributes;
    attributes.font = KPTextFont{QStringLiteral("Lucida Grande"), 12};
    const QColor color = KIColorizer::colorForIdentifier(QStringLiteral("pathControl.text")).value<QColor>();
    attributes.foregroundColor =
        KPColor::calibratedRGB(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
    return attributes;
}

void KXPathViewController::showPlaceholder()
{
    KPPathComponent placeholder;
    placeholder.attributedTitle = KPAttributedString(QStringLiteral("No selection"), fontAttributesForTitle());
    // This text is not a number, so showPathPopup fails to convert it and a click on the
    // placeholder opens no menu.
    placeholder.url = QStringLiteral("No%20selection");
    mPathControl->setPathComponents({placeholder});
}

QList<KPPathComponent> KXPathViewController::pathComponentsForFolder(const KXFolderRef& folder) const
{
    QList<KPPathComponent> components;
    int depth = 0;
    // For folder B in A in project P the walk meets B, A, P and gives them "0", "1", "2";
    // prepending puts P first. The root ends the walk and gets no component, and a null folder
    // gives an empty list.
    for (KXFolderRef step = folder; step && !kxIsRoot(step); step = step->parent(), ++depth) {
        KPPathComponent component;
        component.attributedTitle = KPAttributedString(step->name(), fontAttributesForTitle());
        component.image = XMFolderImages::folderImage(*step);
        component.url = QString::asprintf("%i", depth);
        components.prepend(component);
    }
    return components;
}

void KXPathViewController::recreatePathComponents()
{
    if (!mPathControl)
        return;
    KDManagedObjectContext* context = mSelection->mainContext();
    const KXFolderRef folder = context ? mSelection->currentFolderOrMediaBinForContext(context) : nullptr;
    // Returning here leaves the components already shown in place.
    if (!folder || folder->isDeleted())
        return;
    mPathControl->setPathComponents(pathComponentsForFolder(folder));
}

std::unique_ptr<QMenu> KXPathViewController::pathMenuForFolder(const KXFolderRef& folder)
{
    QList<KXFolderRef> entries;
    // The argument is the parent whose children are listed. A folder directly below a root
    // therefore gets the fixed list in the other branch, in the order written there and without
    // the entries that are null.
    if (folder && !kxIsRoot(folder)) {
        entries = folder->children();
        std::stable_sort(entries.begin(), entries.end(), [](const KXFolderRef& a, const KXFolderRef& b) {
            // A folder without a sort index counts as 0, and the stable sort keeps equal ones in
            // the order children() gave.
            return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
        });
    } else {
        KDManagedObjectContext* context = mSelection->mainContext();
        for (const KXFolderRef& entry :
             {context ? XMSpecialObjects::globalJobsFolder(context) : nullptr,
              context ? XMSpecialObjects::volumesRootFolder(context) : nullptr, mSelection->currentProject()})
            if (entry)
                entries.append(entry);
    }
    auto menu = std::make_unique<QMenu>();
    if (const std::optional<QFont> font = KPFonts::fontNamed(QStringLiteral("Lucida Grande"), 13))
        menu->setFont(*font);
    for (const KXFolderRef& entry : std::as_const(entries)) {
        if (entry->isGradeBinRootFolder() || entry->isDeleted())
            continue;
        const QIcon icon(QPixmap::fromImage(XMFolderImages::folderImageWithSize(*entry, QSizeF(20, 20), true)));
        QAction* item = nullptr;
        // The call repeats for each entry with children, so the whole tree below is built before
        // the menu opens.
        if (!entry->children().isEmpty()) {
            QMenu* submenu = pathMenuForFolder(entry).release();
            // The unique_ptr gives the submenu up and the enclosing menu becomes its parent, so
            // deleting the top menu deletes the nested ones. The window flags are passed along
            // because setParent without them would reset the popup window type.
            submenu->setParent(menu.get(), submenu->windowFlags());
            submenu->setTitle(entry->name());
            submenu->setIcon(icon);
            item = submenu->menuAction();
            menu->addAction(item);
        } else {
            item = menu->addAction(icon, entry->name());
        }
        item->setData(kpObjectValue(entry));
        QObject::connect(item, &QAction::triggered, menu.get(), [this, item] { showClickedPathItem(item); });
    }
    return menu;
}

void KXPathViewController::showPathPopup(KPPathControl* control)
{
    const KPPathComponent* clicked = control ? control->clickedPathComponent() : nullptr;
    if (!clicked)
        return;
    bool numeric = false;
    const int depth = clicked->url.toInt(&numeric);
    KDManagedObjectContext* context = mSelection->mainContext();
    KXFolderRef folder = context ? mSelection->currentFolderOrMediaBinForContext(context) : nullptr;
    if (!numeric || !folder)
        return;
    // The depth counts from the folder that is current now: "2" with B current climbs through A to
    // P. A chain shorter than the depth ends in null and opens nothing.
    for (int step = 0; step < depth && folder; ++step)
        folder = folder->parent();
    if (!folder)
        return;
    // The assignment destroys the previous menu together with its items, so the positioning item
    // that pointed into it is reset before the search.
    mMenu = pathMenuForFolder(folder->parent());
    mPositioningItem = nullptr;
    // The top level is enough to search, since the clicked folder is a direct entry of its
    // parent's menu; if it was left out, the item stays null and the menu opens with its corner at
    // the point.
    for (QAction* item : mMenu->actions())
        if (kpObjectFromValue<KXFolder>(item->data()) == folder)
            mPositioningItem = item;
    const QRect rect = control->rectOfPathComponent(control->clickedPathComponentIndex());
    // With a hidden control the menu is still built and kept for pathMenu(), just not popped up.
    if (control->isVisible())
        mMenu->popup(control->mapToGlobal(rect.topLeft()), mPositioningItem);
}

void KXPathViewController::showClickedPathItem(QAction* item)
{
    // A null item, or one whose data holds no folder, leaves the selection as it is.
    if (const auto folder = item ? kpObjectFromValue<KXFolder>(item->data()) : nullptr)
        mSelection->selectFolder(folder);
}
