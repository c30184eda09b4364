/*
 * Lets the user choose, add, edit and remove the destinations of a copy, in a table with one row
 * per volume, and outputs the enabled paths with the copy options. A change to a row's mark or
 * chosen path is observed and written to the `enabled` flags of its library paths, from which
 * updateOutput() rebuilds the output. The check boxes work alike: an observer saves the flag to
 * the user defaults and refreshes the output. The two enumerations report by notification, and
 * only while the step is active. initialize() must succeed before the step is used.
 */
#include "app/wizards/KXDestinationPathSelectionWizardStep.h"

#include "app/wizards/KXDestinationPathEditorWizard.h"
#include "app/wizards/KXDestinationPathViews.h"
#include "app/wizards/KXPlaceholderItemModels.h"
#include "app/wizards/KXVolumePlaceholder.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDTransactionGuard.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/common/KXCopyItem.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "logging/KULogger.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXProjectInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXDeletion.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/values/KUEnum.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Names in the user defaults. Some differ from the property keys below: "forceOverwrite" is stored
// as "copyForceOverwrite", and flagDidChange() does the mapping. Renaming one would lose the value
// a user has stored.
const QString kKXForceOverwriteDefault = QStringLiteral("copyForceOverwrite");
const QString kKXSkipVerificationDefault = QStringLiteral("skipFileVerificationPref");
const QString kKXReelFolderIconsDefault = QStringLiteral("generateReelFolderIcons");
const QString kKXFinderLabelsDefault = QStringLiteral("colorFinderLabels");
const QString kKXHashModeDefault = QStringLiteral("copyHashModeIdentifier");
const QString kKXWildcardHandlingDefault = QStringLiteral("documentWildcardHandling");
const QString kKXPreserveLevelsDefault = QStringLiteral("copyPreserveSourceFolderLevelsIndex");
const QString kKXSkipCopyDefault = QStringLiteral("skipCopy");
const QString kKXShowAdvancedDefault = QStringLiteral("showAdvancedOptionsInDestinationStep");
const QString kKXCopyDestinationDefault = QStringLiteral("copyDestinationPath");

// Property keys of the four flags. They also serve as object names of the check boxes, by which
// initialize() finds the boxes again.
const QString kKXForceOverwriteKey = QStringLiteral("forceOverwrite");
const QString kKXSkipFileVerificationKey = QStringLiteral("skipFileVerification");
const QString kKXGenerateReelFolderIconsKey = QStringLiteral("generateReelFolderIcons");
const QString kKXColorFinderLabelsKey = QStringLiteral("colorFinderLabels");

const char* const kKXDestinationModule = "KXDestinationPathSelectionWizardStep";

// The two enumerations of the copy options, as enumerations.
std::shared_ptr<KUEnum> kxCopyOptionsEnum(const KXGeneralCopyOptions& options, const char* key)
{
    return kpObjectFromValue<KUEnum>(options.valueForKey(QString::fromLatin1(key)));
}

