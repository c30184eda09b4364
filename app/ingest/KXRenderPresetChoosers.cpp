/*
 * Shows and edits a project's render configurations, the preset each one uses, and the project's
 * own list of presets. Array controllers hold the lists and selections; the methods change the
 * model inside named transactions and then refresh the widgets by hand. The configuration chooser
 * and the detail view share one array controller, so the selected row decides which preset the
 * codec and size pop-ups edit. Choosing a preset gives the configuration a deep copy, so those
 * edits leave the project's preset as it was. The configurations fit for rendering are kept as a
 * separate list, published under a key that others can observe.
 */
#include "app/ingest/KXRenderPresetChoosers.h"

#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "extensions/strings/KUStringUnique.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPPopUpButton.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVolumeController.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"
#include "shared/media/KXRenderPresetDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

KP_REGISTER_CLASS(KXRenderPresetChooserViewController, KUViewController);
KP_REGISTER_CLASS(KXRenderConfigurationChooserViewController, KUViewController);
KP_REGISTER_CLASS(KXRenderPresetDetailViewController, KUViewController);

namespace {
// Values that don't hold a T are left out, so the result can be shorter than the input and its
// indexes need not match.
template <typename T> QList<std::shared_ptr<T>> kxRenderObjects(const QVariantList& values)
{
    QList<std::shared_ptr<T>> objects;
    for (const QVariant& value : values)
        if (auto object = kpObjectFromValue<T>(value))
            objects.append(object);
    return objects;
}

template <typename T> QVariantList kxRenderValues(const QList<std::shared_ptr<T>>& objects)
{
    QVariantList values;
    for (const auto& object : objects)
        values.append(kpObjectValue(object));
    return values;
}

// Runs the change in the main context inside one named transaction.
template <typename Change> void kxRenderTransaction(KDManagedObjectContext* context, const QString& name, Change&& change)
{
    // Without a context the change still runs, just with no lock and no transaction. Callers whose
    // change needs a context have to test for it themselves.
    if (!context) {
        change();
        return;
    }
    // The lock spans the start of the transaction, the change and its end, so the whole step
    // happens under one hold. The change runs before this function returns, which lets callers
    // capture local variables by reference.
    context->lock();
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(name);
    change();
    context->endTransaction(transaction);
    context->unlock();
}

// Icon themes are missing on some platforms, so a null themed icon is replaced with the style's
// file icon.
QIcon kxRenderPresetIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("video-x-generic"));
    return themed.isNull() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : themed;
}

// The preset table's drags: the chooser writes the rows (one at most) to a pasteboard.
class KXRenderPresetTable : public QTableWidget
{
public:
    KXRenderPresetTable(KXRenderPresetChooserViewController* chooser, QWidget* parent)
        : QTableWidget(0, 2, parent), mChooser(chooser)
    {
        // Rows can be dragged out, but the table accepts no drops.
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
    }

protected:
    // Qt passes one item per cell, so a selected row comes twice here, once for each column: the
    // cells (3,0) and (3,1) become the single row 3. Without this the chooser would see two rows
    // and refuse the drag.
    QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override
    {
        QList<qsizetype> rows;
        for (const QTableWidgetItem* item : items)
            if (item && !rows.contains(item->row()))
                rows.append(item->row());
        std::sort(rows.begin(), rows.end());
        KPPasteboard pasteboard;
        // With null data Qt starts no drag, so a refusal by the chooser simply means nothing
        // happens.
        if (!mChooser || !mChooser->tableViewWriteRowsWithIndexesToPasteboard(rows, pasteboard))
            return nullptr;
        return pasteboard.makeMimeData();
    }

private:
    // Not owned: the chooser's view contains this table, not the other way round.
    KXRenderPresetChooserViewController* mChooser;
};

