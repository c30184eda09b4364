/*
 * Shows a controller's header menu as a pull-down and draws the active layout's name as the
 * button's title. Setting a controller copies its menu and starts two observations: a rebuilt menu
 * replaces the copy, and a changed active item replaces the title item. Both end in
 * updateActiveLayoutWithActiveLayoutMenuItem(), which needs the copy to exist. The size hint and
 * the painting share the same insets and the same choice between plain and attributed title.
 */
#include "app/browser/KXTableHeaderMenuButton.h"

#include "app/browser/KXTableHeaderMenuSource.h"
#include "platform/ui/KPFonts.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kKXTitleInset = 4;
constexpr int kKXArrowWidth = 7;
} // namespace

KXTableHeaderMenuButton::KXTableHeaderMenuButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

KXTableHeaderMenuButton::~KXTableHeaderMenuButton()
{
    // Both callbacks capture this, so they end first. The menu is detached because mMenu is
    // destroyed before the QPushButton base.
    mMenuObservation.reset();
    mActiveItemObservation.reset();
    setMenu(nullptr);
}

void KXTableHeaderMenuButton::setReferencedTableHeaderMenuController(std::shared_ptr<KXTableHeaderMenuSource> controller)
{
    // One observation watches the old controller by raw pointer, so both end before the assignment
    // below, which may drop its last owner.
    mMenuObservation.reset();
    mActiveItemObservation.reset();
    mController = std::move(controller);
    if (!mController) {
        setMenu(nullptr);
        mMenu.reset();
        delete mActiveLayoutMenuItem;
        mAttributedTitle.clear();
        setText(QString());
        update();
        return;
    }
    // The copy comes before the observations, because a title update without a menu returns at
    // once and would be lost.
    takeCopyOfMenu(mController->tableHeaderMenu());
    mMenuObservation =
        KPNotificationObservation(KXTableHeaderMenuDidChangeNotification, nullptr,
                                  [this](const KPNotification& notification) { tableHeaderMenuDidChange(notification); });
    mActiveItemObservation =
        kpObserve(mController.get(), KXTableHeaderMenuSource::activatedLayoutMenuItemKey,
                  KPKeyValueObservingOptionNew | KPKeyValueObservingOptionInitial,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) {
                      if (mController)
                          updateActiveLayoutWithActiveLayoutMenuItem(mController->activatedLayoutMenuItem());
                  });
}

void KXTableHeaderMenuButton::takeCopyOfMenu(const QMenu* menu)
{
    auto copy = std::make_unique<QMenu>();
    // The copy shares the QAction objects and does not own them, so destroying it later leaves the
    // controller's items alive.
    if (menu)
        copy->addActions(menu->actions());
    // The button switches to the new menu before the assignment destroys the old one.
    setMenu(copy.get());
    mMenu = std::move(copy);
}

void KXTableHeaderMenuButton::tableHeaderMenuDidChange(const KPNotification& notification)
{
    // Only the referenced controller's menu: other tables post the same name.
    if (!mController || !notification.object || notification.object != mController->tableHeaderMenu())
        return;
    takeCopyOfMenu(static_cast<const QMenu*>(notification.object));
    // The fresh copy has no title item yet, so it is put in again.
    updateActiveLayoutWithActiveLayoutMenuItem(mController->activatedLayoutMenuItem());
}

void KXTableHeaderMenuButton::updateActiveLayoutWithActiveLayoutMenuItem(QAction* item)
{
    if (!mMenu)
        return;
    if (mActiveLayoutMenuItem) {
        // After a rebuild the old title item belongs to no current menu, but it is still a child
        // of the button and has to be deleted here.
        if (mMenu->actions().contains(mActiveLayoutMenuItem.data()))
            mMenu->removeAction(mActiveLayoutMenuItem);
        delete mActiveLayoutMenuItem;
    }
    // The title of a pull-down button: never listed in its menu, never triggers anything.
    auto* top = new QAction(this);
    top->setVisible(false);
    if (item) {
        top->setText(item->text());
        mAttributedTitle.clear();
    } else {
        // The plain text stays empty in this case; a non-empty attributed title is what makes
        // sizeHint() and paintEvent() choose this font and text.
        mAttributedTitle = QStringLiteral("Custom Layout");
        mAttributedTitleFont = KPFonts::fontNamed(QStringLiteral("Helvetica-Oblique"), 10).value_or(font());
        mAttributedTitleColor = Qt::white;
    }
    const QList<QAction*> items = mMenu->actions();
    // A null position appends, which covers an empty menu.
    mMenu->insertAction(items.isEmpty() ? nullptr : items.first(), top);
    mActiveLayoutMenuItem = top;
    setText(top->text());
    updateGeometry();
    update();
}

QSize KXTableHeaderMenuButton::sizeHint() const
{
    const QFont shownFont = showsAttributedTitle() ? mAttributedTitleFont : font();
    const QString shown = showsAttributedTitle() ? mAttributedTitle : text();
    const QFontMetrics metrics(shownFont);
    // Leaves room for three insets and the arrow: a title 60 wide gives 60 + 12 + 7 = 79, and
    // paintEvent() takes the same 19 off again for its title rectangle.
    return {metrics.horizontalAdvance(shown) + 3 * kKXTitleInset + kKXArrowWidth, metrics.height() + 6};
}

// The base class is not called, so the style draws no frame, label or menu arrow of its own.
void KXTableHeaderMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool attributed = showsAttributedTitle();
    const QColor color = attributed ? mAttributedTitleColor : palette().color(QPalette::ButtonText);
    painter.setFont(attributed ? mAttributedTitleFont : font());
    painter.setPen(color);
    const QRect titleRect = rect().adjusted(kKXTitleInset, 0, -(2 * kKXTitleInset + kKXArrowWidth), 0);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, attributed ? mAttributedTitle : text());
    // The pull-down arrow at the right edge.
    const qreal x = width() - kKXTitleInset - kKXArrowWidth;
    // The arrow is 4 high, so starting 2 above the middle centres it: at height 20 it runs from 8
    // to 12.
    const qreal y = height() / 2.0 - 2;
    QPainterPath arrow;
    arrow.moveTo(x, y);
    arrow.lineTo(x + kKXArrowWidth, y);
    arrow.lineTo(x + kKXArrowWidth / 2.0, y + 4);
    arrow.closeSubpath();
    painter.fillPath(arrow, color);
}