// The pop-up of a row's destination paths: the titles of its paths, the selection its index.
QString kxDestinationPathTitle(const KXDestinationPathRef& path)
{
    if (!path)
        return {};
    // The attributed pattern wins when it has text; the plain one is the fallback and is the one
    // trimmed below.
    const QVariant attributed = path->attributedRelativePath();
    if (attributed.canConvert<KPAttributedString>() && !attributed.value<KPAttributedString>().isEmpty())
        return attributed.value<KPAttributedString>().string();
    QString relative = path->relativePath();
    // With no plain pattern, the part before the first "$" is used, so "Cards/$x" gives "Cards/".
    if (relative.isNull())
        relative = attributed.toString().section(QLatin1Char('$'), 0, 0);
    // At most one slash goes from each end, so "/Cards/Day1/" shows as "Cards/Day1". A lone "/" is
    // kept, as it would otherwise leave a blank title.
    if (relative != QLatin1String("/")) {
        if (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        if (relative.endsWith(QLatin1Char('/')))
            relative.chop(1);
    }
    return relative;
}

// Shows and edits the "Destination" column with a pop-up of the row's paths. It works on the row
// object behind the index and not through the model, so a choice goes straight to the row.
class KXDestinationPathPopUpDelegate : public KXDestinationPathsTextField
{
public:
    KXDestinationPathPopUpDelegate(KPArrayController& controller, QObject* parent)
        : KXDestinationPathsTextField(parent), mController(controller)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* combo = new QComboBox(parent);
        // Entries are added in the order of destinationPaths(), so a pop-up index is also a path
        // index; setEditorData() and setModelData() rely on this.
        if (auto row = rowAt(index))
            for (const KXDestinationPathRef& path : row->destinationPaths())
                combo->addItem(kxDestinationPathTitle(path));
        // `activated` is sent when the user picks an entry, so the choice is committed at once and
        // not when the editor loses focus. The const_cast is needed because createEditor() is
        // const and the commitData signal is not.
        QObject::connect(combo, &QComboBox::activated, combo,
                         [this, combo] { const_cast<KXDestinationPathPopUpDelegate*>(this)->commitData(combo); });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto row = rowAt(index))
            static_cast<QComboBox*>(editor)->setCurrentIndex(int(row->selectedDestinationPathIndex()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const int chosen = static_cast<QComboBox*>(editor)->currentIndex();
        // An empty pop-up reports -1, which would turn into a huge index in the unsigned cast, so
        // it is dropped.
        if (auto row = rowAt(index); row && chosen >= 0)
            row->setSelectedDestinationPathIndex(quint64(chosen));
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // The model's value for this column is the index of the chosen path, so the title of the
        // path replaces it before drawing.
        if (auto row = rowAt(index))
            item.text = kxDestinationPathTitle(row->selectedDestinationPath());
        QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    }

private:
    std::shared_ptr<KXVolumePlaceholder> rowAt(const QModelIndex& index) const
    {
        // Table rows follow the controller's arranged objects. An index past their end gives null,
        // and the callers then leave the row out.
        const QVariantList rows = mController.arrangedObjects();
        return index.row() < rows.size() ? kpObjectFromValue<KXVolumePlaceholder>(rows[index.row()]) : nullptr;
    }
    KPArrayController& mController;
};

QWidget* kxBuildDestinationPathSelectionView(KPResponder& owner)
{
    // The builder needs the step and its array controller; with either missing it gives no view
    // and initialize() fails.
    auto* step = dynamic_cast<KXDestinationPathSelectionWizardStep*>(&owner);
    KPArrayController* controller = step ? step->placeholderArrayController() : nullptr;
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* pathView = new QWidget(view);
    auto* pathLayout = new QVBoxLayout(pathView);
    pathLayout->setContentsMargins(12, 12, 12, 6);
    auto* table = new KXDestinationPathsTableView(pathView);
    table->setObjectName(QStringLiteral("tableView"));
    // The order matters: the pop-up delegate is installed for column 3, "Destination", and the
    // fixed narrow section is column 0, the check mark.
    const KPModelColumns columns{{QStringLiteral(" "), KXPlaceholderCheckKeyPath},
                                 {QStringLiteral("Volume"), QStringLiteral("name")},
                                 {QStringLiteral("Clips"), QStringLiteral("clipCount")},
                                 {QStringLiteral("Destination"), QStringLiteral("selectedDestinationPathIndex")}};
    table->setModel(new KXPlaceholderArrayModel(*controller, columns, table));
    table->setItemDelegateForColumn(3, new KXDestinationPathPopUpDelegate(*controller, table));
    // With all edit triggers on, the pop-up opens without a double click.
    table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->resizeSection(0, 28);
    table->horizontalHeader()->setStretchLastSection(true);
    // Passes the table's selection on to the array controller, because removing and editing read
    // the selected rows from the controller and not from the table.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [table, controller] {
        QList<qsizetype> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        controller->setSelectionIndexes(rows);
    });
    pathLayout->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+"), pathView);
    add->setObjectName(QStringLiteral("addDestinationButton"));
    auto* remove = new QPushButton(QStringLiteral("-"), pathView);
    remove->setObjectName(QStringLiteral("removeDestinationButton"));
    auto* edit = new QPushButton(QStringLiteral("Edit…"), pathView);
    edit->setObjectName(QStringLiteral("editDestinationButton"));
    auto* toggle = new QToolButton(pathView);
    toggle->setObjectName(QStringLiteral("toggleAdvancedButton"));
    toggle->setCheckable(true);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setText(QStringLiteral("Options"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(edit);
    buttons->addStretch(1);
    buttons->addWidget(toggle);
    pathLayout->addLayout(buttons);
    layout->addWidget(pathView, 1);

    auto* options = new QWidget(view);
    options->setObjectName(QStringLiteral("optionsView"));
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(12, 6, 12, 12);
    // Makes a check box bound to one flag of the step. The state is set before the signal is
    // connected, so building the box writes nothing back; a later toggle goes through
    // setValueForKey() and thus reaches the observers.
    const auto flag = [&](const QString& title, const QString& key) {
        auto* box = new QCheckBox(title, options);
        box->setObjectName(key);
        box->setChecked(step->valueForKey(key).toBool());
        QObject::connect(box, &QCheckBox::toggled, box, [step, key](bool on) { step->setValueForKey(on, key); });
        optionsLayout->addWidget(box);
        return box;
    };
    // Makes a pop-up for an enumeration, with entries in the order of elementNames(), so that
    // entry and element share an index. The choice is written to the enumeration, whose
    // notification brings the active step to enumerationsDidChange().
    const auto choice = [&](const QString& title, KUEnum* enumeration) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(title, options));
        auto* combo = new QComboBox(options);
        for (const QVariant& name : enumeration->elementNames())
            combo->addItem(name.toString());
        combo->setCurrentIndex(int(enumeration->selectedIndex()));
        QObject::connect(combo, &QComboBox::activated, combo,
                         [enumeration](int index) { enumeration->setSelectedIndex(quint64(index)); });
        row->addWidget(combo, 1);
        optionsLayout->addLayout(row);
        return combo;
    };
    QCheckBox* verification = nullptr;
    QComboBox* hashMode = choice(QStringLiteral("Checksum:"), kxCopyOptionsEnum(*step->options(), "hashMode").get());
    // initialize() looks the pop-up up by this name to show the stored mode.
    hashMode->setObjectName(QStringLiteral("hashModePopUp"));
    choice(QStringLiteral("Documents:"), kxCopyOptionsEnum(*step->options(), "wildcardHandling").get());
    flag(QStringLiteral("Overwrite existing files"), kKXForceOverwriteKey);
    verification = flag(QStringLiteral("Skip verification"), kKXSkipFileVerificationKey);
    flag(QStringLiteral("Give reel folders an icon"), kKXGenerateReelFolderIconsKey);
    flag(QStringLiteral("Tag copied files with their label colour"), kKXColorFinderLabelsKey);
    (void)verification;
    layout->addWidget(options);

    // The buttons capture the plain step pointer, so the step has to live as long as they can be
    // clicked.
    QObject::connect(add, &QPushButton::clicked, add, [step] { step->createNewDestinationPath(); });
    QObject::connect(remove, &QPushButton::clicked, remove, [step] { step->removeDestinationPath(); });
    QObject::connect(edit, &QPushButton::clicked, edit, [step] { step->editDestinationPath(); });
    QObject::connect(toggle, &QToolButton::clicked, toggle, [step] { step->toggleAdvancedOptions(); });
    // The step gets its table and panels before awakeFromNib() runs and before initialize() looks
    // for the controls in them.
    step->setTableView(table);
    step->setOutletViews(pathView, options, toggle);
    step->awakeFromNib();
    return view;
}

// The name must equal the one that initialize() loads.
const KPLayoutRegistration kxDestinationPathSelectionLayout("KXDestinationPathSelectionView",
                                                            kxBuildDestinationPathSelectionView);

} // namespace

