/*
 * Runs a panel that writes one edited value to a key path of a primary object, or of several
 * objects with an optional counting suffix. showPanel() resets the controls from the edited
 * objects, and changes of the text or the checkbox then refresh a preview. apply() asks the
 * delegate, prepares all values, writes them in one undo group and closes the panel. Preview and
 * apply() take their suffixes from the same function. The widgets are outlets that may be null, so
 * they are checked before use.
 */
#include "app/info/KXEditPanelController.h"

#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/browser/KXTableLayoutSheet.h"
#include "app/info/KXEditPanelWindow.h"
#include "app/shell/KXAppLog.h"
#include "datastore/KDManagedObject.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KULogger.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPFormatter.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPValue.h"
#include "platform/ui/KPViewAnimation.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

KP_REGISTER_CLASS(KXEditPanelController, KPWindowController);

namespace {

bool isSkippedBreak(QChar c)
{
    // Line feed, carriage return, the Unicode line and paragraph separators, and next line.
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

bool isLetterOrDigit(QChar c)
{
    // Combining marks count too, so a letter followed by its accent as a separate character is not
    // split.
    return c.isLetterOrNumber() || c.isMark();
}

} // namespace

QString kxSequentialSuffix(const QString& seed, quint32 index)
{
    if (seed.isEmpty())
        return QString();
    // Breaks are dropped only at the front of the seed; once the prefix has begun it takes
    // everything up to the first letter or digit. "_08" splits into the prefix "_" and the token
    // "08".
    qsizetype at = 0;
    while (at < seed.size() && isSkippedBreak(seed.at(at)))
        ++at;
    const qsizetype prefixStart = at;
    while (at < seed.size() && !isLetterOrDigit(seed.at(at)))
        ++at;
    const QString prefix = seed.mid(prefixStart, at - prefixStart);
    while (at < seed.size() && isSkippedBreak(seed.at(at)))
        ++at;
    const qsizetype tokenStart = at;
    while (at < seed.size() && isLetterOrDigit(seed.at(at)))
        ++at;
    const QString token = seed.mid(tokenStart, at - tokenStart);
    if (token.isEmpty())
        return QString();
    // Only ASCII digits count as a number; a token starting with any other digit is handled by its
    // code point further down.
    if (token.at(0) >= u'0' && token.at(0) <= u'9') {
        // The leading digits' number plus the index, zero-padded to the token's length; the
        // prefix is taken as text, never as a format.
        qsizetype digits = 0;
        while (digits < token.size() && token.at(digits) >= u'0' && token.at(digits) <= u'9')
            ++digits;
        bool ok = false;
        const quint64 number = token.left(digits).toULongLong(&ok);
        // The limit is compared by subtraction so that the check itself cannot overflow. The sum
        // must fit 32 bits: 4294967295 works at index 0 and gives no suffix at index 1.
        if (!ok || number > std::numeric_limits<quint32>::max() - quint64(index))
            return QString();
        // "_08" at index 2 gives "_10". The width is that of the whole token, so "09a" at index 1
        // gives "010", and a longer sum is not cut: "99" at index 1 gives "100".
        return prefix + QStringLiteral("%1").arg(number + index, int(token.size()), 10, QLatin1Char('0'));
    }
    // Converting to UCS-4 first makes a surrogate pair count as one character. "a" at index 2
    // gives "c".
    const char32_t first = token.toUcs4().value(0);
    const char32_t code = first + index;
    // Rejects a sum that wrapped around, lies beyond the last code point or falls among the
    // surrogates, none of which is a character.
    if (code < first || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return QString();
    return QString::fromUcs4(&code, 1);
}

KXEditPanelPlacement kxEditPanelPlacement(const std::optional<QRectF>& screenFrame, const QRectF& parentFrame, QPointF p,
                                          double panelWidth)
{
    KXEditPanelPlacement placement;
    double offset = 0;
    if (screenFrame) {
        const double freeWidth = screenFrame->width() - (parentFrame.x() + parentFrame.width());
        // With a screen 1920 wide, a parent ending at 1500 and a panel of 300, 420 is free and a
        // point at x 1400 puts the panel at 1385. If the parent ends at 1700, only 220 is free and
        // the panel goes to 1070. An exact fit counts as too narrow.
        if (freeWidth > panelWidth) {
            placement.arrowRight = false;
            offset = -15;
        } else {
            placement.arrowRight = true;
            offset = -panelWidth - 30;
        }
    }
    // Without a screen the offset stays 0 and arrowRight stays unset, which tells the caller to
    // leave the arrow alone.
    placement.topLeft = QPointF(p.x() + offset, p.y() - 44);
    return placement;
}

KXEditPanelController::KXEditPanelController(const QString& windowNibName) : mNibName(windowNibName) {}

KXEditPanelController::~KXEditPanelController() = default;

QString KXEditPanelController::panelTitle() const
{
    // The label wins over the stored title, so text set directly on it also becomes the name of
    // the undo action.
    return mTitleTextField ? mTitleTextField->text() : mPanelTitle;
}

void KXEditPanelController::setPanelTitle(const QString& title)
{
    mPanelTitle = title;
    if (mTitleTextField)
        mTitleTextField->setText(title);
}

QString KXEditPanelController::textForValue(const QVariant& value, const KPFormatter* formatter)
{
    // A formatter gets even an invalid value and decides its text; the rules below apply only
    // without one.
    if (formatter)
        return formatter->stringForObjectValue(value);
    if (!value.isValid() || value.isNull())
        return QString();
    if (kpIsNumber(value))
        return kpNumberText(value);
    return value.toString();
}

// The suffix label is hidden once here, and setSequentialControlsHidden() leaves it out when it
// shows the other controls.
void KXEditPanelController::windowDidLoad()
{
    // The panel floats above its parent as a tool window (its layout makes it one).
    if (mSequentialSuffixLabel)
        mSequentialSuffixLabel->hide();
    setSequentialControlsHidden(true, false);
}

void KXEditPanelController::setSequentialControlsHidden(bool hidden, bool animated)
{
    if (!mSupportsSequentialSuffix)
        return;
    QWidget* panel = window();
    if (!panel)
        return;
    const QRect frame = panel->geometry();
    // The top edge stays where it is; the panel grows or shrinks downward.
    const QRect newFrame(frame.x(), frame.y(), frame.width(), hidden ? kCompactHeight : kSequentialHeight);
    const QList<QWidget*> controls{mSequentialSuffixLabel, mSequentialSuffixTextField, mSequentialSuffixResultLabel,
                                   mSequentialSuffixResultField};
    // Shown at once, ahead of any fade, because shouldAddSequentialSuffix() tests whether this
    // field is hidden and applyCheckbox() refreshes the preview right after this call.
    if (!hidden && mSequentialSuffixTextField)
        mSequentialSuffixTextField->show();
    if (hidden && mSequentialSuffixTextField && mSequentialSuffixTextField->hasFocus())
        mSequentialSuffixTextField->clearFocus();
    if (animated && panel->isVisible()) {
        // The height between the two while the frame moves.
        panel->setMinimumHeight(kCompactHeight);
        panel->setMaximumHeight(kSequentialHeight);
        QList<KPViewAnimation::Entry> entries{{panel, frame, newFrame, KPViewAnimation::Effect::None}};
        for (QWidget* control : controls)
            if (control && control != mSequentialSuffixLabel)
                entries.append({control, std::nullopt, std::nullopt,
                                hidden ? KPViewAnimation::Effect::FadeOut : KPViewAnimation::Effect::FadeIn});
        const KPViewAnimation::Ref animation = KPViewAnimation::viewAnimation(entries);
        animation->setDuration(0.3);
        animation->start();
    } else {
        // Fixes the height at the final size, so the user cannot drag the panel to a height
        // between the two.
        panel->setFixedHeight(newFrame.height());
        panel->setGeometry(newFrame);
        for (QWidget* control : controls)
            if (control && control != mSequentialSuffixLabel)
                control->setVisible(!hidden);
    }
}

bool KXEditPanelController::isApplyToSelectionOn() const
{
    return mApplyToSelectionCheckboxButton && mApplyToSelectionCheckboxButton->isChecked();
}

void KXEditPanelController::resetController()
{
    QVariant primary = mPrimaryEditedObject;
    if (mOriginalValueTextField && primary.isValid() && !mEditedKeyPath.isEmpty())
        mOriginalValueTextField->setText(textForValue(kpValueForKeyPath(primary, mEditedKeyPath), mFormatter.get()));
    // A list with one object counts like a lone primary object. Three edited objects give 3; an
    // empty list without a primary object gives 0.
    const qsizetype count = mEditedObjects.size() > 1 ? mEditedObjects.size() : (primary.isValid() ? 1 : 0);
    const bool several = count >= 2;
    for (QWidget* widget :
         {static_cast<QWidget*>(mApplyToSelectionCheckboxButton.data()),
          static_cast<QWidget*>(mApplyToSelectionLabel.data()), static_cast<QWidget*>(mApplyToSelectionInfoLabel.data())})
        if (widget)
            widget->setVisible(several);
    if (mApplyToSelectionCheckboxButton) {
        // Must come before the sequential controls are set below, since those read the checkbox
        // through isApplyToSelectionOn().
        mApplyToSelectionCheckboxButton->setChecked(true);
        mApplyToSelectionCheckboxButton->setEnabled(true);
    }
    if (mApplyToSelectionInfoLabel) {
        // The primary object's type alone chooses the noun, for the whole selection.
        const bool clips = bool(kpObjectFromValue<KXVideoClip>(primary));
        mApplyToSelectionInfoLabel->setText(kpFormat(QStringLiteral("Will edit %d %@"), qlonglong(count),
                                                     clips ? QStringLiteral("Masters") : QStringLiteral("Versions")));
    }
    if (mSupportsSequentialSuffix) {
        // Emptied before the preview is rebuilt, so a seed from the last use does not reappear.
        if (mSequentialSuffixTextField)
            mSequentialSuffixTextField->clear();
        setSequentialControlsHidden(!(several && isApplyToSelectionOn()), false);
        updateResultField();
    }
}

void KXEditPanelController::showPanel()
{
    QWidget* panel = window();
    if (!panel)
        return;
    // The window flags are passed along because setParent() without them would turn the panel into
    // an embedded child widget. Changing the parent also hides a widget, so show() has to come
    // later.
    if (mParentWindow && panel->parentWidget() != mParentWindow)
        panel->setParent(mParentWindow, panel->windowFlags());
    // Done before show(), so the panel appears with the current values and its final height.
    resetController();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void KXEditPanelController::closePanel()
{
    // The loaded state is asked first, so closing a panel that was never opened does not touch
    // window().
    if (QWidget* panel = isWindowLoaded() ? window() : nullptr) {
        panel->hide();
        // Detached while closed, since a Qt parent deletes its children with itself; showPanel()
        // attaches the panel again.
        if (panel->parentWidget())
            panel->setParent(nullptr, panel->windowFlags());
    }
}

void KXEditPanelController::cancel()
{
    closePanel();
}

void KXEditPanelController::revert()
{
    updateResultField();
}

void KXEditPanelController::applyCheckbox()
{
    if (!isApplyToSelectionOn()) {
        if (mApplyToSelectionInfoLabel)
            mApplyToSelectionInfoLabel->hide();
        setSequentialControlsHidden(true, true);
    } else {
        // The controls come back before the preview is rebuilt, as the preview adds suffixes only
        // while the seed field is not hidden.
        setSequentialControlsHidden(false, true);
        if (mApplyToSelectionInfoLabel)
            mApplyToSelectionInfoLabel->show();
        updateResultField();
    }
}

bool KXEditPanelController::shouldAddSequentialSuffix() const
{
    // Tests isHidden() and not isVisible(): resetController() runs before the panel is on screen,
    // when isVisible() would be false for every control in it.
    return mSupportsSequentialSuffix && mSequentialSuffixTextField && !mSequentialSuffixTextField->isHidden() &&
           !mSequentialSuffixTextField->text().isEmpty();
}

QString KXEditPanelController::sequentialSuffixForIndex(quint32 index) const
{
    return kxSequentialSuffix(mSequentialSuffixTextField ? mSequentialSuffixTextField->text() : QString(), index);
}

void KXEditPanelController::updateResultField()
{
    if (!mSupportsSequentialSuffix)
        return;
    const QString value = textForValue(editedValue(), nullptr);
    const bool suffixed = shouldAddSequentialSuffix();
    QString text;
    // The value "Shot" with seed "_01" and three objects gives "Shot_01, Shot_02, Shot_03". Where
    // no suffix can be made, the plain value is listed here, while apply() refuses such a seed.
    for (qsizetype i = 0; i < mEditedObjects.size(); ++i) {
        const QString suffix = suffixed ? sequentialSuffixForIndex(quint32(i)) : QString();
        const QString result = suffix.isEmpty() ? value : value + suffix;
        if (result.isEmpty())
            continue;
        text += result;
        if (i + 1 < mEditedObjects.size())
            text += QStringLiteral(", ");
    }
    if (mSequentialSuffixResultField)
        mSequentialSuffixResultField->setText(text);
}

void KXEditPanelController::controlTextDidChange()
{
    updateResultField();
}

void KXEditPanelController::beep() const
{
    kxTableLayoutBeep();
}

void KXEditPanelController::inUndoGroup(const QVariant& firstObject, const std::function<void()>& body)
{
    // One transaction around all the changes, so that the store saves once per apply.
    const auto managed = kpObjectFromValue<KDManagedObject>(firstObject);
    // The context comes from the first object only. Without one there is no outer transaction, but
    // the undo group is still made.
    KDManagedObjectContext* context = managed ? managed->managedObjectContext() : nullptr;
    const KDManagedObjectTransactionRef transaction = context ? context->beginTransactionWithName(QString()) : nullptr;
    const std::shared_ptr<KDUndoManager> undo = KDUndoManager::sharedManager();
    // Closes any implicit group first, so that earlier undo steps do not end up in this one.
    undo->closeImplicitGroup();
    undo->beginUndoGrouping();
    try {
        body();
    } catch (...) {
        // Both the group and the transaction are closed before the exception goes on; left open,
        // they would take in later, unrelated changes.
        undo->endUndoGrouping();
        if (context)
            context->endTransaction(transaction);
        throw;
    }
    // Named before the group is closed, so that the title belongs to this group as a whole.
    undo->setActionName(panelTitle());
    undo->endUndoGrouping();
    if (context)
        context->endTransaction(transaction);
}

void KXEditPanelController::apply()
{
    // A refusal by the delegate closes the panel with nothing written.
    if (mPanelDelegate && !mPanelDelegate->editPanelControllerShouldApply(this)) {
        closePanel();
        return;
    }
    const QVariant value = editedValue();
    // A missing value is refused with a beep and the panel stays open for correction, unless null
    // is allowed.
    if (!mAllowsNilValue && (!value.isValid() || value.isNull())) {
        beep();
        return;
    }
    if (mEditedObjects.size() > 1 && isApplyToSelectionOn()) {
        // Every value is made before the first change: a seed that gives no suffix changes
        // nothing and adds no undo step.
        QVariantList values;
        const bool suffixed = shouldAddSequentialSuffix();
        for (qsizetype i = 0; i < mEditedObjects.size(); ++i) {
            // Without a suffix each object gets the value in its own type; with one, the value is
            // turned into text first.
            if (!suffixed) {
                values.append(value);
                continue;
            }
            const QString suffix = sequentialSuffixForIndex(quint32(i));
            if (suffix.isEmpty()) {
                const QString seed = mSequentialSuffixTextField ? mSequentialSuffixTextField->text() : QString();
                KULogger::logMessage(kpFormat(QStringLiteral("Could not create a suffix with value from text field: %@"), seed),
                                     0, QStringLiteral("error"), KXAppLogModule);
                beep();
                if (mSequentialSuffixTextField)
                    mSequentialSuffixTextField->setFocus();
                // The panel stays open with the focus in the seed field, and nothing has been
                // written yet.
                return;
            }
            values.append(textForValue(value, nullptr) + suffix);
        }
        inUndoGroup(mEditedObjects.first(), [&] {
            // Every object got exactly one entry above, so the same index fits both lists.
            for (qsizetype i = 0; i < mEditedObjects.size(); ++i)
                setValueForKeyPathOfObject(values.at(i), mEditedKeyPath, mEditedObjects.at(i), true);
        });
    } else {
        if (!mPrimaryEditedObject.isValid())
            return;
        // An unchanged value leaves no undo step for a single object. The branch for several
        // objects makes no such comparison.
        if (value != kpValueForKeyPath(mPrimaryEditedObject, mEditedKeyPath))
            inUndoGroup(mPrimaryEditedObject,
                        [&] { setValueForKeyPathOfObject(value, mEditedKeyPath, mPrimaryEditedObject, true); });
    }
    closePanel();
}

namespace {

// One change with its undo (and, undone, its redo) under the action name; the steps hold
// everything they need, so they work after the panel that made them is gone.
void setValueWithUndo(const QVariant& value, const QString& keyPath, const QVariant& object, bool withUndo,
                      const QString& actionName)
{
    const KPObjectRef target = kpObjectFromValue(object);
    const auto managed = std::dynamic_pointer_cast<KDManagedObject>(target);
    KDManagedObjectContext* context = managed ? managed->managedObjectContext() : nullptr;
    // Opened for each change as well, because undo and redo run this function without the outer
    // transaction of inUndoGroup().
    const KDManagedObjectTransactionRef transaction = context ? context->beginTransactionWithName(QString()) : nullptr;
    // Must be read before the write, as it is the value that undo puts back.
    const QVariant previous = kpValueForKeyPath(object, keyPath);
    try {
        kpSetValueForKeyPath(object, value, keyPath);
    } catch (...) {
        if (context)
            context->endTransaction(transaction);
        throw;
    }
    if (context)
        context->endTransaction(transaction);
    // Posted once the transaction has ended, and also on undo and redo, so listeners follow
    // changes in both directions.
    KPNotificationCenter::defaultCenter().post(KXGeneralClipInfoDidChangeNotification, target.get(),
                                               {{QStringLiteral("keyPath"), keyPath}});
    if (withUndo) {
        const std::shared_ptr<KDUndoManager> undo = KDUndoManager::sharedManager();
        // Changing A to B registers a step that sets A; running that step registers one that sets
        // B, which becomes the redo. The captured variant stands for the object, not the panel.
        undo->registerUndo(
            [previous, keyPath, object, actionName] { setValueWithUndo(previous, keyPath, object, true, actionName); });
        undo->setActionName(actionName);
    }
}

} // namespace

void KXEditPanelController::setValueForKeyPathOfObject(const QVariant& value, const QString& keyPath, const QVariant& object,
                                                       bool withUndo)
{
    // The title is taken now, so a later change of it does not rename steps already registered.
    setValueWithUndo(value, keyPath, object, withUndo, panelTitle());
}

void KXEditPanelController::setPanelOriginRelativeToPressedButton(QPointF screenPoint)
{
    QWidget* panel = window();
    if (!panel)
        return;
    std::optional<QRectF> screenFrame;
    QRectF parentFrame;
    // Without a parent window no screen is passed on, so the panel is placed with no sideways
    // shift.
    if (mParentWindow) {
        parentFrame = mParentWindow->frameGeometry();
        if (QScreen* screen = mParentWindow->screen())
            screenFrame = QRectF(screen->geometry());
    }
    const KXEditPanelPlacement placement = kxEditPanelPlacement(screenFrame, parentFrame, screenPoint, panel->width());
    if (placement.arrowRight)
        if (auto* content = panel->findChild<EditPanelContentView*>())
            content->setArrowRight(*placement.arrowRight);
    panel->move(placement.topLeft.toPoint());
}

// Outlets

QLabel* KXEditPanelController::titleTextField() const
{
    return mTitleTextField;
}

void KXEditPanelController::setTitleTextField(QLabel* field)
{
    // The stored title is not copied into the new label; the label keeps its own text until the
    // next setPanelTitle().
    mTitleTextField = field;
}

QLineEdit* KXEditPanelController::originalValueTextField() const
{
    return mOriginalValueTextField;
}

void KXEditPanelController::setOriginalValueTextField(QLineEdit* field)
{
    mOriginalValueTextField = field;
}

QCheckBox* KXEditPanelController::applyToSelectionCheckboxButton() const
{
    return mApplyToSelectionCheckboxButton;
}

void KXEditPanelController::setApplyToSelectionCheckboxButton(QCheckBox* button)
{
    // Without this button isApplyToSelectionOn() is false, and apply() then writes to the primary
    // object alone.
    mApplyToSelectionCheckboxButton = button;
}

QLabel* KXEditPanelController::applyToSelectionLabel() const
{
    return mApplyToSelectionLabel;
}

void KXEditPanelController::setApplyToSelectionLabel(QLabel* label)
{
    mApplyToSelectionLabel = label;
}

QLabel* KXEditPanelController::applyToSelectionInfoLabel() const
{
    return mApplyToSelectionInfoLabel;
}

void KXEditPanelController::setApplyToSelectionInfoLabel(QLabel* label)
{
    mApplyToSelectionInfoLabel = label;
}

QLabel* KXEditPanelController::sequentialSuffixLabel() const
{
    return mSequentialSuffixLabel;
}

void KXEditPanelController::setSequentialSuffixLabel(QLabel* label)
{
    mSequentialSuffixLabel = label;
}

QLineEdit* KXEditPanelController::sequentialSuffixTextField() const
{
    return mSequentialSuffixTextField;
}

void KXEditPanelController::setSequentialSuffixTextField(QLineEdit* field)
{
    // Holds the seed. Without this field no suffix is added, and several objects all get the plain
    // value.
    mSequentialSuffixTextField = field;
}

QLabel* KXEditPanelController::sequentialSuffixResultLabel() const
{
    return mSequentialSuffixResultLabel;
}

void KXEditPanelController::setSequentialSuffixResultLabel(QLabel* label)
{
    mSequentialSuffixResultLabel = label;
}

QLineEdit* KXEditPanelController::sequentialSuffixResultField() const
{
    return mSequentialSuffixResultField;
}

void KXEditPanelController::setSequentialSuffixResultField(QLineEdit* field)
{
    // Receives the preview text only; apply() builds its values anew and does not read them from
    // here.
    mSequentialSuffixResultField = field;
}
