/*
 * Presents the look and LUT options of an export and finds out whether look LUTs can be created at
 * all. The check boxes are bound to user defaults, and output reads those defaults, not the
 * widgets. refreshAvailability asks a creator object on a worker thread, and applyAvailability
 * brings the answer back into the box, the note and mCanCreate. A generation number and the shared
 * mAlive flag let late answers be dropped. The creation option is therefore reported as on only
 * when the user wants it and the latest check allowed it.
 */
#include "app/exchange/KXIRCPExportOptionsWizardStep.h"

#include "app/exchange/formats/KXLookLUTCreating.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPUserDefaultsController.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>
#include <thread>

KP_REGISTER_CLASS(KXIRCPExportOptionsWizardStep, KXWizardStepController);

namespace {

// A static inside the function is built on first use, so the factory can be set even while other
// static objects are still being initialized.
KXIRCPExportOptionsWizardStep::CreatorFactory& kxCreatorFactory()
{
    static KXIRCPExportOptionsWizardStep::CreatorFactory factory;
    return factory;
}

QWidget* kxBuildIRCPExportOptionsView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXIRCPExportOptionsWizardStep*>(&owner);
    if (!step)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXIRCPExportOptions"));
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("LogC to Rec. 709 LUT for ALEXA clips"),
                                             KXIRCPExportOptionsWizardStep::includeLumbrelKey, view));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Cinestyle to Rec. 709 LUT for DSLR clips"),
                                             KXIRCPExportOptionsWizardStep::includeCinestyleKey, view));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Look LUTs for ALEXA clips with a look"),
                                             KXIRCPExportOptionsWizardStep::includeAlexaLooksKey, view));
    // The step also controls this box itself: applyAvailability may show it unticked while its
    // default is still true.
    QCheckBox* convert = kpUserDefaultsCheckBox(QStringLiteral("Create and install look LUTs"),
                                                KXIRCPExportOptionsWizardStep::convertAlexaLooksKey, view);
    layout->addWidget(convert);
    auto* note = new QLabel(view);
    note->setObjectName(QStringLiteral("lookLUTNote"));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Replace existing look LUTs"),
                                             KXIRCPExportOptionsWizardStep::overwriteLUTsKey, view));
    auto* folder = new QLabel(view);
    folder->setObjectName(QStringLiteral("lutFolderLabel"));
    folder->setWordWrap(true);
    // Keeps Qt from reading characters such as "<" in a folder name as markup.
    folder->setTextFormat(Qt::PlainText);
    layout->addWidget(folder);
    layout->addStretch(1);
    step->setOutlets(convert, note, folder);
    return view;
}

const KPLayoutRegistration kKXIRCPExportOptionsLayout("KXIRCPExportOptions", kxBuildIRCPExportOptionsView);

} // namespace

// The defaults are registered before create loads the layout, so the check boxes find them when
// they are built.
KXIRCPExportOptionsWizardStep::KXIRCPExportOptionsWizardStep() : mAlive(std::make_shared<bool>(true))
{
    registerDefaults();
}

// A worker thread may outlast the step. Its queued answer looks at this flag before it touches any
// member.
KXIRCPExportOptionsWizardStep::~KXIRCPExportOptionsWizardStep()
{
    *mAlive = false;
}

void KXIRCPExportOptionsWizardStep::registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults(
        {{includeLumbrelKey, true},
         {includeCinestyleKey, true},
         {includeAlexaLooksKey, true},
         {convertAlexaLooksKey, true},
         {overwriteLUTsKey, false},
         {lutFolderPathKey,
          QDir(KPFolders::applicationSupportDirectory()).absoluteFilePath(QStringLiteral("SpeedGradeNX/LUTs"))}});
}

// Registers the defaults itself because it can be called before any step exists. "~/LUTs" becomes
// the home folder plus "/LUTs" and "~" the home folder alone, while "~other/LUTs" stays unchanged.
// A blank setting gives an empty path, which refreshAvailability treats as no folder.
QString KXIRCPExportOptionsWizardStep::lutFolderPath()
{
    registerDefaults();
    QString path = KPUserDefaults::standardUserDefaults().stringForKey(lutFolderPathKey).trimmed();
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = KPFolders::homeDirectory() + path.mid(1);
    return path;
}

// Returns the previous factory, so a caller can put it back later. Setting an empty one returns
// lookLUTCreator to the registry.
KXIRCPExportOptionsWizardStep::CreatorFactory KXIRCPExportOptionsWizardStep::setLookLUTCreatorFactory(CreatorFactory factory)
{
    std::swap(kxCreatorFactory(), factory);
    return factory;
}

// A factory that is set has the last word: if it returns null, the registry is not asked. A
// registered object of another type also ends up as null, that is, as no creator.
std::shared_ptr<KXLookLUTCreating> KXIRCPExportOptionsWizardStep::lookLUTCreator()
{
    if (kxCreatorFactory())
        return kxCreatorFactory()();
    const KPObjectRef object = KUExtensionRegistry::sharedInstanceForRole(KXLookLUTCreatorRole);
    return std::dynamic_pointer_cast<KXLookLUTCreating>(object);
}