// The object names set here are also lookup keys: the chooser finds its table as "presetTable"
// once the view has loaded. A renamed widget has to be renamed there too.
QWidget* kxBuildPresetChooser(KPResponder& owner)
{
    auto* chooser = dynamic_cast<KXRenderPresetChooserViewController*>(&owner);
    if (!chooser)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXRenderPresetChooserViewController"));
    auto* layout = new QVBoxLayout(view);
    auto* table = new KXRenderPresetTable(chooser, view);
    table->setObjectName(QStringLiteral("presetTable"));
    table->setAccessibleName(QStringLiteral("Presets"));
    table->setHorizontalHeaderLabels({QStringLiteral("Preset"), QStringLiteral("Settings")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+"), view);
    add->setObjectName(QStringLiteral("addPresetButton"));
    add->setAccessibleName(QStringLiteral("Add Preset"));
    auto* remove = new QPushButton(QStringLiteral("-"), view);
    remove->setObjectName(QStringLiteral("deletePresetButton"));
    remove->setAccessibleName(QStringLiteral("Delete Preset"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    QObject::connect(add, &QPushButton::clicked, add, [chooser] { chooser->addRenderPreset(); });
    QObject::connect(remove, &QPushButton::clicked, remove, [chooser] { chooser->deleteRenderPreset(); });
    // Carries the user's selection from the table to the array controller, which the delete action
    // reads. updateTable works in the other direction and blocks this signal, so refilling the
    // table can't overwrite the stored selection.
    QObject::connect(table, &QTableWidget::itemSelectionChanged, table, [chooser, table] {
        QList<qsizetype> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        chooser->presetArrayController()->setSelectionIndexes(rows);
    });
    return view;
}

// The registered name has to match the one the layout is loaded under; the builder then runs with
// the controller as owner.
const KPLayoutRegistration kKXRenderPresetChooserLayout("KXRenderPresetChooserViewController", kxBuildPresetChooser);

// A configuration's row: clicking anywhere on it selects it.
class KXRenderConfigurationRow : public QFrame
{
public:
    KXRenderConfigurationRow(std::function<void()> select, QWidget* parent) : QFrame(parent), mSelect(std::move(select))
    {
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
    }

protected:
    // The press selects the row and then goes on to the frame's normal handling. Qt passes presses
    // that a child ignores up to its parent, so clicking the path label selects the row as well.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (mSelect)
            mSelect();
        QFrame::mousePressEvent(event);
    }

private:
    std::function<void()> mSelect;
};

// Makes an empty frame for the list: the rows themselves are added later by updateRows.
QWidget* kxBuildConfigurationChooser(KPResponder& owner)
{
    auto* chooser = dynamic_cast<KXRenderConfigurationChooserViewController*>(&owner);
    if (!chooser)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXRenderConfigurationChooserViewController"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(view);
    scroll->setObjectName(QStringLiteral("configurationTable"));
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    rows->setObjectName(QStringLiteral("configurationRows"));
    rows->setAccessibleName(QStringLiteral("Render Configurations"));
    auto* rowsLayout = new QVBoxLayout(rows);
    // This stretch has to stay the last item of the layout. updateRows inserts its rows in front
    // of it, so a short list stays packed at the top.
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+"), view);
    add->setObjectName(QStringLiteral("addConfigurationButton"));
    add->setAccessibleName(QStringLiteral("Add Configuration"));
    auto* remove = new QPushButton(QStringLiteral("-"), view);
    remove->setObjectName(QStringLiteral("removeConfigurationButton"));
    remove->setAccessibleName(QStringLiteral("Remove Configuration"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    QObject::connect(add, &QPushButton::clicked, add, [chooser] { chooser->addRenderConfiguration(); });
    QObject::connect(remove, &QPushButton::clicked, remove, [chooser] { chooser->removeRenderConfiguration(); });
    // Hands the rows widget to viewDidLoad through a property, so the controller need not search
    // the scroll area for it.
    view->setProperty("kxRowsView", QVariant::fromValue<QObject*>(rows));
    return view;
}

const KPLayoutRegistration kKXRenderConfigurationChooserLayout("KXRenderConfigurationChooserViewController",
                                                               kxBuildConfigurationChooser);

// The tab widget must itself be the returned view, since viewDidLoad casts the view to QTabWidget
// and does nothing more if that fails. Each page's object name serves as its identifier when tabs
// are hidden or filled.
QWidget* kxBuildPresetDetail(KPResponder& owner)
{
    auto* detail = dynamic_cast<KXRenderPresetDetailViewController*>(&owner);
    if (!detail)
        return nullptr;
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("KXRenderPresetDetailViewController"));
    auto* movie = new QWidget(tabs);
    movie->setObjectName(QStringLiteral("export"));
    auto* form = new QFormLayout(movie);
    auto* codec = new QComboBox(movie);
    codec->setObjectName(QStringLiteral("codecPopUp"));
    codec->setAccessibleName(QStringLiteral("Codec"));
    // The item data holds the element's identifier. Reading a choice and showing the current value
    // both go by that identifier, so neither depends on the names or the order of the entries.
    for (const KREnumElementRef& element : KREnumCodec().elements())
        codec->addItem(element->name(), element->identifier());
    auto* size = new QComboBox(movie);
    size->setObjectName(QStringLiteral("outputSizePopUp"));
    size->setAccessibleName(QStringLiteral("Output Size"));
    for (const KREnumElementRef& element : KREnumOutputSize().elements())
        size->addItem(element->name(), element->identifier());
    auto* sizeText = new QLabel(movie);
    sizeText->setObjectName(QStringLiteral("outputSizeDescription"));
    form->addRow(QStringLiteral("Codec:"), codec);
    form->addRow(QStringLiteral("Size:"), size);
    form->addRow(QString(), sizeText);
    tabs->addTab(movie, QStringLiteral("Movie"));
    // The three raw format pages share the label name "rawSettings". That works because the label
    // is looked up inside one page at a time, and the Movie page, which has none, is told apart by
    // it.
    for (const auto& [identifier, title] :
         {std::pair{"dng", "DNG"}, std::pair{"arriRaw", "ARRIRAW"}, std::pair{"r3d", "RED"}}) {
        auto* tab = new QWidget(tabs);
        tab->setObjectName(QString::fromLatin1(identifier));
        auto* tabLayout = new QVBoxLayout(tab);
        auto* text = new QLabel(tab);
        text->setObjectName(QStringLiteral("rawSettings"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        tabLayout->addWidget(text);
        tabLayout->addStretch(1);
        tabs->addTab(tab, QString::fromLatin1(title));
    }
    return tabs;
}

const KPLayoutRegistration kKXRenderPresetDetailLayout("KXRenderPresetDetailViewController", kxBuildPresetDetail);

// Gives the preset of the first selected configuration, or null when nothing is selected or the
// configuration has no preset yet.
KXRenderPresetRef kxSelectedPreset(KPArrayController* configurations)
{
    const QVariantList selected = configurations ? configurations->selectedObjects() : QVariantList();
    const auto configuration = selected.isEmpty() ? nullptr : kpObjectFromValue<KXRenderConfiguration>(selected.first());
    return configuration ? configuration->renderPreset() : nullptr;
}
} // namespace

// The preset chooser.

KXRenderPresetChooserViewController::KXRenderPresetChooserViewController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection)), mPresetArrayController(std::make_shared<KPArrayController>())
{
    // selectionIsNotEmpty is computed on demand, so there is nothing to store: the empty change
    // just tells observers to read it again. This also happens when the selection moves from one
    // row to another and the value stays true.
    mSelectionObservation = kpObserve(
        mPresetArrayController.get(), QStringLiteral("selectionIndexes"), 0,
        [this](const QString&, KPObject*, const KPKeyValueChange&) { changeValueForKey(selectionIsNotEmptyKey, [] {}); });
}

// The observation's handler uses this object, so it ends before the members are destroyed.
KXRenderPresetChooserViewController::~KXRenderPresetChooserViewController()
{
    mSelectionObservation.reset();
}

KDManagedObjectContext* KXRenderPresetChooserViewController::context() const
{
    KXSelectionController* selection = mSelection ? mSelection.get() : KXSelectionController::sharedController().get();
    return selection ? selection->mainContext() : nullptr;
}

// Goes from the project folder to its project info. A missing selection controller or folder gives
// null, which the lists treat as a project without presets.
KXProjectInfoRef KXRenderPresetChooserViewController::currentProject() const
{
    KXSelectionController* selection = mSelection ? mSelection.get() : KXSelectionController::sharedController().get();
    const KXFolderRef project = selection ? selection->currentProject() : nullptr;
    return project ? project->projectInfo() : nullptr;
}

void KXRenderPresetChooserViewController::viewDidLoad()
{
    KUViewController::viewDidLoad();
    mTable = view() ? view()->findChild<QTableWidget*>(QStringLiteral("presetTable")) : nullptr;
    reloadPresets();
}

// Lists the project's presets from oldest to newest. The sort is stable, so presets with the same
// creation date keep the order in which the project gave them. Without a project the table is
// emptied.
void KXRenderPresetChooserViewController::reloadPresets()
{
    const KXProjectInfoRef project = currentProject();
    QList<KXRenderPresetRef> presets = project ? project->renderPresets() : QList<KXRenderPresetRef>();
    std::stable_sort(presets.begin(), presets.end(), [](const KXRenderPresetRef& a, const KXRenderPresetRef& b) {
        return a->creationDate() < b->creationDate();
    });
    mPresetArrayController->setContent(kxRenderValues(presets));
    updateTable();
}

// Copies the array controller's content and selection into the table. It does nothing until the
// view has loaded, so the list can be reloaded before that.
void KXRenderPresetChooserViewController::updateTable()
{
    if (!mTable)
        return;
    // Clearing and selecting rows below would otherwise send selection signals, and their handler
    // would write half-finished selections back into the array controller.
    const QSignalBlocker blocker(mTable);
    const QVariantList presets = mPresetArrayController->arrangedObjects();
    mTable->setRowCount(int(presets.size()));
    for (qsizetype row = 0; row < presets.size(); ++row) {
        const auto preset = kpObjectFromValue<KXRenderPreset>(presets[row]);
        // A value that holds no preset keeps its row, with nothing new put in it. Table rows
        // therefore stay equal to array indexes, which dragging and selecting rely on.
        if (!preset)
            continue;
        mTable->setItem(int(row), 0, new QTableWidgetItem(kxRenderPresetIcon(), preset->name()));
        mTable->setItem(int(row), 1, new QTableWidgetItem(KXRenderPresetDisplay::shortDescription(*preset)));
    }
    mTable->clearSelection();
    for (qsizetype row : mPresetArrayController->selectionIndexes())
        mTable->selectRow(int(row));
}

// Adds a preset with default settings, ProRes 422 at full HD, and selects it. Without a context or
// a current project nothing is added.
void KXRenderPresetChooserViewController::addRenderPreset(QObject*)
{
    QStringList names;
    for (const QVariant& value : mPresetArrayController->arrangedObjects())
        if (const auto preset = kpObjectFromValue<KXRenderPreset>(value))
            names.append(preset->name());
    // The name is made unique among the presets now listed, so a second new preset doesn't also
    // end up as "Untitled".
    const QString name = KUStringUnique::uniqueStringWithRivals(QStringLiteral("Untitled"), names);
    KRQuicktimeExportSettings settings;
    settings.setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(KREnumCodec::proRes422()));
    settings.setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(KREnumOutputSize::fullHD()));
    // The settings are stored in serialized form under "export", as one entry of the preset's
    // configuration map.
    const QVariantMap configuration{{QStringLiteral("export"), settings.serializationDictionary()}};
    KDManagedObjectContext* context = this->context();
    KXSelectionController* selection = mSelection ? mSelection.get() : KXSelectionController::sharedController().get();
    const KXFolderRef project = selection ? selection->currentProject() : nullptr;
    if (!context || !project)
        return;
    KXRenderPresetRef added;
    kxRenderTransaction(context, QStringLiteral("Add Render Preset"), [&] {
        added = XMManagedObjectContext::insertNewRenderPresetWithName(context, name, configuration, project);
    });
    // The reload puts the new preset into the array controller, which has to happen before it can
    // be selected there. The reload also refreshes the table, but with the earlier selection,
    // hence the second updateTable at the end.
    reloadPresets();
    if (added)
        mPresetArrayController->setSelectedObjects({kpObjectValue(added)});
    updateTable();
}

// Beeps when no preset is selected. Configurations that got this preset from their menu are not
// affected by the deletion, since each was given its own copy.
void KXRenderPresetChooserViewController::deleteRenderPreset(QObject*)
{
    const QVariantList selected = mPresetArrayController->selectedObjects();
    const auto preset = selected.isEmpty() ? nullptr : kpObjectFromValue<KXRenderPreset>(selected.first());
    if (!preset) {
        QApplication::beep();
        return;
    }
    KDManagedObjectContext* context = this->context();
    kxRenderTransaction(context, QStringLiteral("Delete Render Preset"), [&] {
        if (context)
            context->deleteObject(preset);
    });
    reloadPresets();
}

// Accepts exactly one row that lies inside the list; no rows, two rows or an outdated index give
// false, and mimeData then returns null.
bool KXRenderPresetChooserViewController::tableViewWriteRowsWithIndexesToPasteboard(const QList<qsizetype>& rows,
                                                                                    KPPasteboard& pasteboard)
{
    if (rows.size() != 1)
        return false;
    const QVariantList presets = mPresetArrayController->arrangedObjects();
    if (rows.first() < 0 || rows.first() >= presets.size())
        return false;
    const auto preset = kpObjectFromValue<KXRenderPreset>(presets[rows.first()]);
    // The context comes from the preset itself, not from the selection controller, so the lock is
    // taken on the context that the preset belongs to.
    KDManagedObjectContext* context = preset ? dynamic_cast<KDManagedObjectContext*>(preset->managedObjectContext()) : nullptr;
    if (!preset || !context)
        return false;
    context->lock();
    KXDragNDrop::writeManagedObject(context, preset, KXRenderPresetDragType, pasteboard);
    context->unlock();
    return true;
}

bool KXRenderPresetChooserViewController::selectionIsNotEmpty() const
{
    return !mPresetArrayController->selectionIndexes().isEmpty();
}

// Makes the computed flag readable by key, under the same name the constructor's observation
// announces.
QVariant KXRenderPresetChooserViewController::valueForKey(const QString& key) const
{
    if (key == selectionIsNotEmptyKey)
        return selectionIsNotEmpty();
    return KUViewController::valueForKey(key);
}

// The configuration chooser.

KXRenderConfigurationChooserViewController::KXRenderConfigurationChooserViewController(
    std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection)), mConfigurationArrayController(std::make_shared<KPArrayController>()),
      mDetail(std::make_shared<KXRenderPresetDetailViewController>())
{
    // The detail view gets the very same array controller, not a copy, so it reads this chooser's
    // selection directly. It is not told about changes that way: this class calls
    // updateFromSelection when something has changed.
    mDetail->setConfigurationArrayController(mConfigurationArrayController);
}

