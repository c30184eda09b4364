/*
 * Keeps a list of panes in step with the pages of a stacked widget and the buttons of a segmented
 * control. Pages are tied to panes by an identifier stored on the page, segments by their index in
 * the list, which is also the button's group id. Adding or removing a pane changes the list and
 * the selected identifier first, then refreshes both sides. A click goes from the button group to
 * switchSelectedTabController, which turns the index into an identifier, and on to the two
 * selection updates.
 */
#include "app/shell/KXSideTabController.h"

#include "app/shell/KXShellImages.h"
#include "app/shell/KXTabController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>

namespace {
const char* const kKXTabIdentifierProperty = "kxTabIdentifier";

// The identifier of the pane a page shows.
QString kxPageIdentifier(const QWidget* page)
{
    return page ? page->property(kKXTabIdentifierProperty).toString() : QString();
}
} // namespace

KXSideTabController::KXSideTabController() = default;

KXSideTabController::~KXSideTabController() = default;

void KXSideTabController::setTabView(QStackedWidget* tabView)
{
    mTabView = tabView;
    updateTabView();
}

QStackedWidget* KXSideTabController::tabView() const
{
    return mTabView;
}

QWidget* KXSideTabController::tabSegmentedControl() const
{
    return mSegmentedControl;
}

// Null drops the button group, after which updateSegmentedControl refreshes only the icons. The
// group is a child of the control and is destroyed with it, which the QPointer notices.
void KXSideTabController::setTabSegmentedControl(QWidget* control)
{
    delete mButtons.data();
    mSegmentedControl = control;
    if (control) {
        if (!control->layout()) {
            auto* layout = new QHBoxLayout(control);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        // The images tell the selected segment; a dark underlay marks it beside them. Set once
        // here, the sheet reaches every segment made later.
        control->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px 6px; }"
                                              "QToolButton:checked { background: rgba(0, 0, 0, 70); border-radius: 3px; }"));
        mButtons = new QButtonGroup(control);
        mButtons->setExclusive(true);
        // idClicked is sent for a click, not for setChecked, so updateSegmentedControlSelection
        // can check a segment without coming back here.
        QObject::connect(mButtons, &QButtonGroup::idClicked, control,
                         [this](int) { switchSelectedTabController(mSegmentedControl); });
    }
    updateSegmentedControl();
}

void KXSideTabController::addTabController(KXTabController* controller)
{
    // Duplicates are recognised by pointer, not by identifier. Identifiers have to differ between
    // panes, as a second pane with the same one gets no page of its own.
    if (!controller || mControllers.contains(controller))
        return;
    mControllers.append(controller);
    if (mControllers.size() == 1)
        mSelectedIdentifier = controller->identifier();
    updateSegmentedControl();
    updateTabView();
}

// A pane has to be removed before it is destroyed, because the list holds bare pointers that the
// refreshes dereference. A null or unknown pane is ignored.
void KXSideTabController::removeTabController(KXTabController* controller)
{
    const qsizetype index = mControllers.indexOf(controller);
    if (index < 0)
        return;
    // Noted before the list changes. With panes A, B and C and B selected, removing B selects A,
    // while removing C leaves B selected.
    const bool wasSelected = controller->identifier() == mSelectedIdentifier;
    mControllers.removeAt(index);
    if (mControllers.isEmpty())
        mSelectedIdentifier.clear();
    else if (mControllers.size() == 1 || wasSelected)
        mSelectedIdentifier = mControllers.first()->identifier();
    updateTabView();
    updateSegmentedControl();
}

KXTabController* KXSideTabController::tabControllerWithIdentifier(const QString& identifier) const
{
    for (KXTabController* controller : mControllers)
        if (controller->identifier() == identifier)
            return controller;
    return nullptr;
}

void KXSideTabController::selectTabControllerWithIdentifier(const QString& identifier)
{
    if (!tabControllerWithIdentifier(identifier))
        return;
    mSelectedIdentifier = identifier;
    updateSegmentedControlSelection();
    updateTabViewSelection();
}

void KXSideTabController::switchSelectedTabController(QObject*)
{
    const int index = selectedSegment();
    if (index >= 0 && index < mControllers.size())
        selectTabControllerWithIdentifier(mControllers[index]->identifier());
}

