/*
 * Shows a destination folder and four check boxes over user defaults, and decides whether the
 * wizard may go on. create loads the view first, which hands the path label to the step, then sets
 * the path and starts watching the defaults. setDestinationPath is the single place that changes
 * the path, keeping the label and the step's output in line with it; the folder chooser goes
 * through it and also stores the choice. A change in the defaults runs evaluateCanProceed again,
 * so the check boxes need no handler here.
 */
#include "app/exchange/KXAlexaLookExportOptionsWizardStep.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPUserDefaultsController.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

KP_REGISTER_CLASS(KXAlexaLookExportOptionsWizardStep, KXWizardStepController);

namespace {

QString kxDocumentsFolder()
{
    // Only composes the path, so a home of "/home/user" gives "/home/user/Documents" whether or
    // not that folder exists.
    return QDir(KPFolders::homeDirectory()).absoluteFilePath(QStringLiteral("Documents"));
}

QWidget* kxBuildAlexaLookExportOptionsView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXAlexaLookExportOptionsWizardStep*>(&owner);
    if (!step)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXAlexaLookExportOptions"));
    auto* layout = new QVBoxLayout(view);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(view);
    label->setObjectName(QStringLiteral("destinationPathLabel"));
    // A folder name may contain characters such as "<b>", which the label's automatic format could
    // take for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    auto* choose = new QPushButton(QStringLiteral("Choose…"), view);
    choose->setObjectName(QStringLiteral("chooseDestinationPathButton"));
    // The button is the connection's context, so the connection ends with it. The step is held as
    // a plain pointer and has to live as long as the button can be clicked.
    QObject::connect(choose, &QPushButton::clicked, choose, [step, choose] { step->chooseDestinationPath(choose); });
    row->addWidget(choose);
    layout->addLayout(row);
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Write ALEXA look files"),
                                             KXAlexaLookExportOptionsWizardStep::lookFilesKey, view));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Replace existing look files"),
                                             KXAlexaLookExportOptionsWizardStep::overwriteKey, view));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Write Final Cut Pro X effect templates"),
                                             KXAlexaLookExportOptionsWizardStep::templatesKey, view));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Replace existing effect templates"),
                                             KXAlexaLookExportOptionsWizardStep::templateOverwriteKey, view));
    layout->addStretch(1);
    // Must happen while the view is built, because create sets the first path right after the load
    // and the label would otherwise stay blank.
    step->setPathLabel(label);
    return view;
}

const KPLayoutRegistration kKXAlexaLookExportOptionsLayout("KXAlexaLookExportOptions", kxBuildAlexaLookExportOptionsView);

} // namespace

KXAlexaLookExportOptionsWizardStep::KXAlexaLookExportOptionsWizardStep() = default;
KXAlexaLookExportOptionsWizardStep::~KXAlexaLookExportOptionsWizardStep() = default;

std::shared_ptr<KXAlexaLookExportOptionsWizardStep> KXAlexaLookExportOptionsWizardStep::create()
{
    auto step = std::make_shared<KXAlexaLookExportOptionsWizardStep>();
    QWidget* view = KPLayouts::load(QStringLiteral("KXAlexaLookExportOptions"), *step);
    if (!view)
        return nullptr;
    step->setView(view);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QString stored = defaults.stringForKey(pathKey);
    // An empty stored value counts as none. The fallback is shown but not written to the defaults,
    // so the key stays unset until a folder is chosen.
    step->setDestinationPath(stored.isEmpty() ? kxDocumentsFolder() : stored);
    // A shared pointer captured here would make the step own itself through its own observation
    // member and never be freed.
    KXAlexaLookExportOptionsWizardStep* raw = step.get();
    step->mDefaultsObservation = KPNotificationObservation(KPUserDefaultsDidChangeNotification, &defaults,
                                                           [raw](const KPNotification&) { raw->evaluateCanProceed(); });
    // The observation reports later changes only, so the first state is worked out by hand.
    step->evaluateCanProceed();
    return step;
}

void KXAlexaLookExportOptionsWizardStep::setPathLabel(QLabel* label)
{
    mPathLabel = label;
}

void KXAlexaLookExportOptionsWizardStep::setDestinationPath(const QString& path)
{
    mDestinationPath = path;
    // The QPointer is null before the view is built and again once the label has been deleted; the
    // path is still kept then.
    if (mPathLabel)
        mPathLabel->setText(path);
    // output reads mDestinationPath, so the new path has to be assigned before this.
    setOutput(output());
}

bool KXAlexaLookExportOptionsWizardStep::overwrite() const
{
    return KPUserDefaults::standardUserDefaults().boolForKey(overwriteKey);
}

void KXAlexaLookExportOptionsWizardStep::evaluateCanProceed()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // One output is enough, and the two replace switches do not count: with both outputs off and a
    // replace switch on, the step still cannot proceed.
    setCanProceedToNextStep(defaults.boolForKey(templatesKey) || defaults.boolForKey(lookFilesKey));
}

void KXAlexaLookExportOptionsWizardStep::chooseDestinationPath(QObject* sender)
{
    (void)sender;
    KPOpenPanelOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    // A remembered folder may have been removed or unmounted since; the chooser then starts in the
    // documents folder, while mDestinationPath itself stays as it was.
    options.directory = QFileInfo(mDestinationPath).isDir() ? mDestinationPath : kxDocumentsFolder();
    // The answer arrives in a callback, by which time the step may be gone; the weak pointer lets
    // the callback notice that without keeping the step alive.
    std::weak_ptr<KXAlexaLookExportOptionsWizardStep> weak =
        std::static_pointer_cast<KXAlexaLookExportOptionsWizardStep>(shared_from_this());
    KPPresenter::shared().presentOpenPanel(options, view() ? view()->window() : nullptr, [weak](const KPPanelResult& result) {
        const auto step = weak.lock();
        // A cancelled panel or an empty path leaves both the current destination and the stored
        // one untouched.
        if (!step || result.response != KPModalResponseOK || result.paths.isEmpty() || result.paths.first().isEmpty())
            return;
        step->setDestinationPath(result.paths.first());
        KPUserDefaults::standardUserDefaults().setString(result.paths.first(), pathKey);
    });
}

QVariantMap KXAlexaLookExportOptionsWizardStep::output() const
{
    return {{destinationPathKey, mDestinationPath}};
}
