/*
 * Shows the three lines and the icon of one item in labels built by one of two layouts. Each
 * constructor loads its layout through view(), which calls back setOutlets(), and then sets the
 * colours. setRepresentedItem() swaps the item and its observations, and showLines() copies the
 * texts to the labels, both on a swap and whenever an observed line changes. The outlets are
 * guarded pointers, checked before use, so a missing image view or a destroyed label is passed
 * over.
 */
#include "app/activity/KXStatusJobDetailViewController.h"

#include "app/browser/KXTintedImageView.h"
#include "platform/ui/KPLayouts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget* kxBuildStatusJobDetailView(KPResponder& owner, bool withImage)
{
    auto* controller = dynamic_cast<KXStatusJobDetailViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* root = new QWidget;
    root->setObjectName(withImage ? QStringLiteral("statusJobDetailView") : QStringLiteral("statusJobPlaceholderView"));
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(6);
    // Stays null in the placeholder layout, and setOutlets() accepts that.
    KXTintedImageView* image = nullptr;
    if (withImage) {
        image = new KXTintedImageView;
        image->setObjectName(QStringLiteral("imageView"));
        image->setFixedSize(32, 32);
        image->setScaledContents(true);
        row->addWidget(image);
    }
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    QLabel* fields[3];
    const char* names[3] = {"firstLineTextField", "secondLineTextField", "thirdLineTextField"};
    for (int i = 0; i < 3; ++i) {
        fields[i] = new QLabel;
        fields[i]->setObjectName(QString::fromLatin1(names[i]));
        QFont font = fields[i]->font();
        font.setPointSizeF(i == 0 ? 11 : 10);
        font.setBold(i == 0);
        fields[i]->setFont(font);
        // Without an image beside them the lines are centred; otherwise they keep the label's
        // default alignment.
        if (!withImage)
            fields[i]->setAlignment(Qt::AlignCenter);
        lines->addWidget(fields[i]);
    }
    row->addLayout(lines, 1);
    controller->setOutlets(fields[0], fields[1], fields[2], image);
    return root;
}

// One builder serves both layouts; the registered name decides whether there is an image.
const KPLayoutRegistration kKXStatusJobDetailViewLayout("KXStatusJobDetailView", [](KPResponder& owner) {
    return kxBuildStatusJobDetailView(owner, true);
});
const KPLayoutRegistration kKXStatusJobPlaceholderViewLayout("KXStatusJobPlaceholderView", [](KPResponder& owner) {
    return kxBuildStatusJobDetailView(owner, false);
});

} // namespace

KXStatusJobDetailViewController::KXStatusJobDetailViewController() : mNibName(QStringLiteral("KXStatusJobDetailView"))
{
    // The text colour follows view() because setOutlets() has run by then and the labels exist. No
    // image colour is set, so the icon stays untinted.
    view();
    setTextColor(Qt::black);
}

// The layout name comes in as an argument because view() runs in this base constructor, where an
// override of nibName() in a subclass would not yet be in effect.
KXStatusJobDetailViewController::KXStatusJobDetailViewController(const QString& nibName) : mNibName(nibName)
{
    view();
    setTextColor(Qt::black);
    setImageColor(Qt::black);
}

KXStatusJobDetailViewController::~KXStatusJobDetailViewController()
{
    for (KPKeyValueObservation& observation : mLineObservations)
        observation.reset();
}

QLabel* KXStatusJobDetailViewController::firstLineTextField() const
{
    return mLines[0];
}
QLabel* KXStatusJobDetailViewController::secondLineTextField() const
{
    return mLines[1];
}
QLabel* KXStatusJobDetailViewController::thirdLineTextField() const
{
    return mLines[2];
}
KXTintedImageView* KXStatusJobDetailViewController::imageView() const
{
    return mImageView;
}

// New labels take over the current text colour and the lines of the current item, if there is one.
void KXStatusJobDetailViewController::setOutlets(QLabel* first, QLabel* second, QLabel* third, KXTintedImageView* image)
{
    mLines[0] = first;
    mLines[1] = second;
    mLines[2] = third;
    mImageView = image;
    applyTextColor();
    showLines();
}

void KXStatusJobDetailViewController::setRepresentedItem(const KXStatusJobDetailViewItemRef& item)
{
    // Compares pointers, not identifiers: another object for the same job is still taken over, as
    // its lines and icon may differ.
    if (item == mItem)
        return;
    // Released before mItem changes, since that assignment may destroy the old item they observe.
    for (KPKeyValueObservation& observation : mLineObservations)
        observation.reset();
    mItem = item;
    // The lines follow the item's own changes, as a binding would.
    if (mItem) {
        const QString keys[3] = {QStringLiteral("firstLine"), QStringLiteral("secondLine"), QStringLiteral("thirdLine")};
        for (int i = 0; i < 3; ++i)
            mLineObservations[i] = kpObserve(mItem.get(), keys[i], 0, [this](auto&&...) { showLines(); });
    }
    // The icon is read once here; only the three lines are observed. A null item clears the image.
    if (mImageView)
        mImageView->setSourceImage(mItem ? mItem->icon() : QImage());
    showLines();
}

void KXStatusJobDetailViewController::showLines()
{
    // Without an item all three texts are empty, which clears the labels.
    const QString lines[3] = {mItem ? mItem->firstLine() : QString(), mItem ? mItem->secondLine() : QString(),
                              mItem ? mItem->thirdLine() : QString()};
    for (int i = 0; i < 3; ++i)
        if (mLines[i])
            mLines[i]->setText(lines[i]);
}

void KXStatusJobDetailViewController::setTextColor(const QColor& color)
{
    mTextColor = color;
    applyTextColor();
}

void KXStatusJobDetailViewController::applyTextColor()
{
    for (const QPointer<QLabel>& field : mLines) {
        if (!field)
            continue;
        // Works on a copy of the label's palette, so its other colours are kept.
        QPalette palette = field->palette();
        palette.setColor(QPalette::WindowText, mTextColor);
        field->setPalette(palette);
    }
}

void KXStatusJobDetailViewController::setImageColor(const QColor& color)
{
    mImageColor = color;
    if (mImageView)
        mImageView->setTintColor(color);
}

KXStatusJobPlaceholderViewController::KXStatusJobPlaceholderViewController()
    : KXStatusJobDetailViewController(QStringLiteral("KXStatusJobPlaceholderView"))
{
}
