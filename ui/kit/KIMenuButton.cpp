/*
 * Performs the current item of a menu on a short click and pops the menu up when the mouse is
 * held; a recessed button and a gradient box are separate, purely drawn widgets. awakeFromNib
 * needs the menu to be set: it picks the current item, then points the items' actions at the
 * button's own responder, keeping each original target and action name in the item's data. A
 * chosen item and a short click both arrive in dispatchClick, which reads that pair back and
 * forwards the action. One hold timer, started on press, decides between click and menu.
 */
#include "ui/kit/KIMenuButton.h"

#include "extensions/strings/KUStringSequenceCompare.h"
#include "platform/core/KPException.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "ui/kit/KIKitImages.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace {

const QString kDispatchClick = QStringLiteral("dispatchClick:");

} // namespace

// KIMenuButton

KIMenuButton::KIMenuButton(QWidget* parent) : QPushButton(parent)
{
    mResponder.setActionHandler(kDispatchClick, [this](QObject* sender) { dispatchClick(sender); });
    KPResponder::attachResponder(this, &mResponder);
}

KIMenuButton::~KIMenuButton()
{
    // A pending hold must not open the menu of a button being destroyed.
    if (mTimer)
        mTimer->invalidate();
    // A menu that outlives the button gets its items' own targets and actions back.
    if (mMenu) {
        for (QAction* item : mMenu->actions()) {
            auto* action = dynamic_cast<KPAction*>(item);
            // Restores an item if it still points at this button and still carries the stored
            // pair; an item given another target since then keeps it.
            if (!action || action->target() != &mResponder ||
                item->data().metaType() != QMetaType::fromType<KIMenuButtonTarget>())
                continue;
            const auto original = item->data().value<KIMenuButtonTarget>();
            action->setTarget(original.target);
            action->setActionName(original.selector);
            item->setData(QVariant());
        }
    }
    // Detached here because mResponder is a member and is destroyed right after this body.
    KPResponder::attachResponder(this, nullptr);
}

void KIMenuButton::awakeFromNib()
{
    // The check also guards items[index] below, which needs at least one item.
    if (!mMenu || mMenu->actions().isEmpty())
        KPException::raise(KPInvalidArgumentException,
                           QStringLiteral("KIMenuButton needs to have a menu with at least one item assinged in nib file"));
    mMenu->setFont(font());
    const QPixmap arrow = KIKitImages::bundleImage(QStringLiteral("buttonWithMenuDropDownArrow.png"));
    if (!arrow.isNull()) {
        setIcon(QIcon(arrow));
        setIconSize(arrow.deviceIndependentSize().toSize());
        // The image to the right of the title.
        setLayoutDirection(Qt::RightToLeft);
    }
    if (mAutosaveName.isNull())
        mAutosaveName = defaultAutosaveName();
    const QList<QAction*> items = mMenu->actions();
    qsizetype index = 0;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The saved value is a position in the menu. With three items, a stored 3 or -1 falls back to
    // 0, the first item.
    if (defaults.objectForKey(mAutosaveName).isValid()) {
        index = qsizetype(defaults.integerForKey(mAutosaveName));
        if (index < 0 || index >= items.size())
            index = 0;
    }
    setCurrentActiveItem(items[index]);
    reconfigureMenuItems();
}

// Can be run again after items are added: those already pointing at the responder are skipped,
// since storing the responder as their original target would make dispatchClick send the action
// back to itself. Any data an item held before is overwritten.
void KIMenuButton::reconfigureMenuItems()
{
    if (!mMenu)
        return;
    for (QAction* item : mMenu->actions()) {
        auto* action = dynamic_cast<KPAction*>(item);
        if (!action || action->actionName().isEmpty() || action->target() == &mResponder)
            continue;
        item->setData(QVariant::fromValue(KIMenuButtonTarget{action->target(), action->actionName()}));
        action->setTarget(&mResponder);
        action->setActionName(kDispatchClick);
    }
}

// The titles are part of the key, so a menu with different titles gets a different key and does
// not pick up a position saved for the old one.
QString KIMenuButton::defaultAutosaveName() const
{
    QString titles;
    if (mMenu)
        for (const QAction* item : mMenu->actions())
            titles += item->text();
    return QStringLiteral("%1-%2").arg(className(), KUStringSequenceCompare::md5(titles));
}

// Null clears the current item but leaves the last title and tool tip showing. Nothing is saved
// here; dispatchClick stores the choice.
void KIMenuButton::setCurrentActiveItem(QAction* item)
{
    if (item == mCurrentActiveItem)
        return;
    mCurrentActiveItem = item;
    if (!item)
        return;
    setText(item->text());
    setToolTip(item->toolTip());
}

void KIMenuButton::dispatchClick(QObject* sender)
{
    QAction* item = mCurrentActiveItem;
    // The sender is the menu item when one was chosen, but the button itself on a short click; the
    // cast then gives null and the current item is performed without saving.
    if (auto* chosen = qobject_cast<QAction*>(sender); chosen && mMenu && mMenu->actions().contains(chosen)) {
        setCurrentActiveItem(chosen);
        KPUserDefaults::standardUserDefaults().setInteger(mMenu->actions().indexOf(chosen), mAutosaveName);
        item = chosen;
    }
    if (!item)
        return;
    const QVariant stored = item->data();
    if (stored.metaType() != QMetaType::fromType<KIMenuButtonTarget>()) {
        // An item the button did not take over (no action of the chain): it acts as it is.
        if (!dynamic_cast<KPAction*>(item))
            item->trigger();
        return;
    }
    const auto target = stored.value<KIMenuButtonTarget>();
    // The receiver gets the button as sender, not the menu item. An item that had no target of its
    // own goes through the application with a null target.
    if (target.target)
        target.target->tryToPerform(target.selector, this);
    else
        KPApplication::shared().sendAction(target.selector, nullptr, this);
}

