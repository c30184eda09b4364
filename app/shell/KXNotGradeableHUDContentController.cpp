/*
 * Builds a dark-background HUD card with two centred lines and fills them with one of two
 * explanations, chosen from the clip currently selected. The builder hands both labels to the
 * controller, and updateTitles() can write only after that. The selection is read afresh at each
 * call and nothing here watches it, so a caller must call again after the selection changes.
 */
#include "app/shell/KXNotGradeableHUDContentController.h"

#include "app/browser/KXMainActionServices.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"
#include "shared/shell/KXHUDWindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
const KPLayoutRegistration kKXNotGradeableLayout("NotGradeableHUDView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXNotGradeableHUDContentController*>(&owner);
    if (!controller)
        return nullptr;
    auto* card = new KXHUDWindowContentView;
    card->resize(580, 64);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(4);
    auto* label = new QLabel(card);
    label->setStyleSheet(QStringLiteral("color: #e6e6e6; background: transparent; font-weight: bold;"));
    auto* subTitle = new QLabel(card);
    subTitle->setStyleSheet(QStringLiteral("color: #b3b3b3; background: transparent;"));
    // The card owns both labels; the controller's guarded pointers turn null when it is deleted.
    for (QLabel* text : {label, subTitle}) {
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
    }
    controller->setLabel(label);
    controller->setSubTitle(subTitle);
    return card;
});
} // namespace

KXNotGradeableHUDContentController::KXNotGradeableHUDContentController()
    : KXMainAbstractViewController(QStringLiteral("NotGradeableHUDView"))
{
}

KXNotGradeableHUDContentController::~KXNotGradeableHUDContentController() = default;

void KXNotGradeableHUDContentController::updateTitles()
{
    // Covers a call before the layout is built or after the card is gone.
    if (!mLabel || !mSubTitle)
        return;
    const auto selection = KXMainActionServices::selectionController();
    const KXVideoClipRef clip = selection ? selection->currentVideoClip() : nullptr;
    // No clip and a clip without a colour space both give 0, which leads to the LogC text. An
    // ALEXA clip with 2 gets the camera roll text; with 3, or with 2 on another import plug-in, it
    // is the LogC text again.
    const qint64 colorSpace = clip ? clip->colorSpace().value_or(0) : 0;
    // An ALEXA clip in another colour space cannot be graded either: it is no LogC clip.
    if (clip && clip->importPluginIdentifier() == KXAlexaImportPluginIdentifier && (colorSpace == 1 || colorSpace == 2)) {
        mLabel->setText(QStringLiteral("Versions in a camera roll can't be graded"));
        mSubTitle->setText(QStringLiteral("Please select a different version"));
    } else {
        mLabel->setText(QStringLiteral("Color grading is at the moment only available for ALEXA LogC clips"));
        mSubTitle->setText(QStringLiteral("Make sure the color space was set correctly"));
    }
}