// The volume handler captures this object, so it is taken off the notification center first. The
// observations go next, while the array controller still exists.
KXRenderConfigurationChooserViewController::~KXRenderConfigurationChooserViewController()
{
    if (mVolumesObserver)
        KPNotificationCenter::defaultCenter().removeObserver(mVolumesObserver);
    mConfigurationObservations.clear();
    mSelectionObservation.reset();
}

KDManagedObjectContext* KXRenderConfigurationChooserViewController::context() const
{
    KXSelectionController* selection = mSelection ? mSelection.get() : KXSelectionController::sharedController().get();
    return selection ? selection->mainContext() : nullptr;
}

KXProjectInfoRef KXRenderConfigurationChooserViewController::currentProject() const
{
    KXSelectionController* selection = mSelection ? mSelection.get() : KXSelectionController::sharedController().get();
    const KXFolderRef project = selection ? selection->currentProject() : nullptr;
    return project ? project->projectInfo() : nullptr;
}

QList<KXRenderConfigurationRef> KXRenderConfigurationChooserViewController::listedConfigurations() const
{
    return kxRenderObjects<KXRenderConfiguration>(mConfigurationArrayController->arrangedObjects());
}

// Picks up the rows widget that the layout builder left in a property, then starts the setup. Both
// pointers have to be set before awakeFromNib, whose last step fills the rows.
void KXRenderConfigurationChooserViewController::viewDidLoad()
{
    KUViewController::viewDidLoad();
    if (QWidget* loaded = view()) {
        mRowsView = qobject_cast<QWidget*>(loaded->property("kxRowsView").value<QObject*>());
        mRowsLayout = mRowsView ? qobject_cast<QVBoxLayout*>(mRowsView->layout()) : nullptr;
    }
    awakeFromNib();
}

