/*
 * Builds a row of swatches and a pop-up for choosing a label, and keeps both in step with the
 * selected clips. A user's choice goes through setLabelIndex, whose change notice makes the base
 * class write the label into the clips. Changes of the selection come back through showValueOfClip
 * or resetControl, which only move the controls. The pop-up's items are rebuilt when the label
 * names change.
 */
#include "app/shell/KXFastUserInfoLabelContentController.h"

#include "model/KXLabelController.h"
#include "model/KXVideoClip.h"
#include "model/ui/XMImageFactory.h"
#include "platform/ui/KPLayouts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QToolButton>

namespace {
const QString kxLabelKey = QStringLiteral("labelIndex");
constexpr int kxLabelCount = 8;

const KPLayoutRegistration kKXLabelLayout("FastUserInfoLabelView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXFastUserInfoLabelContentController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->resize(200, 48);
    auto* matrix = new QButtonGroup(view);
    matrix->setExclusive(true);
    const QList<QImage> images = XMImageFactory::labelImages();
    for (int tag = 0; tag < kxLabelCount; ++tag) {
        auto* cell = new QToolButton(view);
        cell->setCheckable(true);
        cell->setAutoRaise(true);
        // The swatches are 25 apart and 22 wide, so tag 7 runs from x = 175 to 197 and still fits
        // the 200 wide view.
        cell->setGeometry(tag * 25, 0, 22, 20);
        // With fewer images than labels, the remaining swatches have no icon but can still be
        // clicked.
        if (tag < images.size())
            cell->setIcon(QIcon(QPixmap::fromImage(images[tag])));
        cell->setFocusPolicy(Qt::NoFocus);
        matrix->addButton(cell, tag);
    }
    auto* popUp = new QComboBox(view);
    popUp->setGeometry(0, 24, 200, 24);
    controller->setLabelMatrix(matrix);
    controller->setLabelPopUpButton(popUp);
    controller->setFirstResponderView(popUp);
    // idClicked and the pop-up's activated signal report only the user's own action, not
    // setChecked or setCurrentIndex, so selectTag can move both controls without causing a write.
    QObject::connect(matrix, &QButtonGroup::idClicked, view,
                     [controller](int tag) { controller->setLabelIndex(quint32(tag)); });
    QObject::connect(popUp, &QComboBox::activated, view,
                     [controller, popUp](int index) { controller->setLabelIndex(popUp->itemData(index).toUInt()); });
    return view;
});
} // namespace

KXFastUserInfoLabelContentController::KXFastUserInfoLabelContentController()
    : KXFastUserInfoSelectedClipsContentController(QStringLiteral("FastUserInfoLabelView"))
{
}

KXFastUserInfoLabelContentController::~KXFastUserInfoLabelContentController()
{
    // Must happen here although the base destructor does it too: by then this class's
    // writeValueIntoSelectedClips is gone and the function is pure virtual.
    stopObserving();
    mLabelsObservation.reset();
}

void KXFastUserInfoLabelContentController::viewDidLoad()
{
    setHudTitle(QString());
    setHudTitle(QStringLiteral("Label"));
    // The items must exist before observeSelection refreshes the control, because selectTag looks
    // its entry up by item data.
    updateLabelValues();
    mLabelsObservation = KPNotificationObservation(KXLabelsDidChangeNotification, nullptr,
                                                   [this](const KPNotification& note) { labelsDidChange(note); });
    observeSelection(kxLabelKey, QStringLiteral("currentVideoVersion.videoClip.label"));
}

void KXFastUserInfoLabelContentController::labelsDidChange(const KPNotification&)
{
    updateLabelValues();
}

void KXFastUserInfoLabelContentController::updateLabelValues()
{
    if (!mPopUp)
        return;
    mPopUp->clear();
    const QStringList names = KXLabelController::sharedController().labelValues();
    for (int index = 0; index < names.size(); ++index)
        mPopUp->addItem(names[index], index);
    const KXVideoClipRef clip = currentClip();
    selectTag(clip ? clip->label().value_or(0) : 0);
}

void KXFastUserInfoLabelContentController::selectTag(qint64 tag)
{
    if (mPopUp) {
        // A tag without an item gives -1, and setCurrentIndex(-1) leaves the pop-up with no choice
        // shown.
        const int index = mPopUp->findData(int(tag));
        mPopUp->setCurrentIndex(index);
    }
    if (mMatrix)
        if (QAbstractButton* cell = mMatrix->button(int(tag)))
            cell->setChecked(true);
}

void KXFastUserInfoLabelContentController::showValueOfClip(const KXVideoClip& clip)
{
    selectTag(clip.label().value_or(0));
}

void KXFastUserInfoLabelContentController::setLabelIndex(quint32 label)
{
    // Assigning mLabelIndex outside changeValueForKey would tell no observer, and the clips would
    // keep their old label.
    changeValueForKey(kxLabelKey, [&] { mLabelIndex = label; });
}

void KXFastUserInfoLabelContentController::setLabelOfSelectedVersionsTo(quint64 label)
{
    writeSelectedClips([label](KXVideoClip& clip) { clip.setLabel(qint64(label)); });
}

QVariant KXFastUserInfoLabelContentController::valueForKey(const QString& key) const
{
    if (key == kxLabelKey)
        return mLabelIndex;
    return KXFastUserInfoSelectedClipsContentController::valueForKey(key);
}

void KXFastUserInfoLabelContentController::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kxLabelKey)
        setLabelIndex(value.toUInt());
    else
        KXFastUserInfoSelectedClipsContentController::setValueForKey(value, key);
}
