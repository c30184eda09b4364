/*
 * Builds the options form for Final Cut Pro X XML and turns the stored choices into the writer's
 * option map. Radio buttons, check boxes and the folder chooser write to the user defaults at
 * once, and output() and the finish button title are worked out from those defaults, so the step
 * keeps no settings of its own. create() depends on an order: the constructor registers the
 * default values, then the layout is loaded by its registered name, and the builder reads those
 * values to set the controls.
 */
#include "app/exchange/KXFCPXXMLExportOptionsWizardStep.h"

#include "app/exchange/formats/KXFCPXXMLExporter.h"
#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"
#include "jobs/engine/fcpxml/KXGeneralFCPXXMLExporter.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

KP_REGISTER_CLASS(KXFCPXXMLExportOptionsWizardStep, KXWizardStepController);

namespace {

// A row supplies the check box, its default of true and, when it has an output key, an entry in
// output().
struct KXFCPXOption
{
    const char* defaultsKey;
    // Points at the exporter's own key string. The table takes just the address and the string is
    // read in output(), so the order in which static objects of different source files are built
    // does not matter.
    const QString* outputKey; // none: not handed to the writer
    const char* title;
};

const QString kxImportModeKey = QStringLiteral("fcpxXMLFCPImportMode");
const QString kxImportModeOutput = QStringLiteral("importMode");

// The switches, in the order of the form.
const KXFCPXOption kxFCPXSwitches[] = {
    {"fcpxXMLAddSlateInfoToClipName", &KXFCPXXMLExporterAddSlateInfoToClipName,
     "Put scene, shot and take before the clip name"},
    {"fcpxXMLBasicKeywords", &KXFCPXXMLExporterBasicKeywords, "Add a keyword with ASA, colour space, look and white point"},
    {"fcpxXMLSingleFrameCuePoints", &KXFCPXXMLExporterSingleFrameCuePoints, "Cue points of one frame as markers"},
    {"fcpxXMLMultiFrameCuePoints", &KXFCPXXMLExporterMultiFrameCuePoints, "Longer cue points as keyword ranges"},
    {"fcpxXMLMarkRejected", &KXFCPXXMLExporterMarkRejected, "Mark clips rated 1 as rejected"},
    {"fcpxXMLAddMetadata", &KXFCPXXMLExporterAddMetadata, "Add reel, scene, camera and shot metadata"},
    {"fcpxXMLLogToVideoConversion", &KXFCPXXMLExporterApplyLumbrel, "ALEXA LogC clips: add the LogC to video effect"},
    {"fcpxXMLLogToLookConversion", &KXFCPXXMLExporterApplyTavrel, "ALEXA LogC clips: add a clip grade effect of their look"},
    {"fcpxXMLApplyDSLRLumbrel", &KXFCPXXMLExporterApplyDSLRLumbrel, "Cinestyle clips: add the Cinestyle to video effect"},
    {"fcpxXMLApplySLumbrel", &KXFCPXXMLExporterApplySLumbrel, "S-Log clips: add the S-Log2 to video effect"},
    {"fcpxXMLUseNewStyleFilterReferencing", nullptr, "New-style effect references"},
};

// Reads the default anew on each call, so a new folder must be stored before the label is set from
// this.
QString kxTemplatesLine()
{
    return QStringLiteral("Clip grade templates: ") +
           KPUserDefaults::standardUserDefaults().stringForKey(KIDAlexaFCPXFilterSidecarFile::clipGradeTemplatesPathKey);
}

QWidget* kxBuildFCPXXMLExportOptionsView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXFCPXXMLExportOptionsWizardStep*>(&owner);
    if (!step)
        return nullptr;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXFCPXXMLExportOptions"));
    auto* form = new QFormLayout(view);
    auto* modes = new QButtonGroup(view);
    auto* open = new QRadioButton(QStringLiteral("Open in Final Cut Pro X"), view);
    auto* save = new QRadioButton(QStringLiteral("Save to a file"), view);
    open->setObjectName(QStringLiteral("fcpxXMLFCPImportModeOpen"));
    save->setObjectName(QStringLiteral("fcpxXMLFCPImportModeSave"));
    // The ids are the stored import modes, 0 for open and 1 for save, so the handler can store the
    // id unchanged.
    modes->addButton(open, 0);
    modes->addButton(save, 1);
    (defaults.integerForKey(kxImportModeKey) == 0 ? open : save)->setChecked(true);
    // Connected after the first setChecked, so building the form stores nothing. The lambda keeps
    // a raw step pointer, so the step must live as long as the buttons can be switched.
    QObject::connect(modes, &QButtonGroup::idToggled, view, [step, modes](int id, bool on) {
        // One change toggles two buttons: going from open to save reports id 0 off and id 1 on.
        // The "off" report is dropped, so 1 is stored once.
        if (!on)
            return;
        // Stored before the call below, which reads the mode from the defaults to name the finish
        // button.
        KPUserDefaults::standardUserDefaults().setInteger(id, kxImportModeKey);
        step->switchFCPImportMode(modes);
    });
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(open);
    modeRow->addWidget(save);
    modeRow->addStretch();
    form->addRow(QStringLiteral("Import Mode:"), modeRow);
    for (const KXFCPXOption& option : kxFCPXSwitches) {
        const QString key = QString::fromLatin1(option.defaultsKey);
        auto* box = new QCheckBox(QString::fromUtf8(option.title), view);
        box->setObjectName(key);
        box->setChecked(defaults.boolForKey(key));
        QObject::connect(box, &QCheckBox::toggled, box,
                         [key](bool on) { KPUserDefaults::standardUserDefaults().setBool(on, key); });
        form->addRow(QString(), box);
    }
    auto* templates = new QLabel(kxTemplatesLine(), view);
    templates->setObjectName(QStringLiteral("fcpxClipGradeTemplatesPath"));
    auto* choose = new QPushButton(QStringLiteral("Choose…"), view);
    choose->setObjectName(QStringLiteral("fcpxClipGradeTemplatesPathChoose"));
    QObject::connect(choose, &QPushButton::clicked, view, [view, templates] {
        KPOpenPanelOptions panel;
        panel.title = QStringLiteral("Choose the Clip Grade Templates Folder");
        panel.canChooseFiles = false;
        panel.canChooseDirectories = true;
        panel.canCreateDirectories = true;
        panel.directory = KIDAlexaFCPXFilterSidecarFile::clipGradeTemplatesPath();
        // The window is asked for at click time, because the view has no parent yet while the form
        // is being built.
        const KPPanelResult result = KPPresenter::shared().runModalOpenPanel(panel, view->window());
        // Cancelling leaves the default and the label as they were. The empty test also guards
        // first(), which needs a non-empty list.
        if (result.response != KPModalResponseOK || result.paths.isEmpty())
            return;
        KPUserDefaults::standardUserDefaults().setString(result.paths.first(),
                                                         KIDAlexaFCPXFilterSidecarFile::clipGradeTemplatesPathKey);
        templates->setText(kxTemplatesLine());
    });
    auto* templatesRow = new QHBoxLayout;
    templatesRow->addWidget(templates, 1);
    templatesRow->addWidget(choose);
    form->addRow(QString(), templatesRow);
    return view;
}

