#pragma once

#include "app/activity/KXStatusJobDetailViewItem.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QColor>
#include <QPointer>

class KXTintedImageView;
class QLabel;

// Shows one job detail item: its three lines, which follow in-place changes of the item, and its
// icon drawn in the image colour (untinted while no image colour is set). Main thread only.
class KXStatusJobDetailViewController : public KUViewController
{
    KP_OBJECT(KXStatusJobDetailViewController)
public:
    // Text colour black, no image colour.
    KXStatusJobDetailViewController();
    ~KXStatusJobDetailViewController() override;

    QString nibName() const override { return mNibName; }

    KXStatusJobDetailViewItemRef representedItem() const { return mItem; }
    void setRepresentedItem(const KXStatusJobDetailViewItemRef& item);
    QColor textColor() const { return mTextColor; }
    void setTextColor(const QColor& color);
    QColor imageColor() const { return mImageColor; }
    void setImageColor(const QColor& color);

    QLabel* firstLineTextField() const;
    QLabel* secondLineTextField() const;
    QLabel* thirdLineTextField() const;
    KXTintedImageView* imageView() const;
    // Outlets of the layouts; the image view may be null.
    void setOutlets(QLabel* first, QLabel* second, QLabel* third, KXTintedImageView* image);

protected:
    // The given layout, text and image colours black.
    explicit KXStatusJobDetailViewController(const QString& nibName);

private:
    void showLines();
    void applyTextColor();

    QString mNibName;
    KXStatusJobDetailViewItemRef mItem;
    QColor mTextColor;
    QColor mImageColor;
    QPointer<QLabel> mLines[3];
    QPointer<KXTintedImageView> mImageView;
    KPKeyValueObservation mLineObservations[3];
};

// The detail view shown while no job is listed, with a layout of its own.
class KXStatusJobPlaceholderViewController : public KXStatusJobDetailViewController
{
    KP_OBJECT(KXStatusJobPlaceholderViewController)
public:
    KXStatusJobPlaceholderViewController();
};