// Sorts by creation date, oldest first, with equal dates kept in the given order. This touches
// just the array controller; observing the configurations and drawing the rows are left to the
// caller.
void KXRenderConfigurationChooserViewController::reloadConfigurations()
{
    const KXProjectInfoRef project = currentProject();
    QList<KXRenderConfigurationRef> configurations =
        project ? project->renderConfigurations() : QList<KXRenderConfigurationRef>();
    std::stable_sort(configurations.begin(), configurations.end(),
                     [](const KXRenderConfigurationRef& a, const KXRenderConfigurationRef& b) {
                         return a->creationDate() < b->creationDate();
                     });
    mConfigurationArrayController->setContent(kxRenderValues(configurations));
}

void KXRenderConfigurationChooserViewController::awakeFromNib()
{
    // The setup runs once. A second pass would register another volume observer and would put back
    // the saved selection over the current one.
    if (mSetUp || !mConfigurationArrayController)
        return;
    mSetUp = true;
    reloadConfigurations();
    const qsizetype count = mConfigurationArrayController->arrangedObjects().size();
    // Read unsigned: a negative index counts as too large.
    quint64 index = quint64(KPUserDefaults::standardUserDefaults().integerForKey(lastSelectionIndexKey));
    // Examples: a saved 5 with 3 configurations becomes 0, and a saved -1 turns into the largest
    // 64-bit number and becomes 0 too. A saved 2 with 3 configurations is kept.
    if (index >= quint64(count))
        index = 0;
    // An empty list gets no selection, as index 0 would not exist.
    if (count > 0)
        mConfigurationArrayController->setSelectionIndexes({qsizetype(index)});
    // Set up after the saved selection is restored, so that restoring it does not write to the
    // user defaults or redraw anything. From here on each selection change is saved, announced,
    // shown in the detail view and shown in the row colors.
    mSelectionObservation = kpObserve(mConfigurationArrayController.get(), QStringLiteral("selectionIndexes"), 0,
                                      [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                          KPUserDefaults::standardUserDefaults().setInteger(
                                              mConfigurationArrayController->selectionIndex(), lastSelectionIndexKey);
                                          changeValueForKey(selectionIsNotEmptyKey, [] {});
                                          if (mDetail)
                                              mDetail->updateFromSelection();
                                          updateRows();
                                      });
    for (const KXRenderConfigurationRef& configuration : listedConfigurations())
        observeConfiguration(configuration);
    // Fills the list of usable configurations for the first time; the observations above report
    // later changes alone.
    updateEnabledExportConfigurations();
    mVolumesObserver = KPNotificationCenter::defaultCenter().addObserver(
        KXMountedVolumesChangedNotification, nullptr, [this](const KPNotification&) { mountedVolumesDidChange(); }, this);
    updateRows();
}

// Entries are keyed by the raw pointer of the configuration, so an entry has to be erased when its
// configuration is removed. removeRenderConfiguration does this through
// stopObservingConfiguration.
void KXRenderConfigurationChooserViewController::observeConfiguration(const KXRenderConfigurationRef& configuration)
{
    if (!configuration)
        return;
    std::vector<KPKeyValueObservation>& observations = mConfigurationObservations[configuration.get()];
    // Old observations are dropped first, so observing a configuration twice doesn't make each
    // change arrive twice.
    observations.clear();
    // These are the two settings of a configuration that updateEnabledExportConfigurations tests.
    // Whether its destination is online is followed through the volume notification instead.
    for (const QString& key : {QStringLiteral("enabled"), QStringLiteral("renderPreset")})
        observations.push_back(
            kpObserve(configuration.get(), key, 0,
                      [this](const QString&, KPObject*, const KPKeyValueChange&) { updateEnabledExportConfigurations(); }));
}

// Erasing the entry destroys its observations, which ends them. A configuration that was never
// observed is no problem, as erasing a missing key does nothing.
void KXRenderConfigurationChooserViewController::stopObservingConfiguration(const KXRenderConfiguration* configuration)
{
    mConfigurationObservations.erase(configuration);
}

// The panel answers through a handler, perhaps after this chooser is gone, so the handler holds a
// weak reference. A cancelled panel or an empty result adds nothing, and just the first chosen
// folder is used.
void KXRenderConfigurationChooserViewController::addRenderConfiguration(QObject*)
{
    KPOpenPanelOptions options;
    options.title = QStringLiteral("Choose Render Destination");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.canCreateDirectories = true;
    QWidget* window = view() ? view()->window() : nullptr;
    std::weak_ptr<KPObject> weak = weak_from_this();
    KPPresenter::shared().presentOpenPanel(options, window, [weak](const KPPanelResult& result) {
        const auto self = std::dynamic_pointer_cast<KXRenderConfigurationChooserViewController>(weak.lock());
        if (self && result.response == KPModalResponseOK && !result.paths.isEmpty())
            self->addRenderConfigurationWithPath(result.paths.first());
    });
}