const KPLayoutRegistration kKXFCPXXMLExportOptionsLayout("KXFCPXXMLExportOptions", kxBuildFCPXXMLExportOptionsView);

} // namespace

KXFCPXXMLExportOptionsWizardStep::KXFCPXXMLExportOptionsWizardStep()
{
    QVariantMap defaults{{kxImportModeKey, 0}};
    for (const KXFCPXOption& option : kxFCPXSwitches)
        defaults.insert(QString::fromLatin1(option.defaultsKey), true);
    KPUserDefaults::standardUserDefaults().registerDefaults(defaults);
    // The templates path needs its default before the builder runs too, since the label reads it.
    KIDAlexaFCPXFilterSidecarFile::registerDefaults();
}

std::shared_ptr<KXFCPXXMLExportOptionsWizardStep> KXFCPXXMLExportOptionsWizardStep::create()
{
    auto step = std::make_shared<KXFCPXXMLExportOptionsWizardStep>();
    QWidget* view = KPLayouts::load(QStringLiteral("KXFCPXXMLExportOptions"), *step);
    if (!view)
        return nullptr;
    step->setView(view);
    step->updateStepButton();
    return step;
}

bool KXFCPXXMLExportOptionsWizardStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    return operation == KXWizardStepOperation::BecomeActive || KXWizardStepController::respondsToStepOperation(operation);
}

void KXFCPXXMLExportOptionsWizardStep::becomeActive()
{
    // Works the title out again, so that one set from outside since create() does not remain.
    updateStepButton();
}

QVariantMap KXFCPXXMLExportOptionsWizardStep::output() const
{
    const KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    QVariantMap output{{kxImportModeOutput, defaults.objectForKey(kxImportModeKey)}};
    // Ten of the eleven switches are passed on; the one without an output key stays in the
    // defaults alone.
    for (const KXFCPXOption& option : kxFCPXSwitches)
        if (option.outputKey)
            output.insert(*option.outputKey, defaults.objectForKey(QString::fromLatin1(option.defaultsKey)));
    return output;
}

void KXFCPXXMLExportOptionsWizardStep::switchFCPImportMode(QObject* sender)
{
    (void)sender;
    updateStepButton();
}

void KXFCPXXMLExportOptionsWizardStep::updateStepButton()
{
    // Any value other than 0 counts as save, as in the form: a stored 2 checks the save button and
    // gives "Save FCP XML…".
    setFinishButtonTitle(KPUserDefaults::standardUserDefaults().integerForKey(kxImportModeKey) == 0
                             ? QStringLiteral("Open in FCP")
                             : QStringLiteral("Save FCP XML…"));
}
