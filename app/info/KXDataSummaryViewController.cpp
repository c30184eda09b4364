/*
 * Builds the data summary pane and keeps its labels and flag image in step with a
 * KXDataSummaryController. The layout creates the text fields and binds them through bindField(),
 * which shows the stored string or, when that is empty, the field's placeholder. awakeFromNib()
 * adds further observers for what the text alone does not cover: field widths, the colour that
 * marks the restriction, and the flag image. Widths are measured from what a label holds at that
 * moment, so the frame count has to be measured after its binding has written the text.
 */
#include "app/info/KXDataSummaryViewController.h"

#include "app/info/KXClipSummaryViewController.h"
#include "app/info/KXDataSummaryController.h"
#include "app/info/KXInfoDisplayBackgroundView.h"
#include "app/info/KXInfoDisplayTextField.h"
#include "app/info/KXInvertedTextboxView.h"
#include "app/info/KXStrokedTextboxView.h"
#include "app/shell/KXShellImages.h"
#include "platform/core/KPPerform.h"
#include "platform/ui/KPLayouts.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>

namespace {
// The placeholder travels with the label as a dynamic property, so the binding and fittingWidth()
// read the same text.
const QString kPlaceholderProperty = QStringLiteral("placeholderString");

KXInfoDisplayTextField* kxSummaryField(QWidget* parent, qreal pointSize, const QString& name)
{
    auto* field = new KXInfoDisplayTextField(parent);
    field->setObjectName(name);
    QFont font = field->font();
    font.setPointSizeF(pointSize);
    field->setFont(font);
    field->awakeFromNib();
    kxSetSummaryTextColor(field, Qt::white);
    return field;
}

const KPLayoutRegistration kKXDataSummaryLayout("KXDataSummaryView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXDataSummaryViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new KXInfoDisplayBackgroundView;
    view->setObjectName(QStringLiteral("KXDataSummaryView"));
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    // The grid has three columns. The clip name spans the first two and leaves the third to the
    // flag, while the date and the backups span the last two.
    auto* clip = kxSummaryField(view, 14, QStringLiteral("clipTextField"));
    controller->bindField(QStringLiteral("clipString"), clip, QStringLiteral("No Selection"));
    grid->addWidget(clip, 0, 0, 1, 2);
    auto* flagRow = new QHBoxLayout;
    flagRow->setSpacing(2);
    auto* flagImage = new QLabel(view);
    flagImage->setObjectName(QStringLiteral("flagImageView"));
    flagImage->setFixedSize(16, 16);
    flagRow->addWidget(flagImage);
    auto* flagCount = new KXStrokedTextboxView(view);
    flagCount->setObjectName(QStringLiteral("flagTextField"));
    flagCount->setFixedWidth(34);
    flagCount->awakeFromNib();
    controller->bindField(QStringLiteral("flagString"), flagCount, QString());
    flagRow->addWidget(flagCount);
    grid->addLayout(flagRow, 0, 2, Qt::AlignRight);

    auto* reel = kxSummaryField(view, 10, QStringLiteral("reelTextField"));
    controller->bindField(QStringLiteral("reelString"), reel, QStringLiteral("No Volume"));
    grid->addWidget(reel, 1, 0);
    auto* date = kxSummaryField(view, 10, QStringLiteral("dateTextField"));
    controller->bindField(QStringLiteral("dateString"), date, QStringLiteral("No Date"));
    grid->addWidget(date, 1, 1, 1, 2, Qt::AlignRight);

    auto* duration = kxSummaryField(view, 16, QStringLiteral("durationTextField"));
    controller->bindField(QStringLiteral("durationString"), duration, QStringLiteral("--"));
    grid->addWidget(duration, 2, 0);
    auto* frames = kxSummaryField(view, 10, QStringLiteral("frameCountTextField"));
    controller->bindField(QStringLiteral("frameCountString"), frames, QStringLiteral("0 f"));
    grid->addWidget(frames, 2, 1, Qt::AlignRight);
    auto* fps = new KXInvertedTextboxView(view);
    fps->setObjectName(QStringLiteral("fpsTextField"));
    fps->setFixedSize(34, 17);
    controller->bindField(QStringLiteral("fpsString"), fps, QString());
    grid->addWidget(fps, 2, 2, Qt::AlignRight);

    auto* size = kxSummaryField(view, 10, QStringLiteral("fileSizeTextField"));
    controller->bindField(QStringLiteral("fileSizeString"), size, QStringLiteral("0.0 KB"));
    grid->addWidget(size, 3, 0);
    auto* backups = kxSummaryField(view, 10, QStringLiteral("backupTextField"));
    controller->bindField(QStringLiteral("backupString"), backups, QString());
    grid->addWidget(backups, 3, 1, 1, 2, Qt::AlignRight);
    // The first column takes the spare width and the empty row 4 the spare height, which keeps the
    // filled rows 0 to 3 at the top.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(4, 1);

    // The observers added by awakeFromNib() resize, recolour or repaint these four, so one missing
    // here would be left as built.
    KXDataSummaryViewController::Outlets& outlets = controller->outlets();
    outlets.dateTextField = date;
    outlets.durationTextField = duration;
    outlets.frameCountTextField = frames;
    outlets.flagImageView = flagImage;
    return view;
});
} // namespace

