/*
 * Builds the options page of the ALE export in code and ties its controls to stored settings.
 * Constructing the step registers the defaults and makes the four enumerations; create then loads
 * the layout by name, and the registered builder receives that same step as its owner. The builder
 * reads the enumerations at once, so they must exist before the load. The pop-ups write straight
 * into the enumerations, while the group check boxes work on user defaults by key, so the step
 * keeps no copy of them.
 */
#include "app/exchange/KXALEExportOptionsWizardStep.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPUserDefaultsController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QWidget>

KP_REGISTER_CLASS(KXALEExportOptionsWizardStep, KXWizardStepController);

namespace {

// A pop-up over an enumeration: its element names, its selection both ways.
QComboBox* kxEnumPopUp(const std::shared_ptr<KUEnum>& enumeration, const char* name, QWidget* parent)
{
    auto* popUp = new QComboBox(parent);
    popUp->setObjectName(QString::fromLatin1(name));
    for (const QVariant& element : enumeration->elementNames())
        popUp->addItem(element.toString());
    // Row numbers equal enumeration indexes because the names were added in order. The selection
    // is set before the handler is connected, so filling the pop-up does not write back to the
    // enumeration.
    popUp->setCurrentIndex(int(enumeration->selectedIndex()));
    QObject::connect(popUp, &QComboBox::currentIndexChanged, popUp, [enumeration](int index) {
        // Qt reports -1 when nothing is current; cast to an unsigned index that would become a
        // huge number.
        if (index >= 0)
            enumeration->setSelectedIndex(quint64(index));
    });
    return popUp;
}

QWidget* kxBuildALEExportOptionsView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXALEExportOptionsWizardStep*>(&owner);
    if (!step)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXALEExportOptions"));
    auto* form = new QFormLayout(view);
    form->addRow(QStringLiteral("Video Format:"), kxEnumPopUp(step->videoFormat(), "videoFormatPopUp", view));
    form->addRow(QStringLiteral("Scene, Shot and Take:"),
                 kxEnumPopUp(step->sceneShotTakeFormat(), "sceneShotTakeFormatPopUp", view));
    form->addRow(QStringLiteral("Matching:"), kxEnumPopUp(step->matchingMode(), "matchingModePopUp", view));
    form->addRow(QStringLiteral("Clip Name:"), kxEnumPopUp(step->clipNameFormat(), "clipNameFormatPopUp", view));
    const char* titles[5] = {"Master Info (Camera, Reel, Date, Scene, Take)", "Exposure Info (ASA, White Point, Lens …)",
                             "Format Info (Resolution, FPS, Codec …)", "User Info (Description, Label, Rating …)",
                             "File Info (Path, Drive, Size …)"};
    // titles[i] belongs to groupKeys[i], so both arrays must keep the same order and length. Only
    // the first row carries the "Include:" label, which makes the five boxes read as one group.
    for (int i = 0; i < 5; ++i)
        form->addRow(i == 0 ? QStringLiteral("Include:") : QString(),
                     kpUserDefaultsCheckBox(QString::fromUtf8(titles[i]), KXALEExportOptionsWizardStep::groupKeys[i], view));
    return view;
}

// Registers the builder during static initialisation; the name must equal the one create passes to
// the load.
const KPLayoutRegistration kKXALEExportOptionsLayout("KXALEExportOptions", kxBuildALEExportOptionsView);

} // namespace

KXALEExportOptionsWizardStep::KXALEExportOptionsWizardStep()
{
    QVariantMap defaults;
    for (const QString& key : groupKeys)
        defaults.insert(key, true);
    KPUserDefaults::standardUserDefaults().registerDefaults(defaults);
    mVideoFormat = KUEnum::create<KXALEVideoFormatEnum>(QStringLiteral("ALEVideoFormat"));
    mSceneShotTakeFormat = KUEnum::create<KXALESceneShotTakeFormatEnum>(QStringLiteral("ALESceneShotTakeFormat"));
    mMatchingMode = KUEnum::create<KXALEMatchingModeEnum>(QStringLiteral("ALEMatchingMode"));
    mClipNameFormat = KUEnum::create<KXALEClipNameFormatEnum>(QStringLiteral("ALEClipNameFormat"));
}

std::shared_ptr<KXALEExportOptionsWizardStep> KXALEExportOptionsWizardStep::create()
{
    auto step = std::make_shared<KXALEExportOptionsWizardStep>();
    QWidget* view = KPLayouts::load(QStringLiteral("KXALEExportOptions"), *step);
    if (!view)
        return nullptr;
    step->setView(view);
    return step;
}