// The options exist from construction on, because the layout builder dereferences them while the
// view is still being made.
KXDestinationPathSelectionWizardStep::KXDestinationPathSelectionWizardStep()
    : mOptions(std::make_shared<KXGeneralCopyOptions>())
{
}

KXDestinationPathSelectionWizardStep::~KXDestinationPathSelectionWizardStep()
{
    // A step destroyed while active still has its enumeration observers registered, and their
    // callbacks capture `this`.
    for (KPNotificationCenter::Token token : mEnumObservers)
        KPNotificationCenter::defaultCenter().removeObserver(token);
}

std::shared_ptr<KXDestinationPathSelectionWizardStep>
KXDestinationPathSelectionWizardStep::create(const QList<KPManagedObjectID>& destinationPathIDs, bool allowsMultipleSelection,
                                             bool showCopyOptions, KDManagedObjectContext* mainContext)
{
    // Construction and setup are separate because the layout loader needs a finished step as owner
    // and because a failed setup is reported as null.
    auto step = std::make_shared<KXDestinationPathSelectionWizardStep>();
    if (!step->initialize(destinationPathIDs, allowsMultipleSelection, showCopyOptions, mainContext))
        return nullptr;
    return step;
}

bool KXDestinationPathSelectionWizardStep::initialize(const QList<KPManagedObjectID>& ids, bool multiple, bool showOptions,
                                                      KDManagedObjectContext* context)
{
    // mMainContext is a plain pointer. The shared context is kept alive by mMainContextHold; a
    // context passed in is not held, so the caller must keep it alive as long as the step.
    if (!context) {
        mMainContextHold = KXModelManager::sharedModelManager()->managedObjectContext();
        context = mMainContextHold.get();
    }
    mMainContext = context;
    mAllowMultipleSelection = multiple;
    // The view comes first, so a layout that cannot be loaded ends the setup before
    // setupDestinationPaths() changes any path in the library.
    QWidget* view = KPLayouts::load(QStringLiteral("KXDestinationPathSelectionView"), *this);
    if (!view)
        return false;
    setView(view);

    setupDestinationPaths(ids);

    // These observers must be in place before registerForUserDefaults(), whose setters announce
    // the loaded flags through them.
    for (const QString& key :
         {kKXSkipFileVerificationKey, kKXForceOverwriteKey, kKXGenerateReelFolderIconsKey, kKXColorFinderLabelsKey})
        mOwnObservations.push_back(kpObserve(
            this, key, 0, [this](const QString& keyPath, KPObject*, const KPKeyValueChange&) { flagDidChange(keyPath); }));
    // Whenever the step becomes skippable or stops being so, skipping is turned off and has to be
    // chosen again.
    mOwnObservations.push_back(
        kpObserve(this, isSkippableKey, 0, [this](const QString&, KPObject*, const KPKeyValueChange&) { setSkip(false); }));
    mOwnObservations.push_back(
        kpObserve(this, skipKey, 0, [this](const QString&, KPObject*, const KPKeyValueChange&) { skipDidChange(); }));
    registerForUserDefaults();

    updateButtonStates();
    updateOutput();

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The caller can rule the panel out. Otherwise it opens when the user left it open, or when
    // overwriting or skipped verification is on: with the stored preference off and overwriting
    // on, it is still shown. This needs the flags loaded above.
    mShowCopyOptions =
        showOptions && (defaults.boolForKey(kKXShowAdvancedDefault) || mForceOverwrite || mSkipFileVerification);

    // Whether a destination can be removed is computed from the selection and stored nowhere, so
    // each selection change has to announce the key for bound controls to read it again.
    mSelectionObservation = kpObserve(placeholderArrayController(), QStringLiteral("selectionIndexes"), 0,
                                      [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                          willChangeValueForKey(canRemoveDestinationPathKey);
                                          didChangeValueForKey(canRemoveDestinationPathKey);
                                      });
    // The UUID breaks ties, so two volumes of the same name keep a fixed order.
    placeholderArrayController()->setSortDescriptors(
        {KPSortDescriptor(QStringLiteral("name")), KPSortDescriptor(QStringLiteral("diskUUID"))});
    placeholderArrayController()->rearrangeObjects();
    // The option controls were made before the defaults were read.
    if (mOptionsView) {
        // A box whose state changes here sends its toggle, which writes the same value back to the
        // step and does no harm.
        for (const QString& key :
             {kKXForceOverwriteKey, kKXSkipFileVerificationKey, kKXGenerateReelFolderIconsKey, kKXColorFinderLabelsKey})
            if (auto* box = mOptionsView->findChild<QCheckBox*>(key))
                box->setChecked(valueForKey(key).toBool());
        // Setting the index in code does not send `activated`, so this only updates the display.
        if (auto* combo = mOptionsView->findChild<QComboBox*>(QStringLiteral("hashModePopUp")))
            combo->setCurrentIndex(int(kxCopyOptionsEnum(*mOptions, "hashMode")->selectedIndex()));
    }
    layoutOptionsPanel();
    return true;
}