void KXSideTabController::updateTabView()
{
    if (!mTabView)
        return;
    QStringList identifiers;
    for (KXTabController* controller : std::as_const(mControllers))
        identifiers.append(controller->identifier());
    // Collected first and removed afterwards, since removeWidget shifts the indexes of the pages
    // behind. A page that carries no identifier is stale as well, unless a pane's identifier is
    // empty.
    QList<QWidget*> stale;
    for (int page = 0; page < mTabView->count(); ++page)
        if (!identifiers.contains(kxPageIdentifier(mTabView->widget(page))))
            stale.append(mTabView->widget(page));
    for (QWidget* page : stale) {
        mTabView->removeWidget(page);
        // A page made here for a pane without view goes; a pane's own view stays its pane's.
        if (page->property("kxPlaceholderPage").toBool())
            delete page;
        else {
            // removeWidget leaves the stack as the page's parent. Without the reset of the parent
            // the view would be destroyed together with the stack, although it belongs to its
            // pane.
            page->setProperty(kKXTabIdentifierProperty, QVariant());
            page->setParent(nullptr);
        }
    }
    for (KXTabController* controller : std::as_const(mControllers)) {
        bool present = false;
        for (int page = 0; page < mTabView->count() && !present; ++page)
            present = kxPageIdentifier(mTabView->widget(page)) == controller->identifier();
        if (present)
            continue;
        // With a tab view present, a pane's view is asked for as soon as the pane is registered,
        // not when it is first selected.
        QWidget* page = controller->view();
        if (!page) {
            page = new QWidget;
            page->setProperty("kxPlaceholderPage", true);
        }
        page->setProperty(kKXTabIdentifierProperty, controller->identifier());
        page->setWindowTitle(controller->label());
        mTabView->addWidget(page);
    }
    updateTabViewSelection();
}

void KXSideTabController::updateTabViewSelection()
{
    if (!mTabView || mSelectedIdentifier.isEmpty())
        return;
    // Most panes are their own page.
    if (KXTabController* selected = tabControllerWithIdentifier(mSelectedIdentifier)) {
        // view() is called only on a pane that has loaded its view, so updating the selection does
        // not start the loading. A placeholder page is found by the identifier search below.
        QWidget* view = selected->isViewLoaded() ? selected->view() : nullptr;
        if (const int page = view ? mTabView->indexOf(view) : -1; page >= 0) {
            mTabView->setCurrentIndex(page);
            return;
        }
    }
    for (int page = 0; page < mTabView->count(); ++page)
        if (kxPageIdentifier(mTabView->widget(page)) == mSelectedIdentifier) {
            mTabView->setCurrentIndex(page);
            return;
        }
}

void KXSideTabController::updateSegmentedControl()
{
    // The icons are rebuilt even without a control, as updateSegmentedControlSelection reads
    // mIcons at each pane's index and needs both lists to be equally long.
    mIcons.clear();
    for (KXTabController* controller : std::as_const(mControllers))
        mIcons.append(
            {QIcon(kxShellImageNamed(controller->activeIcon())), QIcon(kxShellImageNamed(controller->inactiveIcon()))});
    if (!mSegmentedControl || !mButtons)
        return;
    // A segment per pane, in their order; those already made are kept and relabelled.
    for (int index = int(mControllers.size()); mButtons->button(index); ++index) {
        // Ids run without gaps from 0, so the first missing one ends the loop: going from three
        // panes to two deletes id 2 and stops at 3.
        QAbstractButton* surplus = mButtons->button(index);
        mButtons->removeButton(surplus);
        delete surplus;
    }
    for (int index = 0; index < mControllers.size(); ++index) {
        QAbstractButton* segment = mButtons->button(index);
        if (!segment) {
            auto* button = new QToolButton;
            button->setObjectName(QStringLiteral("segment%1").arg(index));
            button->setCheckable(true);
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setIconSize(QSize(20, 16));
            mButtons->addButton(button, index);
            mSegmentedControl->layout()->addWidget(button);
            segment = button;
        }
        segment->setText(mControllers[index]->label());
        segment->setToolTip(mControllers[index]->label());
    }
    updateSegmentedControlSelection();
}

void KXSideTabController::updateSegmentedControlSelection()
{
    if (!mButtons)
        return;
    for (int index = 0; index < mControllers.size(); ++index) {
        QAbstractButton* segment = mButtons->button(index);
        if (!segment)
            continue;
        const bool selected = mControllers[index]->identifier() == mSelectedIdentifier;
        segment->setIcon(selected ? mIcons[index].active : mIcons[index].inactive);
        // Checking one button unchecks the previous one, because the group is exclusive; nothing
        // has to be unchecked by hand.
        if (selected)
            segment->setChecked(true);
    }
}

QList<QAbstractButton*> KXSideTabController::segments() const
{
    QList<QAbstractButton*> list;
    if (mButtons)
        for (int index = 0; index < mControllers.size(); ++index)
            if (QAbstractButton* segment = mButtons->button(index))
                list.append(segment);
    return list;
}

int KXSideTabController::selectedSegment() const
{
    // checkedId also gives -1 when the group has no checked button.
    return mButtons ? mButtons->checkedId() : -1;
}
