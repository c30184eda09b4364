/*
 * Leads the user through a two-step panel and then writes the ticked grades as look files, as
 * effect templates or as both. prepareWizard() builds the panel and its steps and has to come
 * first, since titles, overwriting and finishing all look at those steps; startWizard() calls it
 * and then shows the panel. On finishing, wizardShouldFinish() takes the chosen outputs from the
 * user defaults and the folder from the options step, then passes the grades one by one to the two
 * write methods. The first method that returns false ends the run.
 */
#include "app/exchange/KXAlexaLookExportWizard.h"

#include "app/exchange/KXAlexaLookExportOptionsWizardStep.h"
#include "app/exchange/KXGradeSelectionWizardStep.h"
#include "app/shell/KXFxPlugBundleInstaller.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXWizardPanelController.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "grading/model/XBThreeWayGradeProxy.h"
#include "inputdevice/KIDAlexaFCPXFilterSidecarFile.h"
#include "inputdevice/KIDAlexaLookXMLSidecarFileWriter.h"
#include "inputdevice/KIDGradeSynchronizer.h"
#include "model/KXAlexaLookGrade.h"
#include "model/KXGrade.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

KP_REGISTER_CLASS(KXAlexaLookExportWizard, KXWizard);

namespace {

// By class name too, as the transfer commands start their wizards.
const bool kxAlexaLookExportWizardStartRegistered = [] {
    // Initialising the constant is what performs the registration, during static initialisation;
    // its value is not read.
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXAlexaLookExportWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       // The start function receives a plain KPObject, so
                                                       // the cast makes sure that an object of another
                                                       // class is ignored.
                                                       if (auto* wizard = dynamic_cast<KXAlexaLookExportWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

void kxShowExportFailed(const QString& text)
{
    KPAlert alert;
    alert.messageText = QStringLiteral("Export failed");
    alert.informativeText = text;
    alert.buttons = {QStringLiteral("OK")};
    KPPresenter::shared().runModalAlert(alert);
}

} // namespace

// A null selection makes selection() fall back to the shared controller.
KXAlexaLookExportWizard::KXAlexaLookExportWizard() : KXAlexaLookExportWizard(nullptr) {}

KXAlexaLookExportWizard::KXAlexaLookExportWizard(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

KXAlexaLookExportWizard::~KXAlexaLookExportWizard()
{
    // Other owners may hold the panel through wizardPanelController(), so it can outlive the
    // wizard and must not keep it as its delegate.
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

KXSelectionController& KXAlexaLookExportWizard::selection() const
{
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXAlexaLookExportWizard::startExportWizard(QObject* sender)
{
    // The wizard has to be owned by a shared_ptr, because prepareWizard() calls
    // shared_from_this(), which throws for an object without such an owner.
    auto wizard = std::make_shared<KXAlexaLookExportWizard>();
    wizard->startWizard(sender);
}

void KXAlexaLookExportWizard::startWizard(QObject* sender)
{
    (void)sender;
    if (prepareWizard())
        mPanel->showPanel();
}

// Builds the panel without showing it, so a caller can also embed it or step through it. Calling
// it again replaces the panel and both steps.
bool KXAlexaLookExportWizard::prepareWizard()
{
    KDManagedObjectContext* context = selection().mainContext();
    // With a main context the project is the one current in that context; without one the
    // selection's own current project is taken.
    const KXFolderRef project = context ? selection().currentProjectForContext(context) : selection().currentProject();
    mPanel = KXWizardPanelController::create();
    mGradeStep = KXGradeSelectionWizardStep::create(project);
    mOptionsStep = KXAlexaLookExportOptionsWizardStep::create();
    if (!mPanel || !mGradeStep || !mOptionsStep)
        return false;
    mPanel->setDelegate(std::static_pointer_cast<KXAlexaLookExportWizard>(shared_from_this()));
    // The order of adding is the order of the steps: grades first, then destination and outputs.
    mPanel->addStepController(mGradeStep);
    mPanel->addStepController(mOptionsStep);
    return true;
}

bool KXAlexaLookExportWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    return operation == KXWizardDelegateOperation::ShouldFinish || KXWizard::respondsToWizardOperation(operation);
}

QString KXAlexaLookExportWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    // Steps are told apart by address. The test for null keeps a null step from matching a step
    // member that is not set yet.
    if (step && step == mGradeStep.get())
        return QStringLiteral("Select Alexa Looks to export");
    if (step && step == mOptionsStep.get())
        return QStringLiteral("Select Destination Folder");
    return QString();
}

QString KXAlexaLookExportWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (!step || step != mGradeStep.get())
        return QString();
    // A missing entry gives an empty list and thus "0 grades selected"; only a count of one takes
    // the singular.
    const qsizetype count = mGradeStep->output().value(KXGradeSelectionWizardStep::gradesKey).toList().size();
    return count == 1 ? QStringLiteral("1 grade selected") : QStringLiteral("%1 grades selected").arg(count);
}

// Builds the file name from the grade's name. If the ASCII conversion leaves it as it is, "Day
// 1/Warm: Sun" becomes "Day_1_Warm__Sun.xml". The cut to 25 characters comes before the extension,
// so the whole name has at most 29, and names that agree in those 25 characters share one file
// name.
QString KXAlexaLookExportWizard::alexaCompatibleLookFileNameFromString(const QString& name)
{
    QString text = KUStringSequenceCompare::asciiString(name);
    // Tested after the conversion, so a name of which only blanks remain also becomes "unnamed".
    if (text.trimmed().isEmpty() || text == QStringLiteral("None"))
        text = QStringLiteral("unnamed");
    for (QChar& c : text) {
        // NUL names no file either.
        if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\') || c == QLatin1Char(' ') || c == QChar(0))
            c = QLatin1Char('_');
    }
    return text.left(25) + QStringLiteral(".xml");
}

// The error text is set only when the grade holds no look or the old file cannot be removed. For a
// null grade, an existing file that is kept or a failed write, the caller gets false alone.
bool KXAlexaLookExportWizard::writeGradeToFolderAtPath(const KXGradeRef& grade, const QString& folder, QString* error) const
{
    if (!grade)
        return false;
    const auto proxy = std::dynamic_pointer_cast<XBThreeWayGradeProxy>(KIDGradeSynchronizer::sharedProxyForGrade(grade));
    if (!proxy) {
        if (error)
            *error = QStringLiteral("The grade %1 holds no look").arg(grade->name());
        return false;
    }
    const QString path = QDir(folder).absoluteFilePath(alexaCompatibleLookFileNameFromString(grade->name()));
    const QFileInfo existing(path);
    // exists() follows links and is false for a link whose target is gone, so links are tested for
    // separately.
    if (existing.exists() || existing.isSymLink()) {
        // Before prepareWizard() there is no options step, which counts as overwriting being off.
        if (!mOptionsStep || !mOptionsStep->overwrite() || existing.isDir())
            return false;
        QFile file(path);
        if (!file.remove()) {
            if (error)
                *error = file.errorString();
            return false;
        }
    }
    return KIDAlexaLookXMLSidecarFileWriter(proxy).writeToFile(path, true);
}

bool KXAlexaLookExportWizard::writeGradeAsFCPXFilterTemplate(const KXGradeRef& grade)
{
    const std::unique_ptr<KIDAlexaFCPXFilterSidecarFile> file = KIDAlexaFCPXFilterSidecarFile::withGrade(grade);
    if (!file)
        return false;
    // Templates have their own overwrite setting, read from the defaults, so this method works
    // without the options step.
    const bool overwrite =
        KPUserDefaults::standardUserDefaults().boolForKey(KXAlexaLookExportOptionsWizardStep::templateOverwriteKey);
    return file->writeAsTemplateWithName(grade->name(), overwrite);
}

void KXAlexaLookExportWizard::checkInstalledFxPlugs()
{
    auto installer = std::make_shared<KXFxPlugBundleInstaller>();
    installer->runInstaller();
}

bool KXAlexaLookExportWizard::wizardShouldFinish(KXWizardViewController& wizard)
{
    (void)wizard;
    if (!mGradeStep || !mOptionsStep)
        return false;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const bool files = defaults.boolForKey(KXAlexaLookExportOptionsWizardStep::lookFilesKey);
    const bool templates = defaults.boolForKey(KXAlexaLookExportOptionsWizardStep::templatesKey);
    const QString folder = mOptionsStep->destinationPath();
    const bool overwrite = mOptionsStep->overwrite();
    // For each grade the look file comes before the template, so a failing template leaves that
    // grade's look file in place. A second try then meets the files of the first as existing ones.
    // With no grade ticked or both outputs off, nothing is written and the wizard may finish.
    for (const KXGradeRef& grade : mGradeStep->selectedGrades()) {
        if (files && !writeGradeToFolderAtPath(grade, folder)) {
            kxShowExportFailed(
                overwrite
                    ? QStringLiteral("Error while writing Alexa Look files, check the file permissions on the destination")
                    : QStringLiteral("Error while writing Alexa Look files, you may want to enable overwriting"));
            return false;
        }
        if (templates) {
            checkInstalledFxPlugs();
            if (!writeGradeAsFCPXFilterTemplate(grade)) {
                kxShowExportFailed(
                    overwrite
                        ? QStringLiteral(
                              "Error while writing Alexa Filter Templates, check the file permissions on the destination")
                        : QStringLiteral("Error while writing Alexa Filter Templates, you may want to enable overwriting"));
                return false;
            }
        }
    }
    return true;
}