std::shared_ptr<KXIRCPExportOptionsWizardStep> KXIRCPExportOptionsWizardStep::create()
{
    auto step = std::make_shared<KXIRCPExportOptionsWizardStep>();
    QWidget* view = KPLayouts::load(QStringLiteral("KXIRCPExportOptions"), *step);
    if (!view)
        return nullptr;
    step->setView(view);
    step->refreshAvailability();
    return step;
}

void KXIRCPExportOptionsWizardStep::setOutlets(QCheckBox* convert, QLabel* note, QLabel* folder)
{
    mConvertBox = convert;
    mNoteLabel = note;
    mFolderLabel = folder;
}

// The check is repeated whenever the step is shown, since the folder or the creator may have
// changed after create.
void KXIRCPExportOptionsWizardStep::becomeActive()
{
    KXWizardStepController::becomeActive();
    refreshAvailability();
}

void KXIRCPExportOptionsWizardStep::refreshAvailability()
{
    // Raised before the early returns, so these also invalidate a check still running. If create
    // starts check 1 and becomeActive check 2, an answer to 1 that arrives late is ignored.
    const quint64 generation = ++mGeneration;
    const QString folder = lutFolderPath();
    if (mFolderLabel)
        mFolderLabel->setText(folder.isEmpty() ? QString() : QStringLiteral("LUT folder: %1").arg(folder));
    mCreator = lookLUTCreator();
    if (!mCreator) {
        applyAvailability(false, noCreatorNote);
        return;
    }
    if (folder.isEmpty()) {
        applyAvailability(false, noFolderNote);
        return;
    }
    // Disabled until the creator answers; its answer may take a while.
    mAvailabilityKnown = false;
    // Until the answer arrives output reports no LUT creation, even if the stored choice is on.
    mCanCreate = false;
    if (mConvertBox) {
        // Without the blocker the box would signal the change, and a handler that stores its state
        // would overwrite the user's choice with false.
        const QSignalBlocker blocker(mConvertBox);
        mConvertBox->setEnabled(false);
        mConvertBox->setChecked(false);
    }
    QObject* receiver = mConvertBox ? static_cast<QObject*>(mConvertBox.data()) : static_cast<QObject*>(view());
    std::weak_ptr<bool> alive = mAlive;
    std::shared_ptr<KXLookLUTCreating> creator = mCreator;
    QPointer<QObject> target(receiver);
    // The thread holds its own reference to the creator, so a newer check may replace mCreator
    // meanwhile. A creator must accept isAvailable and unavailableReason being called off the main
    // thread.
    std::thread([creator, target, alive, generation, this] {
        const bool available = creator->isAvailable();
        const QString reason = available ? QString() : creator->unavailableReason();
        if (!target)
            return;
        // Queued to the receiver's thread, because widgets and members may be changed only there.
        // The flag and the generation are tested inside the queued call, as both can change while
        // it waits.
        QMetaObject::invokeMethod(
            target.data(),
            [=, this] {
                const std::shared_ptr<bool> living = alive.lock();
                if (!living || !*living || generation != mGeneration)
                    return;
                // A creator that gives no reason gets the general note, so the user does not face
                // a disabled box without explanation.
                applyAvailability(available, reason.isEmpty() ? unavailableCreatorNote : reason);
            },
            Qt::QueuedConnection);
    }).detach();
}

// Ends a check, whether answered by the creator or cut short for want of a creator or folder. With
// a stored choice of true and available false, the box shows unticked and output says false, yet
// the default stays true and the tick returns once a check succeeds.
void KXIRCPExportOptionsWizardStep::applyAvailability(bool available, const QString& note)
{
    mAvailabilityKnown = true;
    mCanCreate = available;
    mNote = available ? QString() : note;
    if (mConvertBox) {
        // Shown off while it cannot be done; the stored choice stays for when it can.
        const QSignalBlocker blocker(mConvertBox);
        mConvertBox->setEnabled(available);
        mConvertBox->setChecked(available && KPUserDefaults::standardUserDefaults().boolForKey(convertAlexaLooksKey));
    }
    if (mNoteLabel) {
        mNoteLabel->setText(mNote);
        // A hidden label takes no room in the layout, so no gap is left when there is nothing to
        // say.
        mNoteLabel->setVisible(!mNote.isEmpty());
    }
}

// Only the creation entry is combined with mCanCreate; the others pass on their stored values. The
// overwrite entry can thus be true while creation is false. The folder has its "~" already
// expanded and may be empty.
QVariantMap KXIRCPExportOptionsWizardStep::output() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    return {{QStringLiteral("includeLumbrel"), defaults.boolForKey(includeLumbrelKey)},
            {QStringLiteral("includeCinestyle"), defaults.boolForKey(includeCinestyleKey)},
            {QStringLiteral("includeAlexaLooks"), defaults.boolForKey(includeAlexaLooksKey)},
            {QStringLiteral("convertAlexaLooks2LUTs"), mCanCreate && defaults.boolForKey(convertAlexaLooksKey)},
            {QStringLiteral("overwriteExistingAlexaLookLUTs"), defaults.boolForKey(overwriteLUTsKey)},
            {QStringLiteral("lutFolderPath"), lutFolderPath()}};
}