KXDataSummaryViewController::KXDataSummaryViewController(std::shared_ptr<KXSelectionController> selection)
    : mController(std::make_shared<KXDataSummaryController>(std::move(selection)))
{
    // This has to follow the creation of mController, since bindField() observes it while the
    // layout runs.
    view();
}

KXDataSummaryViewController::~KXDataSummaryViewController()
{
    mObservations.clear();
    // A delayed call still pending holds this as a raw pointer and would run on a destroyed
    // object.
    KPPerform::cancelPreviousPerformRequests(this);
}

void KXDataSummaryViewController::bindField(const QString& key, QLabel* field, const QString& placeholder)
{
    // The placeholder is set before the observation, whose initial call may already need it. The
    // field must not be null here; the callback's check covers only a label deleted later.
    field->setProperty(kPlaceholderProperty.toUtf8().constData(), placeholder);
    mFields.emplace_back(key, field);
    // The layout's binding: the field shows the string, its placeholder while it is absent.
    mObservations.push_back(kpObserve(
        mController.get(), key, KPKeyValueObservingOptionInitial, [this, key, field = QPointer<QLabel>(field)](auto&&...) {
            if (!field)
                return;
            const QString text = mController->valueForKey(key).toString();
            field->setText(text.isEmpty() ? field->property(kPlaceholderProperty.toUtf8().constData()).toString() : text);
        }));
}

// Returns the first field bound to the key, or null if the key was never bound.
QLabel* KXDataSummaryViewController::fieldForKey(const QString& key) const
{
    for (const auto& [fieldKey, field] : mFields)
        if (fieldKey == key)
            return field;
    return nullptr;
}

void KXDataSummaryViewController::awakeFromNib()
{
    if (mAwake)
        return;
    mAwake = true;
    // The initial option runs each observer once at registration, so colours, widths and image
    // match the state before anything changes.
    for (const char* key : {"showFlag", "frameCountString", "restrictToInOutPoints"}) {
        const QString name = QString::fromLatin1(key);
        mObservations.push_back(kpObserve(mController.get(), name, KPKeyValueObservingOptionInitial,
                                          [this, name](auto&&...) { observedChange(name); }));
    }
}

void KXDataSummaryViewController::observedChange(const QString& key)
{
    if (key == QStringLiteral("restrictToInOutPoints")) {
        kxSetSummaryTextColor(mOutlets.durationTextField, textColor());
        kxSetSummaryTextColor(mOutlets.frameCountTextField, textColor());
    }
    if (key == QStringLiteral("frameCountString")) {
        // The label may still hold the previous text here, as its binding is a separate observer
        // of the same key.
        updateFrameCountString();
        // Again once the field's binding has shown the new text.
        KPPerform::performAfterDelay(this, QStringLiteral("updateFrameCountString"), QVariant(), 0,
                                     [this] { updateFrameCountString(); });
        return;
    }
    // A showFlag change alters no text, so it refreshes the image alone.
    if (key != QStringLiteral("showFlag"))
        updateDateString();
    updateFlagImage();
}

QColor KXDataSummaryViewController::textColor() const
{
    return kxSummaryTextColor(mController->restrictToInOutPoints());
}

// The chosen name is kept in mFlagImageName even when there is no image view to show it.
void KXDataSummaryViewController::updateFlagImage()
{
    mFlagImageName = mController->showFlag() ? QStringLiteral("flagdisplay") : QStringLiteral("flagdisplayoff");
    if (mOutlets.flagImageView)
        mOutlets.flagImageView->setPixmap(kxShellImageNamed(mFlagImageName));
}

// An empty label is measured by its placeholder. Two pixels are added to the text's advance, so a
// text 40 wide gives 42. The field must not be null, which both callers check first.
int KXDataSummaryViewController::fittingWidth(const QLabel* field)
{
    QString text = field->text();
    if (text.isEmpty())
        text = field->property(kPlaceholderProperty.toUtf8().constData()).toString();
    return QFontMetrics(field->font()).horizontalAdvance(text) + 2;
}

void KXDataSummaryViewController::updateDateString()
{
    if (mOutlets.dateTextField)
        mOutlets.dateTextField->setFixedWidth(fittingWidth(mOutlets.dateTextField));
}

void KXDataSummaryViewController::updateFrameCountString()
{
    // The counter rises before the field is checked, so it counts calls, not width changes; one
    // new frame count can add two, the direct call and the delayed one.
    ++mFrameCountMeasures;
    if (!mOutlets.frameCountTextField)
        return;
    mOutlets.frameCountTextField->setFixedWidth(fittingWidth(mOutlets.frameCountTextField));
    kxSetSummaryTextColor(mOutlets.frameCountTextField, textColor());
}