void KXDestinationPathSelectionWizardStep::registerForUserDefaults()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Writes a default only where no value exists, so a choice made earlier survives.
    const auto writeAbsent = [&](const QString& key, const QVariant& value) {
        if (!defaults.objectForKey(key).isValid())
            defaults.setObject(value, key);
    };
    writeAbsent(kKXForceOverwriteDefault, false);
    writeAbsent(kKXSkipVerificationDefault, false);
    // These two flags are kept as the integers 0 and 1, and flagDidChange() writes them in the
    // same form.
    writeAbsent(kKXReelFolderIconsDefault, qlonglong(0));
    writeAbsent(kKXFinderLabelsDefault, qlonglong(0));
    // Enumerations are stored by identifier and not by index, so the saved choice does not depend
    // on the order of the elements.
    writeAbsent(kKXHashModeDefault, kxCopyOptionsEnum(*mOptions, "hashMode")->defaultElement()->identifier());
    writeAbsent(kKXWildcardHandlingDefault, kxCopyOptionsEnum(*mOptions, "wildcardHandling")->defaultElement()->identifier());
    writeAbsent(kKXPreserveLevelsDefault, qlonglong(1));
    writeAbsent(kKXSkipCopyDefault, true);

    // Loading announces each flag; the observers write back what was read.
    setSkipFileVerification(defaults.boolForKey(kKXSkipVerificationDefault));
    setForceOverwrite(defaults.boolForKey(kKXForceOverwriteDefault));
    // This has to happen while the enumerations are not observed. enumerationsDidChange() saves
    // both of them, so with observers active the first setter would overwrite the stored wildcard
    // handling before the next line reads it.
    kxCopyOptionsEnum(*mOptions, "hashMode")->setSelectedIdentifier(defaults.stringForKey(kKXHashModeDefault));
    kxCopyOptionsEnum(*mOptions, "wildcardHandling")->setSelectedIdentifier(defaults.stringForKey(kKXWildcardHandlingDefault));
    setGenerateReelFolderIcons(defaults.boolForKey(kKXReelFolderIconsDefault));
    setColorFinderLabels(defaults.boolForKey(kKXFinderLabelsDefault));
}

QList<KXDestinationPathRef> KXDestinationPathSelectionWizardStep::listedPaths() const
{
    QList<KXDestinationPathRef> paths;
    if (!mMainContext)
        return paths;
    // The step keeps IDs and resolves them in the context on each call, in the order in which the
    // paths were added. IDs that do not lead to a destination path are left out.
    for (const KPManagedObjectID& id : mDestinationPathIDs)
        if (auto path = std::dynamic_pointer_cast<KXDestinationPath>(mMainContext->objectWithID(id)))
            paths.append(path);
    return paths;
}

// Builds the rows from the given IDs and brings the stored `enabled` flags in line with what the
// table can show: at most one enabled path per volume, and one in total without multiple
// selection.
void KXDestinationPathSelectionWizardStep::setupDestinationPaths(const QList<KPManagedObjectID>& ids)
{
    if (!mMainContext)
        return;
    KDTransactionGuard transaction(mMainContext, QStringLiteral("setupDestinationPaths"));
    bool enabledSeen = false;
    for (const KPManagedObjectID& id : ids) {
        auto path = std::dynamic_pointer_cast<KXDestinationPath>(mMainContext->objectWithID(id));
        if (!path || path->isDeleted())
            continue;
        // Without multiple selection the first enabled path in the list wins. With A, B and C
        // enabled, B and C are turned off here, though all three are still listed.
        if (!mAllowMultipleSelection && path->enabled().value_or(false)) {
            if (enabledSeen)
                path->setEnabled(false);
            enabledSeen = true;
        }
        addDestinationPath(path);
    }
    for (const auto& row : volumePlaceholders()) {
        KXDestinationPathRef chosen;
        // The first enabled path of a volume becomes its choice and those after it are turned off.
        // For a row with the states off, on, on, the second path is chosen and the third disabled.
        for (const KXDestinationPathRef& path : row->destinationPaths()) {
            if (chosen)
                path->setEnabled(false);
            else if (path->enabled().value_or(false))
                chosen = path;
        }
        // The path is set before the mark, because marking a row enables whichever path is
        // selected in it at that moment. A row that cannot be selected, or has no enabled path,
        // ends up unmarked.
        if (row->isSelectable() && chosen) {
            row->setSelectedDestinationPath(chosen);
            row->setEnabled(1);
        } else {
            row->setEnabled(0);
        }
    }
}

QList<std::shared_ptr<KXVolumePlaceholder>> KXDestinationPathSelectionWizardStep::volumePlaceholders() const
{
    // Gives a new list, so callers may change or remove placeholders while they walk through it.
    QList<std::shared_ptr<KXVolumePlaceholder>> rows;
    for (const XBPlaceholderRef& placeholder : placeholders())
        if (auto row = std::dynamic_pointer_cast<KXVolumePlaceholder>(placeholder))
            rows.append(row);
    return rows;
}

std::shared_ptr<KXVolumePlaceholder>
KXDestinationPathSelectionWizardStep::volumePlaceholderWithDiskUUID(const QString& diskUUID) const
{
    // Paths without a volume are looked up with a null UUID, so they all share one row.
    for (const auto& row : volumePlaceholders())
        if (row->diskUUID() == diskUUID)
            return row;
    return nullptr;
}

// Puts a path into the row of its volume and creates that row for the first path.
// setupDestinationPaths() uses it for known paths and addNewDestinationPath() for new ones.
void KXDestinationPathSelectionWizardStep::addDestinationPath(const KXDestinationPathRef& path)
{
    if (!path)
        return;
    KDTransactionGuard transaction(path->managedObjectContext(), QStringLiteral("addDestinationPath"));
    QString name = path->volumeName();
    if (name.isNull())
        name = QStringLiteral("?");
    const KXVolumeRef volume = path->volumeInfo();
    const QString diskUUID = volume ? volume->diskUuid() : QString();
    std::shared_ptr<KXVolumePlaceholder> row = volumePlaceholderWithDiskUUID(diskUUID);
    if (!row) {
        // Counts clips, not resources, by collecting their owners in a set: three resources that
        // belong to two clips give 2. The count is taken when the row is made.
        QSet<const KPObject*> clips;
        if (volume)
            for (const KXVideoResourceRef& resource : volume->videoResources())
                if (auto clip = std::dynamic_pointer_cast<KXVideoClip>(resource->owner()))
                    clips.insert(clip.get());
        row = std::make_shared<KXVolumePlaceholder>(volume, name, diskUUID, KXThumbnail::volumeIcon(path),
                                                    quint64(clips.size()));
        // The row joins the list before it is observed, because rowEnabledDidChange() ignores a
        // row that it cannot find there.
        addObjectToPlaceholders(row);
        // The callbacks hold a plain pointer, so the observations must end no later than the row.
        // They are kept per row, and removeDestinationPath() erases them before it takes the row
        // out.
        KXVolumePlaceholder* observed = row.get();
        auto& observations = mRowObservations[observed];
        observations.push_back(kpObserve(
            observed, QStringLiteral("enabled"), 0,
            [this, observed](const QString&, KPObject*, const KPKeyValueChange&) { rowEnabledDidChange(observed); }));
        observations.push_back(kpObserve(
            observed, KXVolumePlaceholder::selectedDestinationPathKey, 0,
            [this, observed](const QString&, KPObject*, const KPKeyValueChange&) { rowSelectedPathDidChange(observed); }));
    }
    row->addDestinationPath(path);
    // Selecting the row makes the remove and edit buttons act on the volume just added to.
    placeholderArrayController()->setSelectedObjects({kpObjectValue(row)});
    // The ID list is what listedPaths() and thus the output are built from; a path that is in a
    // row but not in this list would not be copied to.
    mDestinationPathIDs.append(KUManagedObjectCopying::permanentObjectID(path));
}

