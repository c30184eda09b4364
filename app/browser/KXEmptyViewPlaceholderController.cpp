/*
 * Turns the emptiness of a watched value into a widget laid on, or taken off, the container round
 * a view. Both observing constructors first run the plain one, so the placeholder exists when a
 * change reaches updatePlaceHolderForValue(), which asks isEmptyValue() and then shows or hides.
 * mShowing makes a repeated show do nothing. Ownership moves with the parent: the container has
 * the placeholder while it is laid on, the controller has it otherwise.
 */
#include "app/browser/KXEmptyViewPlaceholderController.h"

#include "app/browser/KXEmptyViewPlaceholderView.h"
#include "model/KXFolder.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QScrollArea>

namespace {
constexpr qint64 kPlaceholderSmartFolderType = 20014;
}

KXEmptyViewPlaceholderController::KXEmptyViewPlaceholderController(QWidget* view, const QImage& image,
                                                                   const QString& subText, const QString& actionOnClick)
    : mView(view)
{
    // Owned by the controller until it is laid on a container.
    mPlaceholder = new KXEmptyViewPlaceholderView;
    mPlaceholder->setImage(image);
    mPlaceholder->setSubText(subText);
    mPlaceholder->setSelector(actionOnClick);
}

KXEmptyViewPlaceholderController::KXEmptyViewPlaceholderController(QWidget* view, std::shared_ptr<KPObject> objectController,
                                                                   const QImage& image, const QString& subText,
                                                                   const QString& actionOnClick)
    : KXEmptyViewPlaceholderController(view, image, subText, actionOnClick)
{
    mObjectController = std::move(objectController);
    // The object is stored before observing starts, because the initial call already runs the
    // handler, which reads the member. The handler captures this, so the observation must not
    // outlive the controller.
    mObservation =
        kpObserve(mObjectController.get(), QStringLiteral("content"), KPKeyValueObservingOptionInitial, [this](auto&&...) {
            updatePlaceHolderForValue(mObjectController->valueForKey(QStringLiteral("content")));
        });
}

KXEmptyViewPlaceholderController::KXEmptyViewPlaceholderController(QWidget* view, std::shared_ptr<KPObject> objectToObserve,
                                                                   const QString& keyPath, const QImage& image,
                                                                   const QString& subText, const QString& actionOnClick)
    : KXEmptyViewPlaceholderController(view, image, subText, actionOnClick)
{
    mObjectToObserve = std::move(objectToObserve);
    mKeyPath = keyPath;
    mObservation = kpObserve(mObjectToObserve.get(), mKeyPath, KPKeyValueObservingOptionInitial,
                             [this](auto&&...) { updatePlaceHolderForValue(mObjectToObserve->valueForKeyPath(mKeyPath)); });
}

KXEmptyViewPlaceholderController::~KXEmptyViewPlaceholderController()
{
    hidePlaceholder();
    mObservation = {};
    // The placeholder has been taken off its container by now. If a container destroyed it
    // earlier, the QPointer is null and the delete does nothing.
    delete mPlaceholder.data();
}

KXEmptyViewPlaceholderView* KXEmptyViewPlaceholderController::placeholderView() const
{
    return mPlaceholder;
}

QScrollArea* KXEmptyViewPlaceholderController::superScrollViewOfView(QWidget* view)
{
    // The search starts at the parent, so a view that is itself a scroll area is not returned.
    // Item views derive from QAbstractScrollArea, not QScrollArea, and do not match the cast.
    for (QWidget* ancestor = view ? view->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* scrollArea = qobject_cast<QScrollArea*>(ancestor))
            return scrollArea;
    }
    return nullptr;
}

bool KXEmptyViewPlaceholderController::isEmptyValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList().isEmpty();
    // A folder without a type counts as type 0, so its versions alone decide.
    if (auto folder = kpObjectFromValue<KXFolder>(value))
        return folder->versions().isEmpty() && folder->folderType().value_or(0) != kPlaceholderSmartFolderType;
    // A variant can be valid and still hold a null object reference, which the last test need not
    // notice.
    if (value.metaType() == QMetaType::fromType<KPObjectRef>())
        return !value.value<KPObjectRef>();
    // A number 0 is valid and not null, so it does not count as empty.
    return !value.isValid() || value.isNull();
}

void KXEmptyViewPlaceholderController::updatePlaceHolderForValue(const QVariant& value)
{
    if (isEmptyValue(value))
        showPlaceholder();
    else
        hidePlaceholder();
}

void KXEmptyViewPlaceholderController::showPlaceholder()
{
    if (mShowing)
        return;
    mShowing = true;
    QScrollArea* scrollArea = superScrollViewOfView(mView);
    QWidget* container = scrollArea ? scrollArea->parentWidget() : (mView ? mView->parentWidget() : nullptr);
    if (!container)
        throw KPException(KPInvalidArgumentException,
                          QStringLiteral("empty view placeholder can only be used if the given view is inside a "
                                         "scroll view"));
    if (!mPlaceholder)
        return;
    // Over the whole container, in its own coordinates.
    mPlaceholder->setParent(container);
    mPlaceholder->setGeometry(QRect(QPoint(0, 0), container->size()));
    // The scroll area is a sibling inside the same container, so the placeholder has to be lifted
    // above it.
    mPlaceholder->raise();
    // setParent() leaves a widget hidden, so it must be shown again here.
    mPlaceholder->show();
}

void KXEmptyViewPlaceholderController::hidePlaceholder()
{
    if (mPlaceholder && mPlaceholder->parentWidget()) {
        mPlaceholder->hide();
        // Taking the parent away keeps the container from deleting the placeholder as its child.
        mPlaceholder->setParent(nullptr);
    }
    mShowing = false;
}