void KXRenderConfigurationChooserViewController::addRenderConfigurationWithPath(const QString& path)
{
    KDManagedObjectContext* context = this->context();
    KXSelectionController* selection = mSelection ? mSelection.get() : KXSelectionController::sharedController().get();
    const KXFolderRef project = selection ? selection->currentProject() : nullptr;
    if (!context || !project || path.isEmpty())
        return;
    // Folder paths are stored with a closing slash: "/Media/Out" becomes "/Media/Out/", and a path
    // that already ends in one is left alone.
    const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    KXRenderConfigurationRef added;
    // Observing starts inside the transaction, right after the insert. A failed insert gives null,
    // which observeConfiguration ignores and the test below turns into an early return.
    kxRenderTransaction(context, QStringLiteral("Add Render Configuration"), [&] {
        added = XMManagedObjectContext::insertNewRenderConfigurationWithPath(context, folder, nullptr, project);
        observeConfiguration(added);
    });
    if (!added)
        return;
    // The new configuration is appended by hand instead of reloading the list. At the end is also
    // where sorting by creation date would put it. The test keeps it from being listed twice if it
    // is already there.
    QVariantList content = mConfigurationArrayController->content();
    if (!content.contains(kpObjectValue(added)))
        content.append(kpObjectValue(added));
    mConfigurationArrayController->setContent(content);
    // Selecting it runs the selection observer, so the new index is saved and the detail view
    // follows.
    mConfigurationArrayController->setSelectedObjects({kpObjectValue(added)});
    updateEnabledExportConfigurations();
    updateRows();
}

void KXRenderConfigurationChooserViewController::removeRenderConfiguration(QObject*)
{
    const QVariantList selected = mConfigurationArrayController->selectedObjects();
    const auto configuration = selected.isEmpty() ? nullptr : kpObjectFromValue<KXRenderConfiguration>(selected.first());
    if (!configuration)
        return;
    // Read before the removal, because removing the object can change the selection index.
    const qsizetype index = mConfigurationArrayController->selectionIndex();
    KDManagedObjectContext* context = this->context();
    kxRenderTransaction(context, QStringLiteral("Remove Render Configuration"), [&] {
        // Observing ends before the deletion, so changes made to the configuration while it is
        // deleted don't set off a recount in the middle of the transaction.
        stopObservingConfiguration(configuration.get());
        if (context)
            context->deleteObject(configuration);
    });
    mConfigurationArrayController->removeObject(kpObjectValue(configuration));
    // The row above takes over the selection. Removing index 2 of 3 selects index 1; removing
    // index 0 of 3 selects the former second row, now at 0; removing the last remaining row leaves
    // no index 0, so the selection is cleared.
    const qsizetype next = index > 0 ? index - 1 : 0;
    if (next < mConfigurationArrayController->arrangedObjects().size())
        mConfigurationArrayController->setSelectionIndexes({next});
    else
        mConfigurationArrayController->setSelectionIndexes({});
    updateEnabledExportConfigurations();
    updateRows();
}

// Collects the listed configurations that could render now: not deleted, enabled, with a preset,
// and with a destination that is not offline. An enabled flag that was never set counts as off.
void KXRenderConfigurationChooserViewController::updateEnabledExportConfigurations()
{
    QList<KXRenderConfigurationRef> usable;
    for (const KXRenderConfigurationRef& configuration : listedConfigurations()) {
        if (configuration->isDeleted())
            continue;
        const KXDestinationPathRef destination = configuration->destinationPath();
        // Only a known destination can rule a configuration out here; one without a destination
        // path goes on to the next test.
        if (destination && !destination->isOnline())
            continue;
        if (!configuration->enabled().value_or(false) || !configuration->renderPreset())
            continue;
        usable.append(configuration);
    }
    // The lists are compared by object, so observers hear of a configuration that joins, leaves or
    // moves, but not of a changed codec inside a preset. Dropping equal lists also means that
    // callers may ask for a recount as often as they like.
    if (usable == mEnabledExportConfigurations)
        return;
    // The assignment happens inside the change call, so that observers of the key are told about
    // it.
    changeValueForKey(enabledExportConfigurationsKey, [&] { mEnabledExportConfigurations = usable; });
}

// A drive that comes or goes changes no setting of a configuration, so nothing else would trigger
// the recount or update the "(Offline)" mark in the rows.
void KXRenderConfigurationChooserViewController::mountedVolumesDidChange()
{
    updateEnabledExportConfigurations();
    updateRows();
}

QList<KXRenderPresetMenuItem>
KXRenderConfigurationChooserViewController::presetMenuForConfiguration(const KXRenderConfigurationRef& configuration,
                                                                       int* selectedItem) const
{
    // Stays at -1 when no preset matches, and the caller then shows its placeholder entry.
    if (selectedItem)
        *selectedItem = -1;
    const KXProjectInfoRef project = currentProject();
    QList<KXRenderPresetRef> presets = project ? project->renderPresets() : QList<KXRenderPresetRef>();
    std::stable_sort(presets.begin(), presets.end(), [](const KXRenderPresetRef& a, const KXRenderPresetRef& b) {
        return a->creationDate() < b->creationDate();
    });
    const KXRenderPresetRef current = configuration ? configuration->renderPreset() : nullptr;
    QList<KXRenderPresetMenuItem> items;
    for (const KXRenderPresetRef& preset : presets) {
        // Deleted presets are skipped, so the menu index has to be counted from the items added so
        // far and not from the position in the sorted list.
        if (preset->isDeleted())
            continue;
        KXRenderPresetMenuItem item;
        item.title = preset->name();
        item.attributedTitle = twoLinerWithFirstLine(preset->name(), KXRenderPresetDisplay::shortDescription(*preset));
        item.icon = kxRenderPresetIcon();
        // Each item carries both objects, so choosePresetFromMenu needs neither the row nor the
        // current selection to know what to change.
        item.representedObject = {{QStringLiteral("configuration"), kpObjectValue(configuration)},
                                  {QStringLiteral("preset"), kpObjectValue(preset)}};
        // The configuration holds a copy, so comparing objects would never find it; name and
        // settings are compared instead. The size before the append is the item's own index: with
        // two items already in the list it is 2. If several presets match, the last one wins. A
        // copy whose codec was changed in the detail view no longer matches.
        if (selectedItem && current && current->name() == preset->name() &&
            KXRenderPresetDisplay::propertyListsEqual(current->configuration(), preset->configuration()))
            *selectedItem = int(items.size());
        items.append(item);
    }
    return items;
}