bool KIMenuButton::performKeyEquivalent(const QKeyEvent* event)
{
    if (!mMenu || !event)
        return false;
    // Key events from the number pad carry an extra modifier; with it removed, keypad 5 matches a
    // shortcut of plain 5.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    for (QAction* item : mMenu->actions()) {
        const QKeySequence shortcut = item->shortcut();
        if (shortcut.isEmpty())
            continue;
        // Just the first combination of a shortcut is compared, and the first matching item in
        // menu order wins.
        const QKeyCombination combination = shortcut[0];
        if (combination.key() == Qt::Key(event->key()) && combination.keyboardModifiers() == modifiers) {
            // The item is passed as sender, so for an item taken over by the button dispatchClick
            // also makes it current and saves it.
            if (auto* action = dynamic_cast<KPAction*>(item))
                KPApplication::shared().sendAction(action->actionName(), action->target(), item);
            else
                item->trigger();
            return true;
        }
    }
    return false;
}

void KIMenuButton::displayMenu()
{
    mMenuLocation = mapToGlobal(QPoint(0, height() + 6));
    // With the timer invalid, the release that ends the hold returns early in mouseReleaseEvent
    // and does not also perform the current item.
    if (mTimer)
        mTimer->invalidate();
    setDown(false);
    if (mMenu)
        mMenu->popup(mMenuLocation);
}

void KIMenuButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    // The base class handler is not called, so the pressed look is set and cleared by hand.
    setDown(true);
    if (mTimer)
        mTimer->invalidate();
    QPointer<KIMenuButton> self(this);
    mTimer = KPTimer::scheduledTimerOnMainLoop(kHoldInterval, [self](KPTimer&) {
        if (self)
            self->displayMenu();
    });
}

void KIMenuButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A timer still valid means the button was let go before the hold interval ran out: a click.
    if (!mTimer || !mTimer->isValid())
        return;
    setDown(false);
    // Stopped before dispatching, so the menu cannot pop up while the action runs.
    mTimer->invalidate();
    if (isEnabled())
        dispatchClick(this);
}

void KIMenuButton::keyPressEvent(QKeyEvent* event)
{
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// KIRecessedButton

KIRecessedButton::KIRecessedButton(QWidget* parent) : QPushButton(parent) {}

void KIRecessedButton::setSelected(bool selected)
{
    if (selected == mSelected)
        return;
    mSelected = selected;
    update();
}

QColor KIRecessedButton::textColor() const
{
    return palette().color(QPalette::ButtonText);
}

void KIRecessedButton::setTextColor(const QColor& color)
{
    QPalette shown = palette();
    // Sets the colour for the active, inactive and disabled states alike, so textColor() gives it
    // back in each.
    shown.setColor(QPalette::ButtonText, color);
    setPalette(shown);
}

void KIRecessedButton::paintEvent(QPaintEvent* event)
{
    // The painter lives in the inner block and ends before the base class paints, as a widget can
    // have one active painter at a time.
    if (mSelected) {
        const QPixmap background =
            KIKitImages::bundleImage(mBroad ? QStringLiteral("tb_bg_b.png") : QStringLiteral("tb_bg.png"));
        if (!background.isNull()) {
            QPainter painter(this);
            // The platform's plus-darker.
            painter.setCompositionMode(QPainter::CompositionMode_Darken);
            // Over an opaque channel of 200, an image value of 100 gives 0.8 * 200 + 0.2 * 100 =
            // 180; where the image is lighter, nothing changes.
            painter.setOpacity(0.2);
            painter.drawPixmap(QRectF(rect()), background, QRectF(background.rect()));
        }
    }
    QPushButton::paintEvent(event);
}

// KIGrayGradientBox

KIGrayGradientBox::KIGrayGradientBox(QWidget* parent)
    : QWidget(parent), mStartingColor(QColor::fromRgbF(0.429f, 0.429f, 0.429f, 1.0f)),
      mEndingColor(QColor::fromRgbF(0.211f, 0.211f, 0.211f, 1.0f))
{
}

void KIGrayGradientBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // As a QRectF, bottom() is y plus height, one more than QRect gives. At height 40 the dark
    // line below fills row 38, and row 39 keeps the gradient.
    const QRectF bounds = rect();
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, mStartingColor);
    gradient.setColorAt(1, mEndingColor);
    painter.fillRect(bounds, gradient);
    // The box's edge lines, placed as in a view whose y grows upwards: white 0.1 one point above
    // the bottom edge, white 0.7 along the top.
    painter.fillRect(QRectF(bounds.x(), bounds.bottom() - 2, bounds.width(), 1), QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1));
    painter.fillRect(QRectF(bounds.x(), bounds.y(), bounds.width(), 1), QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1));
}
