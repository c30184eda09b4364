#pragma once

#include "platform/core/KPKeyValueObserving.h"

#include <QImage>
#include <QPointer>
#include <memory>

class KXEmptyViewPlaceholderView;
class QScrollArea;
class QWidget;

// Lays a placeholder over a list while a watched value counts as empty: an array without
// elements, a library folder without versions that is not a smart folder, or no value at all.
// The value is an object controller's "content" or any key path of any object, evaluated at
// once and on every change. The placeholder covers the parent of the scroll area round the
// view (or the view's parent), above the view.
class KXEmptyViewPlaceholderController : public KPObject
{
    KP_OBJECT(KXEmptyViewPlaceholderController)
public:
    // Nothing observed; the caller shows and hides.
    KXEmptyViewPlaceholderController(QWidget* view, const QImage& image, const QString& subText, const QString& actionOnClick);
    // Watches the controller's "content".
    KXEmptyViewPlaceholderController(QWidget* view, std::shared_ptr<KPObject> objectController, const QImage& image,
                                     const QString& subText, const QString& actionOnClick);
    // Watches the object's key path.
    KXEmptyViewPlaceholderController(QWidget* view, std::shared_ptr<KPObject> objectToObserve, const QString& keyPath,
                                     const QImage& image, const QString& subText, const QString& actionOnClick);
    ~KXEmptyViewPlaceholderController() override;

    QWidget* view() const { return mView; }
    KXEmptyViewPlaceholderView* placeholderView() const;
    bool isShowingPlaceholder() const { return mShowing; }

    // Raises KPInvalidArgumentException when the view has no parent to lay the placeholder on.
    void showPlaceholder();
    void hidePlaceholder();
    void updatePlaceHolderForValue(const QVariant& value);
    static QScrollArea* superScrollViewOfView(QWidget* view);
    static bool isEmptyValue(const QVariant& value);

private:
    QPointer<QWidget> mView;
    QPointer<KXEmptyViewPlaceholderView> mPlaceholder;
    std::shared_ptr<KPObject> mObjectController;
    std::shared_ptr<KPObject> mObjectToObserve;
    QString mKeyPath;
    bool mShowing = false;
    KPKeyValueObservation mObservation;
};