void KXDestinationPathSelectionWizardStep::selectDestinationPath(const KXDestinationPathRef& path)
{
    const KXVolumeRef volume = path ? path->volumeInfo() : nullptr;
    const auto row = volumePlaceholderWithDiskUUID(volume ? volume->diskUuid() : QString());
    // A path can be chosen only if it is already in the row of its volume, so addDestinationPath()
    // has to come first for a new one.
    if (!row || !row->destinationPaths().contains(path))
        return;
    // Setting the path that is already selected need not notify anyone, so the handler is called
    // directly in that case.
    if (row->selectedDestinationPath() == path)
        rowSelectedPathDidChange(row.get()); // the same path chosen again still marks the row
    else
        row->setSelectedDestinationPath(path);
}

KXDestinationPathRef KXDestinationPathSelectionWizardStep::destinationPathForFilePath(const QString& path) const
{
    // Both sides are cleaned before comparing, so "/V/Cards/" and "/V//Cards" count as the same
    // folder. The comparison is case-sensitive.
    const QString wanted = QDir::cleanPath(path);
    if (mMainContext)
        mMainContext->lock();
    KXDestinationPathRef found;
    for (const KXDestinationPathRef& listed : listedPaths()) {
        const QString absolute = listed->absolutePath();
        // A path without an absolute path is skipped, since its cleaned form would be empty and
        // equal to an empty search path.
        if (!absolute.isNull() && QDir::cleanPath(absolute) == wanted) {
            found = listed;
            break;
        }
    }
    if (mMainContext)
        mMainContext->unlock();
    return found;
}

void KXDestinationPathSelectionWizardStep::rowEnabledDidChange(KXVolumePlaceholder* row)
{
    // Finds the owning pointer for the row, which the list of marked placeholders needs. A row
    // that is not listed is ignored.
    std::shared_ptr<KXVolumePlaceholder> held;
    for (const auto& candidate : volumePlaceholders())
        if (candidate.get() == row)
            held = candidate;
    if (!held)
        return;
    // All paths of the volume are turned off first and the selected one is turned on again below,
    // so at most one stays enabled whatever the state was before.
    for (const KXDestinationPathRef& path : row->destinationPaths())
        path->setEnabled(false);
    QList<XBPlaceholderRef> marked = selectedPlaceholders();
    if (row->enabled() != 0) {
        if (const KXDestinationPathRef selected = row->selectedDestinationPath())
            selected->setEnabled(true);
        if (!mAllowMultipleSelection) {
            marked.clear();
            // Unmarking another row comes back into this function through its observer and changes
            // the marked placeholders. The local list was emptied beforehand and is stored at the
            // end, so it has the last word: marking B while A is marked leaves just B.
            for (const auto& other : volumePlaceholders())
                if (other.get() != row && other->enabled() != 0)
                    other->setEnabled(0);
        }
        if (!marked.contains(held))
            marked.append(held);
    } else {
        marked.removeAll(held);
    }
    // The marks are stored before the refresh, so that button states and output are computed from
    // the new situation.
    setSelectedPlaceholders(marked);
    updateButtonStates();
    updateOutput();
}

void KXDestinationPathSelectionWizardStep::rowSelectedPathDidChange(KXVolumePlaceholder* row)
{
    // Choosing a path also marks its row, as long as the volume can be selected; a row left
    // without a selected path is unmarked.
    const qint32 enabled = row->selectedDestinationPath() && row->isSelectable() ? 1 : 0;
    // When the mark stays the same, setting it would not be a change to observe, so the handler is
    // called directly to move the `enabled` flag to the new path. Otherwise the observer makes
    // that call.
    if (row->enabled() == enabled)
        rowEnabledDidChange(row); // a new path of a marked row becomes its enabled one
    else
        row->setEnabled(enabled);
}

void KXDestinationPathSelectionWizardStep::skipDidChange()
{
    // The button's title depends on skipping only where the step can be skipped; elsewhere the
    // title is left alone.
    if (isSkippable()) {
        setFinishButtonTitle(skip() ? QStringLiteral("Register Files") : QStringLiteral("Backup Files"));
        updateButtonStates();
        updateOutput();
    }
    // While skipping is on, the output holds no destinations, so the table is disabled to match.
    if (tableView())
        tableView()->setEnabled(!skip());
    // The value of this key is computed from other state, so the change is announced by hand.
    willChangeValueForKey(enableChecksumCheckBoxKey);
    didChangeValueForKey(enableChecksumCheckBoxKey);
}

