/*
 * Shows one volume in a grid of icon, texts, pie and button, and keeps them in step by key-value
 * observation. The list's selection leads to setVolume(), which swaps the per-volume observations
 * and then fills in either the live or the dummy state. The observation blocks push new capacities
 * into the pie, and the texts are read back from the pie, so the pie has to be set first.
 * Following the selection starts with awakeFromNib(), but setVolume() also works without it.
 */
#include "app/browser/KXVolumeGeneralInfoViewController.h"

#include "app/browser/CapacityPieChartView.h"
#include "app/browser/KXMainActionServices.h"
#include "app/browser/KXVolumesController.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXVolumeController.h"
#include "utilities/text/KUStringFileSize.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace {

// The capacity shown without a volume: one full used slice.
constexpr qint64 kxDummyTotalBytes = 4993;

// A label's palette can only be read as a constant, so a copy is changed and set back.
void kxSetTextColor(QLabel* label, const QColor& color)
{
    if (!label)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// An invalid value gives a dash. Negative counts are raised to 0 before the cast, because -1 as an
// unsigned 64-bit number would read as some 18 exabytes.
QString kxBytesText(const QVariant& bytes)
{
    return bytes.isValid()
               ? KUStringFileSize::humanReadableFileSizeStringFromByteCount(quint64(std::max<qint64>(0, bytes.toLongLong())))
               : QStringLiteral("-");
}

} // namespace

KXVolumeGeneralInfoViewController::KXVolumeGeneralInfoViewController()
{
    setTitle(QStringLiteral("Volume"));
    auto* view = new QWidget;
    view->setObjectName(nibName());
    auto* layout = new QGridLayout(view);
    mIcon = new QLabel;
    mIcon->setFixedSize(64, 64);
    mIcon->setScaledContents(true);
    mPie = new CapacityPieChartView;
    mPie->setFixedSize(64, 64);
    mCapacity = new QLabel;
    mFree = new QLabel;
    mUnmount = new QPushButton(QStringLiteral("Unmount"));
    layout->addWidget(mIcon, 0, 0, 2, 1);
    layout->addWidget(mCapacity, 0, 1);
    layout->addWidget(mFree, 1, 1);
    layout->addWidget(mPie, 0, 2, 2, 1);
    layout->addWidget(mUnmount, 2, 0, 1, 3, Qt::AlignRight);
    layout->setRowStretch(3, 1);
    // The view is the connection's context, so the click handler is disconnected when the view is
    // destroyed.
    QObject::connect(mUnmount, &QPushButton::clicked, view, [this] { unmount(); });
    setView(view);
    // Comes last, as it writes to all the widgets made above.
    setUpDummyVolumeInformation();
}

KXVolumeGeneralInfoViewController::~KXVolumeGeneralInfoViewController()
{
    // The observation blocks capture this, so they end before the members they use are destroyed.
    mSelectionObservation.reset();
    mTotalObservation.reset();
    mFreeObservation.reset();
    mIconObservation.reset();
}

void KXVolumeGeneralInfoViewController::awakeFromNib()
{
    KPArrayController* list = KXMainActionServices::volumesController().arrayController();
    if (!list)
        return;
    mSelectionObservation =
        kpObserve(list, QStringLiteral("selection"), KPKeyValueObservingOptionInitial,
                  [this, list](const QString&, KPObject*, const KPKeyValueChange&) {
                      // With several volumes selected, the first one is shown.
                      const QVariantList selected = list->selectedObjects();
                      setVolume(selected.isEmpty() ? nullptr : kpObjectFromValue<KXVolume>(selected.first()));
                  });
}

void KXVolumeGeneralInfoViewController::setVolume(const KXVolumeRef& volume)
{
    setRepresentedObject(kpObjectValue(volume));
    mVolume = volume;
    // The old volume's observations must end here, or its later changes would still write to the
    // widgets.
    mTotalObservation.reset();
    mFreeObservation.reset();
    mIconObservation.reset();
    if (volume)
        setUpVolumeInformation();
    else
        setUpDummyVolumeInformation();
}