// Replaces the configuration's preset with a fresh copy of the chosen one and deletes the preset
// it had before. The map comes from a menu item; if either object is missing, nothing happens.
void KXRenderConfigurationChooserViewController::choosePresetFromMenu(const QVariantMap& representedObject)
{
    const auto configuration =
        kpObjectFromValue<KXRenderConfiguration>(representedObject.value(QStringLiteral("configuration")));
    const auto preset = kpObjectFromValue<KXRenderPreset>(representedObject.value(QStringLiteral("preset")));
    if (!configuration || !preset)
        return;
    KDManagedObjectContext* context = this->context();
    kxRenderTransaction(context, QStringLiteral("Choose Render Preset"), [&] {
        const KXRenderPresetRef old = configuration->renderPreset();
        auto copy = std::dynamic_pointer_cast<KXRenderPreset>(KUManagedObjectCopying::copyDeep(preset, false));
        // This leaves just the transaction's function: the configuration keeps its old preset, and
        // the updates further down still run.
        if (!copy)
            return;
        // A copy without a project doesn't show up in the project's own preset list.
        copy->setProject(nullptr);
        configuration->setRenderPreset(copy);
        // Choosing a preset also switches the configuration on, so it can be rendered without a
        // second click.
        configuration->setEnabled(true);
        // The old preset is deleted after the new one is in place, so the configuration doesn't
        // point to a deleted preset in between.
        if (old && context)
            context->deleteObject(old);
    });
    updateEnabledExportConfigurations();
    // If the changed configuration is the selected one, the pop-ups still show the old preset. The
    // selection itself did not change, so its observer does not run and the call is needed here.
    if (mDetail)
        mDetail->updateFromSelection();
    updateRows();
}

// Builds a menu text of two lines, a bold 15-point title over a 12-point description, between two
// 3-point lines that serve as spacing. Both text lines start with a tab, which the tab stop at 8
// turns into a small indent.
KPAttributedString KXRenderConfigurationChooserViewController::twoLinerWithFirstLine(const QString& first,
                                                                                     const QString& second)
{
    auto font = [](double size, bool bold) {
        KPTextAttributes attributes;
        attributes.font = KPTextFont{QString(), size, bold, false};
        return attributes;
    };
    KPAttributedString text;
    text.append(QStringLiteral(" \n"), font(3, false));
    text.append(QStringLiteral("\t") + first, font(15, true));
    text.append(QStringLiteral("\n\t") + second, font(12, false));
    text.append(QStringLiteral("\n "), font(3, false));
    KPTextAttributes paragraph;
    KPParagraphStyle style;
    style.tabStops = {8.0};
    paragraph.paragraphStyle = style;
    // Added last and to the text as a whole, since the tab stop has to cover both lines.
    text.addAttributes(paragraph);
    return text;
}

// Nothing is written when the value stays the same, so no empty transaction is recorded. A flag
// that was never set counts as off here, so switching it off leaves it unset.
void KXRenderConfigurationChooserViewController::setConfigurationEnabled(const KXRenderConfigurationRef& configuration,
                                                                         bool enabled)
{
    if (!configuration || configuration->enabled().value_or(false) == enabled)
        return;
    kxRenderTransaction(context(), QStringLiteral("Enable Render Configuration"), [&] { configuration->setEnabled(enabled); });
    updateEnabledExportConfigurations();
}

// A row outside the list is ignored and the current selection stays.
void KXRenderConfigurationChooserViewController::selectRow(qsizetype row)
{
    if (row >= 0 && row < mConfigurationArrayController->arrangedObjects().size())
        mConfigurationArrayController->setSelectionIndexes({row});
}

bool KXRenderConfigurationChooserViewController::selectionIsNotEmpty() const
{
    return !mConfigurationArrayController->selectionIndexes().isEmpty();
}