void KXDestinationPathSelectionWizardStep::flagDidChange(const QString& key)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Saves just the flag that changed, translating its property key into the name used in the
    // defaults.
    if (key == kKXForceOverwriteKey)
        defaults.setBool(mForceOverwrite, kKXForceOverwriteDefault);
    else if (key == kKXSkipFileVerificationKey)
        defaults.setBool(mSkipFileVerification, kKXSkipVerificationDefault);
    else if (key == kKXGenerateReelFolderIconsKey)
        defaults.setInteger(mGenerateReelFolderIcons ? 1 : 0, kKXReelFolderIconsDefault);
    else if (key == kKXColorFinderLabelsKey)
        defaults.setInteger(mColorFinderLabels ? 1 : 0, kKXFinderLabelsDefault);
    // The output carries the options object, into which this copies the new flag.
    updateOutput();
}

void KXDestinationPathSelectionWizardStep::setFlag(const QString& key, bool& field, bool value)
{
    // Flags must be changed through here. Assigning the field directly would bypass the observers,
    // and neither the defaults nor the output would follow.
    changeValueForKey(key, [&] { field = value; });
}

void KXDestinationPathSelectionWizardStep::setForceOverwrite(bool value)
{
    setFlag(kKXForceOverwriteKey, mForceOverwrite, value);
}

void KXDestinationPathSelectionWizardStep::setGenerateReelFolderIcons(bool value)
{
    setFlag(kKXGenerateReelFolderIconsKey, mGenerateReelFolderIcons, value);
}

void KXDestinationPathSelectionWizardStep::setColorFinderLabels(bool value)
{
    setFlag(kKXColorFinderLabelsKey, mColorFinderLabels, value);
}

void KXDestinationPathSelectionWizardStep::setSkipFileVerification(bool value)
{
    setFlag(kKXSkipFileVerificationKey, mSkipFileVerification, value);
}

void KXDestinationPathSelectionWizardStep::setShowWildcardEditor(bool value)
{
    // Announced like the other flags, but this class does not observe it, so it is not saved.
    setFlag(QStringLiteral("showWildcardEditor"), mShowWildcardEditor, value);
}

bool KXDestinationPathSelectionWizardStep::canRemoveDestinationPath() const
{
    return placeholderArrayController() && !placeholderArrayController()->selectionIndexes().isEmpty();
}

void KXDestinationPathSelectionWizardStep::enumerationsDidChange()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Both identifiers are saved on either change, since the handler is not told which enumeration
    // it was.
    defaults.setString(kxCopyOptionsEnum(*mOptions, "hashMode")->selectedIdentifier(), kKXHashModeDefault);
    defaults.setString(kxCopyOptionsEnum(*mOptions, "wildcardHandling")->selectedIdentifier(), kKXWildcardHandlingDefault);
    updateOutput();
}

// Rebuilds the output from the flags and the library's current state. Every handler that changes a
// flag, a mark or the list ends here, so the output need not be patched piece by piece.
void KXDestinationPathSelectionWizardStep::updateOutput()
{
    if (!mOptions)
        return;
    // A skipped step gives an empty output, with neither destinations nor options.
    if (skip()) {
        setOutput({});
        return;
    }
    mOptions->setForceOverwrite(mForceOverwrite);
    mOptions->setShouldSkipVerification(mSkipFileVerification);
    mOptions->setGenerateReelFolderIcons(mGenerateReelFolderIcons);
    mOptions->setColorFinderLabels(mColorFinderLabels);
    QVariantList paths;
    // The lock covers both resolving the IDs and reading the paths.
    if (mMainContext)
        mMainContext->lock();
    for (const KXDestinationPathRef& path : listedPaths()) {
        const KXVolumeRef volume = path->volumeInfo();
        // A path counts when it is enabled, not deleted and not on an offline volume. One without
        // a volume, or with a volume whose offline state is unknown, is let through.
        if (path->enabled().value_or(false) && !(volume && volume->isOffline().value_or(false)) && !path->isDeleted())
            paths.append(kpObjectValue(path));
    }
    // Released before setOutput(), so whoever reacts to the new output does not run under the
    // context's lock.
    if (mMainContext)
        mMainContext->unlock();
    setOutput({{destinationPathsKey, paths}, {generalCopyOptionsKey, kpObjectValue(mOptions)}});
}

void KXDestinationPathSelectionWizardStep::updateSearchString()
{
    // The destinations are never filtered.
    placeholderArrayController()->setFilterPredicate(nullptr);
    placeholderArrayController()->rearrangeObjects();
}

bool KXDestinationPathSelectionWizardStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    // Both calls are needed as a pair: the first registers the enumeration observers and the
    // second removes them.
    return operation == KXWizardStepOperation::BecomeActive || operation == KXWizardStepOperation::ResignActive;
}

void KXDestinationPathSelectionWizardStep::becomeActive()
{
    KPNotificationCenter& center = KPNotificationCenter::defaultCenter();
    // The test keeps a second activation without a resignation in between from registering the
    // observers twice, which would handle each change twice.
    if (mEnumObservers.empty())
        for (KUEnum* enumeration :
             {kxCopyOptionsEnum(*mOptions, "hashMode").get(), kxCopyOptionsEnum(*mOptions, "wildcardHandling").get()})
            mEnumObservers.push_back(center.addObserver(KXEnumSelectedElementDidChangeNotification, enumeration,
                                                        [this](const KPNotification&) { enumerationsDidChange(); }));
    // Enumeration changes made while the step was inactive were not reported, so the output is
    // brought up to date here.
    updateOutput();
    updateButtonStates();
    layoutOptionsPanel();
}

void KXDestinationPathSelectionWizardStep::resignActive()
{
    for (KPNotificationCenter::Token token : mEnumObservers)
        KPNotificationCenter::defaultCenter().removeObserver(token);
    // Emptying the list lets the next becomeActive() register again and keeps the destructor from
    // removing the same tokens a second time.
    mEnumObservers.clear();
}

void KXDestinationPathSelectionWizardStep::setOutletViews(QWidget* destinationPathView, QWidget* optionsView,
                                                          QAbstractButton* toggleAdvancedButton)
{
    mDestinationPathView = destinationPathView;
    mOptionsView = optionsView;
    mToggleAdvancedButton = toggleAdvancedButton;
}