void KXVolumeGeneralInfoViewController::setUpVolumeInformation()
{
    const KXVolumeRef volume = mVolume;
    if (!volume)
        return;
    // An unknown offline state counts as online.
    const bool offline = volume->isOffline().value_or(false);
    if (offline) {
        // This puts the dummy numbers into the pie. The initial calls of the observations below
        // replace them with the volume's own, and the pie stays disabled.
        disablePieChartView();
        // The disabled control text: a mid grey whatever the style's palette says.
        const QColor disabled = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
        kxSetTextColor(mCapacity, disabled);
        kxSetTextColor(mFree, disabled);
    } else {
        mPie->setChartEnabled(true);
        kxSetTextColor(mCapacity, Qt::white);
        kxSetTextColor(mFree, Qt::white);
    }
    // The volume's values now and on every change.
    KXVolume* observed = volume.get();
    // Each block also runs once on registration. After this first one the free text may still show
    // the pie's previous number, which the next block corrects. The blocks capture a raw pointer
    // and so do not keep the volume alive; mVolume does.
    mTotalObservation = kpObserve(
        observed, QStringLiteral("totalCapacity"), KPKeyValueObservingOptionInitial,
        [this, observed](const QString&, KPObject*, const KPKeyValueChange&) {
            mPie->setTotalBytes(kpValueForKey(kpObjectValue(observed->shared_from_this()), QStringLiteral("totalCapacity")));
            updateTexts();
        });
    mFreeObservation = kpObserve(
        observed, QStringLiteral("freeCapacity"), KPKeyValueObservingOptionInitial,
        [this, observed](const QString&, KPObject*, const KPKeyValueChange&) {
            mPie->setFreeBytes(kpValueForKey(kpObjectValue(observed->shared_from_this()), QStringLiteral("freeCapacity")));
            updateTexts();
        });
    mIconObservation = kpObserve(observed, QStringLiteral("volumeIcon"), KPKeyValueObservingOptionInitial,
                                 [this, observed](const QString&, KPObject*, const KPKeyValueChange&) {
                                     // The key comes with the volume controller's interface half.
                                     QVariant icon;
                                     // If nothing fills in the variant, it converts to a null icon
                                     // and the label gets an empty pixmap.
                                     KPKeyExtensions::valueForKey(*observed, QStringLiteral("volumeIcon"), icon);
                                     mIcon->setPixmap(icon.value<QIcon>().pixmap(64, 64));
                                     mIcon->setEnabled(true);
                                 });
    // The colours follow the enabled state even when the numbers stayed the same.
    mPie->refresh();
    updateUnmountButton();
}

void KXVolumeGeneralInfoViewController::setUpDummyVolumeInformation()
{
    disablePieChartView();
    // The texts are cleared, not taken from the pie, which now holds the dummy 4993 bytes.
    mIcon->clear();
    mCapacity->clear();
    mFree->clear();
    updateUnmountButton();
}

void KXVolumeGeneralInfoViewController::disablePieChartView()
{
    mPie->setChartEnabled(false);
    mPie->setTotalBytes(kxDummyTotalBytes);
    mPie->setFreeBytes(qint64(0));
    mPie->refresh();
}

void KXVolumeGeneralInfoViewController::updateTexts()
{
    // Without a volume the pie holds dummy numbers, which must not appear as text.
    if (!mVolume)
        return;
    mCapacity->setText(QStringLiteral("Capacity: %1").arg(kxBytesText(mPie->totalBytes())));
    mFree->setText(QStringLiteral("Free: %1").arg(kxBytesText(mPie->freeBytes())));
}

void KXVolumeGeneralInfoViewController::updateUnmountButton()
{
    // The unmounting flag belongs to the controller, not to a volume: selecting another volume
    // keeps the button off until the pending answer arrives.
    mUnmount->setEnabled(!mUnmounting && mVolume && !mVolume->isOffline().value_or(false));
}

void KXVolumeGeneralInfoViewController::unmount()
{
    if (!mVolume || mUnmounting)
        return;
    // Set before the request, so that an answer given during the call itself still finds the flag
    // and clears it.
    mUnmounting = true;
    updateUnmountButton();
    // The callback takes a weak pointer, as a shared copy would keep mAlive from expiring. It is
    // tested before any member is touched.
    const std::weak_ptr<int> alive = mAlive;
    KXMainActionServices::volumeController().unmountVolume(mVolume, [this, alive](bool) {
        if (alive.expired())
            return;
        // Success and failure are treated alike: the button returns to what the volume's state
        // allows.
        mUnmounting = false;
        updateUnmountButton();
    });
}
