/*
 * Edits a shared tuple of two values through a draggable point in a square. A drag reaches
 * squareDidChangeValues, which writes into the tuple in place; a change made to the tuple
 * elsewhere arrives through key-value observation and moves the point. mDontUpdateKVO separates
 * the two directions, and setCurrentValue moves the observation along whenever the tuple object is
 * replaced.
 */
#include "ui/colour/KIColorSquareControlView.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPLayouts.h"
#include "ui/colour/KIColorControlView.h"
#include "utilities/values/KUTuple.h"

#include <QPushButton>

namespace {
const QString kSquareCurrentValueKey = QStringLiteral("currentValue");
const QString kSquareTupleX = QStringLiteral("X");
const QString kSquareTupleY = QStringLiteral("Y");
} // namespace

KIColorSquareControlViewDelegate::~KIColorSquareControlViewDelegate() = default;

// The square control's layout: a 120-point square with a small reset button under it.
QWidget* kiBuildColorSquareControlLayout(KPResponder& owner)
{
    auto* view = dynamic_cast<KIColorSquareControlView*>(&owner);
    if (!view)
        return nullptr;
    auto* content = new QWidget;
    content->resize(130, 156);
    auto* square = new YRSquare(content);
    square->setGeometry(5, 5, 120, 120);
    auto* reset = new QPushButton(QStringLiteral("Reset"), content);
    reset->setGeometry(35, 130, 60, 22);
    reset->setFocusPolicy(Qt::NoFocus);
    QObject::connect(reset, &QPushButton::clicked, view, [view] { view->reset(); });
    view->mSquare = square;
    return content;
}

namespace {
const KPLayoutRegistration kColorSquareControlLayout("KIColorSquareControlView", kiBuildColorSquareControlLayout);
} // namespace

KIColorSquareControlView::KIColorSquareControlView(QWidget* parent) : QWidget(parent)
{
    setActionHandler(QStringLiteral("reset:"), [this](QObject* sender) { reset(sender); });
    // The builder sets mSquare during this call, so the delegate can only be attached afterwards.
    QWidget* content = KPLayouts::load(nibName(), *this);
    if (mSquare)
        mSquare->setDelegate(this);
    setCurrentValue(KUTuple::tupleWithXY(0.5f, 0.5f), false);
    if (content) {
        mContentView = content;
        kiAdoptContentView(this, content);
    }
}

KIColorSquareControlView::~KIColorSquareControlView()
{
    // The tuple is shared and may outlive this view, so the view must stop observing it. The
    // square is a child that QWidget's destructor deletes later, when this part of the object is
    // already gone, hence the cleared delegate.
    observeTuple(false);
    if (mSquare)
        mSquare->setDelegate(nullptr);
}

void KIColorSquareControlView::observeTuple(bool observe)
{
    if (!mCurrentValue)
        return;
    for (const QString& key : {kSquareTupleX, kSquareTupleY}) {
        if (observe)
            mCurrentValue->addObserver(this, key);
        else
            mCurrentValue->removeObserver(this, key);
    }
}

void KIColorSquareControlView::setCurrentValue(const std::shared_ptr<KUTuple>& tuple, bool updateUI)
{
    // Compares the objects, not their values: setting the current tuple again announces nothing
    // and does not refresh the square.
    if (tuple == mCurrentValue)
        return;
    // observeTuple works on mCurrentValue, so it has to run once before the assignment for the old
    // tuple and once after it for the new one.
    observeTuple(false);
    willChangeValueForKey(kSquareCurrentValueKey);
    mCurrentValue = tuple;
    didChangeValueForKey(kSquareCurrentValueKey);
    observeTuple(true);
    if (updateUI)
        this->updateUI();
}

void KIColorSquareControlView::setCurrentValue(const std::shared_ptr<KUTuple>& tuple)
{
    if (tuple) {
        if (tuple->X() < 0)
            tuple->setX(0);
        if (tuple->Y() < 0)
            tuple->setY(0);
    }
    setCurrentValue(tuple, true);
}

void KIColorSquareControlView::updateUI()
{
    if (!mSquare || !mCurrentValue)
        return;
    // Maps 0 to 1 onto -1 to 1: 0.75 becomes 0.5, and 0.5 is the centre.
    mSquare->setPositionX(mCurrentValue->X() * 2 - 1);
    mSquare->setPositionY(mCurrentValue->Y() * 2 - 1);
}

void KIColorSquareControlView::reset(QObject*)
{
    if (mDelegate) {
        const std::optional<bool> answer = mDelegate->shouldResetColorSqaure(this);
        // Only an explicit false stops the reset. A new tuple is then installed, so the previous
        // one keeps its values for whoever still holds it.
        if (answer && !*answer)
            return;
    }
    setCurrentValue(KUTuple::tupleWithXY(0.5f, 0.5f));
}

void KIColorSquareControlView::squareDidChangeValues(YRSquare* square)
{
    if (!square || !mCurrentValue)
        return;
    // Setting X notifies this view too. Without the flag, updateUI would move the square back to
    // the tuple's old Y before the new Y is read from it.
    mDontUpdateKVO = true;
    // The inverse of updateUI: position -0.5 becomes 0.25.
    mCurrentValue->setX((square->positionX() + 1) / 2);
    mCurrentValue->setY((square->positionY() + 1) / 2);
    mDontUpdateKVO = false;
}

void KIColorSquareControlView::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)
{
    if (object != mCurrentValue.get()) {
        KPResponder::observeValueForKeyPath(keyPath, object, change);
        return;
    }
    if (mDontUpdateKVO)
        return;
    if (keyPath == kSquareTupleX || keyPath == kSquareTupleY)
        updateUI();
}

QVariant KIColorSquareControlView::valueForKey(const QString& key) const
{
    if (key == kSquareCurrentValueKey)
        return kpObjectValue(mCurrentValue);
    return KPResponder::valueForKey(key);
}

bool KIColorSquareControlView::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // setCurrentValue announces this key itself, so automatic notices would report a change twice.
    if (key == kSquareCurrentValueKey)
        return false;
    return KPResponder::automaticallyNotifiesObserversForKey(key);
}