void KXDestinationPathSelectionWizardStep::layoutOptionsPanel()
{
    // mShowCopyOptions decides. A click has already flipped the checkable button, so its state and
    // arrow are set again from the field and cannot drift away from the panel.
    if (mToggleAdvancedButton) {
        mToggleAdvancedButton->setChecked(mShowCopyOptions);
        if (auto* tool = qobject_cast<QToolButton*>(mToggleAdvancedButton.data()))
            tool->setArrowType(mShowCopyOptions ? Qt::DownArrow : Qt::RightArrow);
    }
    if (mOptionsView)
        mOptionsView->setVisible(mShowCopyOptions);
}

void KXDestinationPathSelectionWizardStep::toggleAdvancedOptions(QObject*)
{
    changeValueForKey(QStringLiteral("showCopyOptions"), [&] { mShowCopyOptions = !mShowCopyOptions; });
    // initialize() reads this value the next time such a step is made.
    KPUserDefaults::standardUserDefaults().setBool(mShowCopyOptions, kKXShowAdvancedDefault);
    layoutOptionsPanel();
}

QString KXDestinationPathSelectionWizardStep::folderChooserStartFolder()
{
    const QString stored = KPUserDefaults::standardUserDefaults().stringForKey(kKXCopyDestinationDefault);
    // Starts in the folder chosen last, which createNewDestinationPath() saves, or in the home
    // folder before the first choice.
    return stored.isEmpty() ? QDir::homePath() : stored;
}

void KXDestinationPathSelectionWizardStep::createNewDestinationPath(QObject*)
{
    KPOpenPanelOptions options;
    options.title = QStringLiteral("Choose Destination Folder");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    options.canCreateDirectories = true;
    options.directory = folderChooserStartFolder();
    // The panel's answer may come after the step is gone, so the callback holds a weak pointer and
    // does nothing if it cannot be locked.
    std::weak_ptr<KPObject> weak = weak_from_this();
    QWidget* window = view() ? view()->window() : nullptr;
    KPPresenter::shared().presentOpenPanel(options, window, [weak](const KPPanelResult& result) {
        auto step = std::static_pointer_cast<KXDestinationPathSelectionWizardStep>(weak.lock());
        // A cancelled panel or one without a path changes nothing, not even the remembered start
        // folder.
        if (!step || result.response != KPModalResponseOK || result.paths.isEmpty())
            return;
        const QString folder = result.paths.first();
        KPUserDefaults::standardUserDefaults().setString(folder, kKXCopyDestinationDefault);
        // The path is passed on with a final slash: "/V/Cards" becomes "/V/Cards/".
        step->addNewDestinationPath(QStringLiteral("%1/").arg(folder));
    });
}

void KXDestinationPathSelectionWizardStep::setCurrentProjectProvider(std::function<KXFolderRef(KDManagedObjectContext*)> provider)
{
    // When set, the provider replaces the selection controller as the source of the project in
    // addNewDestinationPath().
    mCurrentProjectProvider = std::move(provider);
}

// Adds a chosen folder as a destination, or finds the listed one that matches it and says so. In
// both cases the path ends up selected and its row marked if the volume allows it.
void KXDestinationPathSelectionWizardStep::addNewDestinationPath(const QString& folderPath)
{
    if (!mMainContext)
        return;
    KXDestinationPathRef path;
    // The search is made only when a volume is found for the folder. It compares with the default
    // wildcard form and not the bare folder, because new paths are given that form below.
    if (XMManagedObjectContext::volumeForPath(mMainContext, folderPath, false))
        path = destinationPathForFilePath(KXDestinationPath::defaultWildcardPathForRelativePath(folderPath));
    if (!path) {
        {
            // This inner block closes the transaction before addDestinationPath() opens its own
            // and takes the path's ID.
            KDTransactionGuard transaction(mMainContext);
            const KXFolderRef project =
                mCurrentProjectProvider ? mCurrentProjectProvider(mMainContext)
                                        : KXSelectionController::sharedController()->currentProjectForContext(mMainContext);
            path = XMManagedObjectContext::insertNewPathWithFilePath(mMainContext, folderPath);
            // If no path can be inserted, the method ends without a row, an alert or a change of
            // selection.
            if (!path)
                return;
            path->setEnabled(true);
            // A missing key path is logged and no more: the destination is still added, without
            // its link to the project info.
            if (mProjectInfoKeyPath.isNull())
                KU_LOG_ERROR(kKXDestinationModule, QStringLiteral("Project info keyPath is nil"));
            else if (project)
                path->setValueForKey(kpObjectValue(project->projectInfo()), mProjectInfoKeyPath);
            // Read once before the setters, since the last of them replaces the relative path with
            // its wildcard form and both forms must start from the same folder.
            const QString relative = path->relativePath();
            path->setAttributedRelativePath(
                QVariant::fromValue(KXDestinationPath::defaultAttributedPathForRelativePath(relative)));
            path->setRelativePath(KXDestinationPath::defaultWildcardPathForRelativePath(relative));
        }
        addDestinationPath(path);
    } else {
        showDestinationPathAlreadyExistsAlert();
    }
    selectDestinationPath(path);
}

void KXDestinationPathSelectionWizardStep::showDestinationPathAlreadyExistsAlert()
{
    KPAlert alert;
    alert.messageText = QStringLiteral("Destination Path already exists");
    alert.informativeText =
        QStringLiteral("The chosen destination path already exists. It will be selected as a copy destination.");
    alert.buttons = {QStringLiteral("OK")};
    KPPresenter::shared().runModalAlert(alert);
}