void KXRenderConfigurationChooserViewController::updateRows()
{
    // Before the view has loaded there is nowhere to put rows; viewDidLoad calls this again
    // through awakeFromNib.
    if (!mRowsView || !mRowsLayout)
        return;
    // A row per configuration, kept while its configuration is listed (assistive technologies
    // and the keyboard focus hold on to its controls) and brought up to date in place.
    const QList<KXRenderConfigurationRef> configurations = listedConfigurations();
    QSet<const KXRenderConfiguration*> listed;
    for (const KXRenderConfigurationRef& configuration : configurations)
        listed.insert(configuration.get());
    for (auto it = mRows.begin(); it != mRows.end();) {
        // A row goes when its configuration is no longer listed, or when Qt has already deleted
        // the widget, in which case the QPointer is null.
        if (!listed.contains(it->first) || !it->second) {
            if (it->second)
                it->second->deleteLater();
            it = mRows.erase(it);
        } else {
            ++it;
        }
    }
    const QList<qsizetype> selection = mConfigurationArrayController->selectionIndexes();
    std::weak_ptr<KPObject> weak = weak_from_this();
    for (qsizetype index = 0; index < configurations.size(); ++index) {
        const KXRenderConfigurationRef configuration = configurations[index];
        // For a configuration seen for the first time the lookup inserts a null pointer, which the
        // test below takes as the sign to build the row.
        QPointer<QWidget>& row = mRows[configuration.get()];
        if (!row) {
            // The row's handlers hold the configuration weakly, so a row waiting for its deletion
            // neither keeps it alive nor acts on it once it is gone.
            std::weak_ptr<KPObject> weakConfiguration = configuration;
            row = new KXRenderConfigurationRow(
                [weak, weakConfiguration] {
                    const auto self = std::dynamic_pointer_cast<KXRenderConfigurationChooserViewController>(weak.lock());
                    const auto chosen = weakConfiguration.lock();
                    if (!self || !chosen)
                        return;
                    // Selects by object and not by row number, because the row may have moved
                    // since it was built. The selection observer then calls updateRows, which
                    // recolors the rows.
                    self->mConfigurationArrayController->setSelectedObjects({kpObjectValue(chosen)});
                },
                mRowsView);
            auto* layout = new QHBoxLayout(row);
            auto* enabled = new QCheckBox(row);
            enabled->setObjectName(QStringLiteral("enabledBox"));
            QObject::connect(enabled, &QCheckBox::toggled, row, [weak, weakConfiguration](bool on) {
                const auto self = std::dynamic_pointer_cast<KXRenderConfigurationChooserViewController>(weak.lock());
                const auto chosen = std::dynamic_pointer_cast<KXRenderConfiguration>(weakConfiguration.lock());
                if (self && chosen)
                    self->setConfigurationEnabled(chosen, on);
            });
            layout->addWidget(enabled);
            auto* path = new QLabel(row);
            path->setObjectName(QStringLiteral("destinationLabel"));
            layout->addWidget(path, 1);
            auto* presets = new KPPopUpButton(row);
            presets->setObjectName(QStringLiteral("presetPopUp"));
            presets->setMinimumWidth(260);
            // This signal is sent for choices by the user, not when the code sets the index, so
            // refreshing the pop-up can't choose a preset.
            QObject::connect(presets, &QComboBox::activated, row, [weak, presets](int item) {
                const QVariantMap chosen = presets->representedObject(item).toMap();
                // The placeholder entry carries no objects, so picking it gives an empty map and
                // changes nothing.
                if (chosen.isEmpty())
                    return;
                // The choice changes the rows: it is made after the pop-up's own signal.
                QMetaObject::invokeMethod(
                    presets,
                    [weak, chosen] {
                        if (const auto self =
                                std::dynamic_pointer_cast<KXRenderConfigurationChooserViewController>(weak.lock()))
                            self->choosePresetFromMenu(chosen);
                    },
                    Qt::QueuedConnection);
            });
            layout->addWidget(presets);
        }
        // The name carries the current position, so it is set again on each pass; after the first
        // row is removed, the old row 1 becomes "configurationRow0".
        row->setObjectName(QStringLiteral("configurationRow%1").arg(index));
        row->setBackgroundRole(selection.contains(index) ? QPalette::Highlight : QPalette::Window);
        // Taking the row out and putting it back at its index brings both new and kept rows into
        // list order, in front of the closing stretch.
        mRowsLayout->removeWidget(row);
        mRowsLayout->insertWidget(int(index), row);
        const KXDestinationPathRef destination = configuration->destinationPath();
        QString folder = destination ? destination->absolutePath() : QString();
        if (destination && !destination->isOnline())
            folder += QStringLiteral(" (Offline)");
        if (auto* enabled = row->findChild<QCheckBox*>(QStringLiteral("enabledBox"))) {
            // Without the blocker, showing the stored value would look like a click and run
            // setConfigurationEnabled.
            const QSignalBlocker blocker(enabled);
            enabled->setAccessibleName(QStringLiteral("Enabled: %1").arg(folder));
            enabled->setChecked(configuration->enabled().value_or(false));
        }
        if (auto* path = row->findChild<QLabel*>(QStringLiteral("destinationLabel")))
            path->setText(folder);
        if (auto* presets = row->findChild<KPPopUpButton*>(QStringLiteral("presetPopUp"))) {
            int selected = -1;
            const QList<KXRenderPresetMenuItem> items = presetMenuForConfiguration(configuration, &selected);
            QStringList titles;
            // When no preset matches, the placeholder takes position 0 and the presets start at 1.
            // When one matches there is no placeholder, so the menu index can be used as it is: a
            // match at 2 selects entry 2.
            if (selected < 0)
                titles.append(QStringLiteral("Choose Preset…"));
            // Each line joins the name and the two-line text, so a preset whose settings changed
            // gives a different list even if its name is the same.
            for (const KXRenderPresetMenuItem& item : items)
                titles.append(item.title + QLatin1Char('\n') + item.attributedTitle.string());
            const int current = selected < 0 ? 0 : selected;
            // The pop-up is refilled only when its texts differ from those stored at the last
            // filling. Selection changes run this method often, and most leave the menu untouched.
            if (presets->property("kxTitles").toStringList() != titles) {
                const QSignalBlocker blocker(presets);
                presets->clear();
                if (selected < 0)
                    presets->addItemWithTitle(QStringLiteral("Choose Preset…"),
                                              KPAttributedString(QStringLiteral("Choose Preset…")));
                for (const KXRenderPresetMenuItem& item : items) {
                    presets->addItemWithTitle(item.title, item.attributedTitle, item.representedObject);
                    presets->setItemIcon(presets->count() - 1, item.icon);
                }
                presets->setProperty("kxTitles", titles);
            }
            // Refilling can move the index, and the preset may have changed while the menu did
            // not, so the index is checked in either case.
            if (presets->currentIndex() != current) {
                const QSignalBlocker blocker(presets);
                presets->setCurrentIndex(current);
            }
        }
    }
}

QVariant KXRenderConfigurationChooserViewController::valueForKey(const QString& key) const
{
    if (key == selectionIsNotEmptyKey)
        return selectionIsNotEmpty();
    // Gives the list as it was last announced, without a new count, so a reader sees the same
    // state as the observers.
    if (key == enabledExportConfigurationsKey)
        return kxRenderValues(mEnabledExportConfigurations);
    return KUViewController::valueForKey(key);
}

// The detail view.

KXRenderPresetDetailViewController::KXRenderPresetDetailViewController() = default;

KXRenderPresetDetailViewController::~KXRenderPresetDetailViewController()
{
    mSelectionObservation.reset();
}

// Called by the chooser's constructor. The view shows nothing new at this point; it reads the
// selection in viewDidLoad and at each later updateFromSelection.
void KXRenderPresetDetailViewController::setConfigurationArrayController(const std::shared_ptr<KPArrayController>& controller)
{
    mConfigurationArrayController = controller;
}

void KXRenderPresetDetailViewController::viewDidLoad()
{
    KUViewController::viewDidLoad();
    mTabView = qobject_cast<QTabWidget*>(view());
    if (!mTabView)
        return;
    auto* codec = mTabView->findChild<QComboBox*>(QStringLiteral("codecPopUp"));
    auto* size = mTabView->findChild<QComboBox*>(QStringLiteral("outputSizePopUp"));
    std::weak_ptr<KPObject> weak = weak_from_this();
    // One handler serves both pop-ups and is told by name which setting to change. It works on the
    // preset of the configuration selected at that moment, and does nothing while
    // updateFromSelection is filling the pop-ups or when there are no export settings.
    const auto apply = [weak](const QString& name, const QString& identifier) {
        const auto self = std::dynamic_pointer_cast<KXRenderPresetDetailViewController>(weak.lock());
        if (!self || self->mUpdating)
            return;
        const KXRenderPresetRef preset = kxSelectedPreset(self->mConfigurationArrayController.get());
        const auto settings = preset ? KXRenderPresetDisplay::qtExportSettings(*preset) : nullptr;
        if (!settings)
            return;
        // Taken from the preset, so the transaction belongs to the context the preset lives in; if
        // there is none, the change runs without a transaction.
        auto* context = dynamic_cast<KDManagedObjectContext*>(preset->managedObjectContext());
        kxRenderTransaction(context, QStringLiteral("Change Render Preset"), [&] {
            if (name == QLatin1String("codec") && settings->codecEnum())
                settings->codecEnum()->setSelectedElement(settings->codecEnum()->elementWithIdentifier(identifier));
            if (name == QLatin1String("size") && settings->outputSizeEnum())
                settings->outputSizeEnum()->setSelectedElement(settings->outputSizeEnum()->elementWithIdentifier(identifier));
            // The codec and size were set on the settings object; this puts them back into the
            // preset, and it does so inside the transaction so that the change is part of it.
            KXRenderPresetDisplay::writeBack(*preset, QStringLiteral("exportSettings"));
        });
        // Shows the values as they were stored and renews the size description, which can depend
        // on the new choice.
        self->updateFromSelection();
    };
    if (codec)
        QObject::connect(codec, &QComboBox::activated, codec,
                         [apply, codec](int index) { apply(QStringLiteral("codec"), codec->itemData(index).toString()); });
    if (size)
        QObject::connect(size, &QComboBox::activated, size,
                         [apply, size](int index) { apply(QStringLiteral("size"), size->itemData(index).toString()); });
    updateFromSelection();
}

