/*
 * Lets the user rate the selected clips through one level indicator. A choice there goes to
 * setRatingIndex, whose change notice makes the base class write the value into the clips. A
 * change of the selection comes back through showValueOfClip or resetControl, which move the
 * indicator and leave ratingIndex alone.
 */
#include "app/shell/KXFastUserInfoRatingContentController.h"

#include "model/KXVideoClip.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPLevelIndicator.h"
#include "ui/kit/KIIndicatorCells.h"

#include <cmath>

namespace {
const QString kxRatingKey = QStringLiteral("ratingIndex");

const KPLayoutRegistration kKXRatingLayout("FastUserInfoRatingView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXFastUserInfoRatingContentController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->resize(100, 20);
    auto cell = KIHighlightedLevelIndicatorCell::editableRatingCell();
    auto* indicator = new KPLevelIndicator(std::move(cell), view);
    indicator->setGeometry(10, 2, 80, 16);
    indicator->setFocusPolicy(Qt::StrongFocus);
    // The user's choice reaches ratingIndex; values set from the selection tell no handler.
    indicator->setChangeHandler(
        [controller, indicator] { controller->setRatingIndex(quint32(std::lround(indicator->doubleValue()))); });
    controller->setRating(indicator);
    controller->setFirstResponderView(indicator);
    return view;
});
} // namespace

KXFastUserInfoRatingContentController::KXFastUserInfoRatingContentController()
    : KXFastUserInfoSelectedClipsContentController(QStringLiteral("FastUserInfoRatingView"))
{
}

KXFastUserInfoRatingContentController::~KXFastUserInfoRatingContentController()
{
    // Observation ends while writeValueIntoSelectedClips can still be called; in the base
    // destructor it is pure virtual.
    stopObserving();
    // The handler holds a plain pointer to this controller, so it is cleared in case the indicator
    // outlives it.
    if (mRating)
        mRating->setChangeHandler(nullptr);
}

void KXFastUserInfoRatingContentController::viewDidLoad()
{
    setHudTitle(QString());
    setHudTitle(QStringLiteral("Rating"));
    // Comes after the layout has set the indicator, since this call also refreshes it once.
    observeSelection(kxRatingKey, QStringLiteral("currentVideoVersion.videoClip.rating"));
}

void KXFastUserInfoRatingContentController::setRatingIndex(quint32 rating)
{
    changeValueForKey(kxRatingKey, [&] { mRatingIndex = rating; });
}

void KXFastUserInfoRatingContentController::setRatingOfSelectedVersionsTo(quint64 rating)
{
    writeSelectedClips([rating](KXVideoClip& clip) { clip.setRating(qint64(rating)); });
}

void KXFastUserInfoRatingContentController::resetControl()
{
    if (mRating)
        mRating->setDoubleValue(0);
}

void KXFastUserInfoRatingContentController::showValueOfClip(const KXVideoClip& clip)
{
    // A clip without a rating looks the same as one rated 0.
    if (mRating)
        mRating->setDoubleValue(double(clip.rating().value_or(0)));
}

QVariant KXFastUserInfoRatingContentController::valueForKey(const QString& key) const
{
    if (key == kxRatingKey)
        return mRatingIndex;
    return KXFastUserInfoSelectedClipsContentController::valueForKey(key);
}

void KXFastUserInfoRatingContentController::setValueForKey(const QVariant& value, const QString& key)
{
    // A write by key takes the same way as a click and so reaches the clips too; a value that is
    // no number arrives as 0.
    if (key == kxRatingKey)
        setRatingIndex(value.toUInt());
    else
        KXFastUserInfoSelectedClipsContentController::setValueForKey(value, key);
}
