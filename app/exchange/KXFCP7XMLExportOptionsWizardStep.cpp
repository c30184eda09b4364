/*
 * Shows the Final Cut Pro 7 XML options as a form whose controls write straight to the user
 * defaults, and reads the choices back from there for the export. The defaults are the one shared
 * state; the step object holds no copy of the settings. A static registration ties the form
 * builder to the layout name that create() loads, and the constructor registers the default values
 * before that load, because the builder reads them for the controls' first state. The finish
 * button title follows the stored import mode.
 */
#include "app/exchange/KXFCP7XMLExportOptionsWizardStep.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QWidget>

KP_REGISTER_CLASS(KXFCP7XMLExportOptionsWizardStep, KXWizardStepController);

namespace {

// One row feeds the check box, the registered default and the output entry, so a new switch needs
// a row here and no other change in the step.
struct KXFCPOption
{
    const char* defaultsKey;
    const char* outputKey; // none: not handed to the writer
    const char* title;
};

// The switches, in the order of the form.
const KXFCPOption kxFCPSwitches[] = {
    {"fcpXMLExportCuePoints", "exportCuePoints", "Export cue points as markers"},
    {"fcpXMLExportGeneralInfo", nullptr, "Export general clip information"},
    {"fcpXMLLogToVideoConversion", "logToVideoConversion", "ALEXA LogC clips: add the LogC to video filter"},
    {"fcpXMLLogToLookConversion", "logToLookConversion", "ALEXA LogC clips with a look: add the ALEXA look filter instead"},
    {"fcpXMLApplyDSLRLumbrel", "applyDSLRLumbrel", "Cinestyle clips: add the Cinestyle to video filter"},
    {"fcpXMLApplySLumbrel", "applySLumbrel", "S-Log clips: add the S-Log2 to video filter"},
};

// The callers connect their handlers after this returns, so filling the list and selecting the
// stored index write nothing to the defaults. The position of a title is its stored value, so the
// order of the titles must stay.
QComboBox* kxDefaultsPopUp(const QString& key, const QStringList& titles, QWidget* parent)
{
    auto* popUp = new QComboBox(parent);
    popUp->setObjectName(key);
    popUp->addItems(titles);
    popUp->setCurrentIndex(int(KPUserDefaults::standardUserDefaults().integerForKey(key)));
    return popUp;
}

QWidget* kxBuildFCP7XMLExportOptionsView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXFCP7XMLExportOptionsWizardStep*>(&owner);
    if (!step)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXFCP7XMLExportOptions"));
    auto* form = new QFormLayout(view);
    QComboBox* mode = kxDefaultsPopUp(QStringLiteral("fcpXMLFCPImportMode"),
                                      {QStringLiteral("Open in Final Cut Pro 7"), QStringLiteral("Save to a file")}, view);
    // The index is stored first because switchFCPImportMode reads the mode back from the defaults.
    // qMax turns -1, which Qt reports for no selection, into 0. The lambda keeps a raw step
    // pointer, so the step must live as long as the pop-up can change.
    QObject::connect(mode, &QComboBox::currentIndexChanged, mode, [step, mode](int index) {
        KPUserDefaults::standardUserDefaults().setInteger(qMax(0, index), QStringLiteral("fcpXMLFCPImportMode"));
        step->switchFCPImportMode(mode);
    });
    form->addRow(QStringLiteral("Import Mode:"), mode);
    QComboBox* update = kxDefaultsPopUp(QStringLiteral("fcpXMLUpdateBehavior"),
                                        {QStringLiteral("Add"), QStringLiteral("Replace or Add")}, view);
    QObject::connect(update, &QComboBox::currentIndexChanged, update, [](int index) {
        KPUserDefaults::standardUserDefaults().setInteger(qMax(0, index), QStringLiteral("fcpXMLUpdateBehavior"));
    });
    form->addRow(QStringLiteral("Update Behavior:"), update);
    for (const KXFCPOption& option : kxFCPSwitches) {
        const QString key = QString::fromLatin1(option.defaultsKey);
        auto* box = new QCheckBox(QString::fromUtf8(option.title), view);
        box->setObjectName(key);
        box->setChecked(KPUserDefaults::standardUserDefaults().boolForKey(key));
        // Connected after setChecked, so showing the stored state does not write it back. The key
        // is captured by value because it ends with the loop pass.
        QObject::connect(box, &QCheckBox::toggled, box,
                         [key](bool on) { KPUserDefaults::standardUserDefaults().setBool(on, key); });
        form->addRow(QString(), box);
    }
    return view;
}

const KPLayoutRegistration kKXFCP7XMLExportOptionsLayout("KXFCP7XMLExportOptions", kxBuildFCP7XMLExportOptionsView);

} // namespace

KXFCP7XMLExportOptionsWizardStep::KXFCP7XMLExportOptionsWizardStep()
{
    QVariantMap defaults{{QStringLiteral("fcpXMLUpdateBehavior"), 0}, {QStringLiteral("fcpXMLFCPImportMode"), 0}};
    for (const KXFCPOption& option : kxFCPSwitches)
        defaults.insert(QString::fromLatin1(option.defaultsKey), true);
    KPUserDefaults::standardUserDefaults().registerDefaults(defaults);
}

std::shared_ptr<KXFCP7XMLExportOptionsWizardStep> KXFCP7XMLExportOptionsWizardStep::create()
{
    auto step = std::make_shared<KXFCP7XMLExportOptionsWizardStep>();
    QWidget* view = KPLayouts::load(QStringLiteral("KXFCP7XMLExportOptions"), *step);
    if (!view)
        return nullptr;
    step->setView(view);
    step->updateStepButton();
    return step;
}

bool KXFCP7XMLExportOptionsWizardStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    return operation == KXWizardStepOperation::BecomeActive || KXWizardStepController::respondsToStepOperation(operation);
}

void KXFCP7XMLExportOptionsWizardStep::becomeActive()
{
    // The wizard sets a title of its own on this step after create(), so the title is worked out
    // again from the import mode here.
    updateStepButton();
}

QVariantMap KXFCP7XMLExportOptionsWizardStep::output() const
{
    const KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    QVariantMap output{{QStringLiteral("updateBehavior"), defaults.objectForKey(QStringLiteral("fcpXMLUpdateBehavior"))},
                       {QStringLiteral("importMode"), defaults.objectForKey(QStringLiteral("fcpXMLFCPImportMode"))}};
    // Five of the six switches reach the output; the row without an output key is skipped. With
    // the two values above that makes seven entries.
    for (const KXFCPOption& option : kxFCPSwitches)
        if (option.outputKey)
            output.insert(QString::fromLatin1(option.outputKey),
                          defaults.objectForKey(QString::fromLatin1(option.defaultsKey)));
    return output;
}

void KXFCP7XMLExportOptionsWizardStep::switchFCPImportMode(QObject* sender)
{
    (void)sender;
    updateStepButton();
}

void KXFCP7XMLExportOptionsWizardStep::updateStepButton()
{
    setFinishButtonTitle(KPUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("fcpXMLFCPImportMode")) == 0
                             ? QStringLiteral("Open in FCP")
                             : QStringLiteral("Save FCP XML…"));
}