// Brings the pop-ups, the size text and the raw pages in line with the selected configuration's
// preset. Without export settings the two pop-ups are disabled and keep their last entry, while
// the size text is cleared when there is no preset.
void KXRenderPresetDetailViewController::updateFromSelection()
{
    if (!mTabView)
        return;
    // Set for the whole refill so that the pop-ups' handler ignores anything sent in the meantime;
    // it has to be reset at the end, or later choices by the user would be ignored too.
    mUpdating = true;
    const KXRenderPresetRef preset = kxSelectedPreset(mConfigurationArrayController.get());
    const auto settings = preset ? KXRenderPresetDisplay::qtExportSettings(*preset) : nullptr;
    auto* codec = mTabView->findChild<QComboBox*>(QStringLiteral("codecPopUp"));
    auto* size = mTabView->findChild<QComboBox*>(QStringLiteral("outputSizePopUp"));
    auto* sizeText = mTabView->findChild<QLabel*>(QStringLiteral("outputSizeDescription"));
    if (codec) {
        codec->setEnabled(bool(settings));
        // An identifier that the pop-up doesn't list gives index -1, and the pop-up then shows no
        // entry.
        if (settings && settings->codecEnum())
            codec->setCurrentIndex(codec->findData(settings->codecEnum()->selectedElement()->identifier()));
    }
    if (size) {
        size->setEnabled(bool(settings));
        if (settings && settings->outputSizeEnum())
            size->setCurrentIndex(size->findData(settings->outputSizeEnum()->selectedElement()->identifier()));
    }
    if (sizeText)
        sizeText->setText(preset ? KXRenderPresetDisplay::outputSizeDescription(*preset) : QString());
    const QVariantMap raw = preset ? KXRenderPresetDisplay::importConfiguration(*preset) : QVariantMap();
    for (int index = 0; index < mTabView->count(); ++index) {
        QWidget* tab = mTabView->widget(index);
        auto* text = tab ? tab->findChild<QLabel*>(QStringLiteral("rawSettings")) : nullptr;
        // Pages without this label are skipped, which leaves out the Movie page. Pages that were
        // removed earlier no longer appear in the loop.
        if (!text)
            continue;
        // The raw settings of the tab's format, key by key.
        static const QHash<QString, QString> classes{{QStringLiteral("dng"), QStringLiteral("KRLumbrelImportSettings")},
                                                     {QStringLiteral("arriRaw"), QStringLiteral("KRArriRawImportSettings")},
                                                     {QStringLiteral("r3d"), QStringLiteral("KRR3DImportSettings")}};
        // The page's object name leads to the key of its settings in the import configuration. A
        // missing key gives an empty map, and the page then reads "Default settings"; otherwise
        // the lines come sorted by key, as QVariantMap keeps them.
        const QVariantMap values = raw.value(classes.value(tab->objectName())).toMap();
        QStringList lines;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            lines.append(QStringLiteral("%1: %2").arg(it.key(), it.value().toString()));
        text->setText(lines.isEmpty() ? QStringLiteral("Default settings") : lines.join(QLatin1Char('\n')));
    }
    mUpdating = false;
}

// Removes the raw format pages that don't fit the chosen clips. With a set that holds just the R3D
// plug-in, the RED page stays and the ARRIRAW page goes; the DNG page goes whatever the set holds.
// An empty set removes all three, leaving the Movie page.
void KXRenderPresetDetailViewController::setClipInputDeviceIdentifiers(const std::shared_ptr<const QSet<QString>>& identifiers)
{
    // Compares the pointers, so passing the same set again costs nothing. A null set on a new view
    // also ends here and leaves the pages as they are.
    if (identifiers == mClipInputDeviceIdentifiers)
        return;
    mClipInputDeviceIdentifiers = identifiers;
    const QSet<QString> set = identifiers ? *identifiers : QSet<QString>();
    hideTabWithIdentifier(QStringLiteral("dng"));
    if (!set.contains(QStringLiteral("com.korvane.importPlugin.arri.arriraw")))
        hideTabWithIdentifier(QStringLiteral("arriRaw"));
    if (!set.contains(QStringLiteral("com.korvane.importPlugin.r3d")))
        hideTabWithIdentifier(QStringLiteral("r3d"));
}

void KXRenderPresetDetailViewController::hideTabWithIdentifier(const QString& identifier)
{
    // This can be called before the view was ever shown, so the view is loaded on demand;
    // otherwise there would be no pages to remove yet.
    if (!mTabView && !loadView())
        return;
    if (!mTabView)
        return;
    for (int index = 0; index < mTabView->count(); ++index)
        if (mTabView->widget(index) && mTabView->widget(index)->objectName() == identifier) {
            QWidget* tab = mTabView->widget(index);
            // Qt takes the page out of the tab widget but doesn't delete it, hence the deletion on
            // the next line. The page pointer is fetched beforehand because the index means a
            // different page afterwards, which is also why the loop ends here.
            mTabView->removeTab(index);
            tab->deleteLater();
            return;
        }
}

// Lists the pages that are still present, in tab order. Before the view has loaded the list is
// empty.
QStringList KXRenderPresetDetailViewController::tabIdentifiers() const
{
    QStringList identifiers;
    if (mTabView)
        for (int index = 0; index < mTabView->count(); ++index)
            identifiers.append(mTabView->widget(index)->objectName());
    return identifiers;
}