// Deletes the chosen path of each selected row from the library, and then drops the rows left
// without a path. Other paths of the same volume stay, and so does their row.
void KXDestinationPathSelectionWizardStep::removeDestinationPath(QObject*)
{
    if (mMainContext) {
        KDTransactionGuard transaction(mMainContext);
        for (const QVariant& value : placeholderArrayController()->selectedObjects()) {
            const auto row = kpObjectFromValue<KXVolumePlaceholder>(value);
            const KXDestinationPathRef path = row ? row->selectedDestinationPath() : nullptr;
            if (!path)
                continue;
            // The path leaves its row and the ID list before it is deleted, so neither still
            // refers to it afterwards. Its ID is also read while the object exists.
            row->removeDestinationPath(path);
            mDestinationPathIDs.removeAll(path->objectID());
            KXDeletion::deleteDestinationPath(mMainContext, path);
        }
        mMainContext->processPendingChanges();
    }
    // Rows are dropped after the transaction's block has closed. The loop walks a copy of the
    // list, so removing a row does not disturb it.
    for (const auto& row : volumePlaceholders()) {
        if (row->countOfDestinationPaths() > 0)
            continue;
        // The observations go first, so no callback can arrive with the pointer of a row being
        // removed. The row is then taken from the marked placeholders too, which would otherwise
        // keep it.
        mRowObservations.erase(row.get());
        QList<XBPlaceholderRef> marked = selectedPlaceholders();
        marked.removeAll(row);
        setSelectedPlaceholders(marked);
        removeObjectFromPlaceholders(row);
    }
    updateButtonStates();
    updateOutput();
}

void KXDestinationPathSelectionWizardStep::setProvidedCopyItems(const QList<std::shared_ptr<KXCopyItem>>& items)
{
    // Any list ends the wait, even an empty one; the editor then falls back on placeholder texts.
    mProvidedCopyItems = items;
    mAwaitingCopyItems = false;
    updateEditButton();
}

void KXDestinationPathSelectionWizardStep::awaitProvidedCopyItems()
{
    // Old samples are dropped at once, so that no preview can be made against items of an earlier
    // selection.
    mProvidedCopyItems.clear();
    mAwaitingCopyItems = true;
    updateEditButton();
}

void KXDestinationPathSelectionWizardStep::updateEditButton()
{
    // The button is found by the object name given in the layout builder; before the panel exists
    // there is nothing to update.
    if (mDestinationPathView)
        if (auto* edit = mDestinationPathView->findChild<QPushButton*>(QStringLiteral("editDestinationButton")))
            edit->setEnabled(canEditDestinationPath());
}

void KXDestinationPathSelectionWizardStep::editDestinationPath(QObject*)
{
    // The editor previews against the sample items; while they are being made it stays closed.
    if (mAwaitingCopyItems)
        return;
    const QVariantList selected = placeholderArrayController()->selectedObjects();
    // The editor handles one path, so the first selected row is used, with the path chosen in its
    // pop-up.
    const auto row = selected.isEmpty() ? nullptr : kpObjectFromValue<KXVolumePlaceholder>(selected.first());
    if (!row) {
        KU_LOG_ERROR(kKXDestinationModule, QStringLiteral("Tried to edit destination path with no selection"));
        return;
    }
    const KXDestinationPathRef path = row->selectedDestinationPath();
    if (!path) {
        KU_LOG_ERROR(kKXDestinationModule,
                     QStringLiteral("Tried to edit destination path with no destination path present"));
        return;
    }
    // The member keeps the wizard alive after this method returns, while its sheet is open. The
    // next edit replaces it, and a null result means that no editor could be made.
    mEditorWizard = KXDestinationPathEditorWizard::create(path, mProvidedCopyItems);
    if (mEditorWizard)
        mEditorWizard->startWizard(this);
}

// Makes the flags and the computed values readable by key, as the check boxes in the layout need.
// Keys not handled here go to the base class.
QVariant KXDestinationPathSelectionWizardStep::valueForKey(const QString& key) const
{
    if (key == kKXForceOverwriteKey)
        return mForceOverwrite;
    if (key == kKXSkipFileVerificationKey)
        return mSkipFileVerification;
    if (key == kKXGenerateReelFolderIconsKey)
        return mGenerateReelFolderIcons;
    if (key == kKXColorFinderLabelsKey)
        return mColorFinderLabels;
    if (key == QLatin1String("allowMultipleSelection"))
        return mAllowMultipleSelection;
    if (key == QLatin1String("showCopyOptions"))
        return mShowCopyOptions;
    if (key == QLatin1String("showWildcardEditor"))
        return mShowWildcardEditor;
    if (key == enableChecksumCheckBoxKey)
        return enableChecksumCheckBox();
    if (key == canRemoveDestinationPathKey)
        return canRemoveDestinationPath();
    if (key == QLatin1String("options"))
        return kpObjectValue(mOptions);
    return KXTableWizardStepController::valueForKey(key);
}

// Writes by key pass through the named setters, so they reach the observers like direct calls.
// Keys without a setter here, such as "showCopyOptions", go to the base class.
void KXDestinationPathSelectionWizardStep::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kKXForceOverwriteKey)
        setForceOverwrite(value.toBool());
    else if (key == kKXSkipFileVerificationKey)
        setSkipFileVerification(value.toBool());
    else if (key == kKXGenerateReelFolderIconsKey)
        setGenerateReelFolderIcons(value.toBool());
    else if (key == kKXColorFinderLabelsKey)
        setColorFinderLabels(value.toBool());
    else if (key == QLatin1String("showWildcardEditor"))
        setShowWildcardEditor(value.toBool());
    else if (key == canRemoveDestinationPathKey) {
        // Stores nothing: observers read the value again.
        willChangeValueForKey(canRemoveDestinationPathKey);
        didChangeValueForKey(canRemoveDestinationPathKey);
    } else
        KXTableWizardStepController::setValueForKey(value, key);
}

QStringList KXDestinationPathSelectionWizardStep::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Names the two inputs of this computed value, so that a change of either also counts as a
    // change of it.
    if (key == enableChecksumCheckBoxKey)
        return {skipKey, kKXSkipFileVerificationKey};
    return KXTableWizardStepController::keyPathsForValuesAffectingValueForKey(key);
}
