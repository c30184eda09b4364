/*
 * Lets the user edit two stored lists of file patterns, each in a table with add and remove
 * buttons. An editor holds its list, shows it through a nested table model and observes every
 * pattern in it. Edits made in a cell go to the pattern, and its change notice then refreshes the
 * row and stores the whole list under the editor's defaults key. Loading and reloading bypass that
 * saving, so a partly filled list never replaces the stored one. The ingest pane owns both editors
 * and can reset them together.
 */
#include "app/shell/KXPreferencesIngestViewController.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "shared/media/KXFilePattern.h"

#include <QAbstractTableModel>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXFilePatternViewController, KUViewController);
KP_REGISTER_CLASS(KXPreferencesIngestViewController, KPViewController);

namespace {
// The properties observed on each pattern. Adding and removing observers both walk this one list,
// which keeps them in balance.
const QString kKXFilePatternFields[] = {QStringLiteral("pattern"), QStringLiteral("comment"), QStringLiteral("caseSensitive")};
} // namespace

// The table's rows: one per pattern; columns pattern, comment and case sensitivity.
class KXFilePatternViewController::Model : public QAbstractTableModel
{
public:
    Model(KXFilePatternViewController& controller, QObject* parent) : QAbstractTableModel(parent), mController(controller) {}

    int rowCount(const QModelIndex& parent) const override
    {
        // A flat table: a valid parent is a cell, and cells have no children.
        return parent.isValid() ? 0 : int(mController.mFilePatterns.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const titles[] = {"Pattern", "Comment", "Case Sensitive"};
        return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // The case column is a tick box and takes no text editor; the other two are edited as
        // text.
        return flags | (index.column() == 2 ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // value() gives a null pattern for a row outside the list, so a stale index yields an
        // empty result instead of a bad access.
        const KXFilePatternRef pattern = mController.mFilePatterns.value(index.row());
        if (!pattern)
            return {};
        if (index.column() == 2)
            return role == Qt::CheckStateRole ? QVariant(pattern->caseSensitive() ? Qt::Checked : Qt::Unchecked) : QVariant();
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return index.column() == 0 ? pattern->pattern() : pattern->comment();
    }

    // Writes to the pattern and emits no dataChanged itself. The controller observes the pattern,
    // and observeValueForKeyPath refreshes the row and saves, so changes made outside the table
    // take the same path.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const KXFilePatternRef pattern = mController.mFilePatterns.value(index.row());
        if (!pattern)
            return false;
        if (index.column() == 2 && role == Qt::CheckStateRole) {
            pattern->setCaseSensitive(value.toInt() == Qt::Checked);
            return true;
        }
        if (role != Qt::EditRole)
            return false;
        if (index.column() == 0)
            pattern->setPattern(value.toString());
        else
            pattern->setComment(value.toString());
        return true;
    }

    // Qt wants the begin call before the list changes and the end call after it. The controller
    // owns the list, so it has to wrap each change in these pairs.
    void beginInsert(qsizetype row) { beginInsertRows({}, int(row), int(row)); }
    void endInsert() { endInsertRows(); }
    void beginRemove(qsizetype row) { beginRemoveRows({}, int(row), int(row)); }
    void endRemove() { endRemoveRows(); }
    // Covers columns 0 to 2, whichever field changed.
    void rowChanged(qsizetype row) { emit dataChanged(index(int(row), 0), index(int(row), 2)); }

private:
    KXFilePatternViewController& mController;
};

namespace {

QWidget* kxBuildFilePatternView(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXFilePatternViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* table = new QTableView;
    table->setObjectName(QStringLiteral("filePatternsTable"));
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("addPatternButton"));
    auto* remove = new QPushButton(QStringLiteral("−"));
    remove->setObjectName(QStringLiteral("removePatternButton"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Passing the current size as the index appends the new pattern. This is the public insert, so
    // the blank row is stored like any other edit.
    QObject::connect(add, &QPushButton::clicked, add, [controller] {
        controller->insertObjectInFilePatternsAtIndex(std::make_shared<KXFilePattern>(), controller->filePatterns().size());
    });
    QObject::connect(remove, &QPushButton::clicked, remove, [controller, table] {
        const QModelIndex current = table->currentIndex();
        if (current.isValid())
            controller->removeObjectFromFilePatternsAtIndex(current.row());
    });
    controller->setTableView(table);
    return view;
}

// Makes an editor inside the target widget. The target is set before view() is called, and the key
// comes last, so the stored rows arrive through a model that is already attached to the table.
std::shared_ptr<KXFilePatternViewController> kxPatternEditor(QWidget* target, const QString& key)
{
    auto editor = std::make_shared<KXFilePatternViewController>();
    editor->setTargetView(target);
    (void)editor->view();
    editor->setDefaultsKey(key);
    return editor;
}

QWidget* kxBuildIngestPane(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXPreferencesIngestViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(new QLabel(QStringLiteral("Files taken as single files:")));
    auto* single = new QWidget;
    single->setObjectName(QStringLiteral("singleFilePatternsView"));
    layout->addWidget(single, 1);
    layout->addWidget(new QLabel(QStringLiteral("Files and folders never taken:")));
    auto* ignore = new QWidget;
    ignore->setObjectName(QStringLiteral("ignorePatternsView"));
    layout->addWidget(ignore, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* reset = new QPushButton(QStringLiteral("Reset to Defaults"));
    reset->setObjectName(QStringLiteral("resetPatternsButton"));
    QObject::connect(reset, &QPushButton::clicked, reset, [controller] { controller->resetToDefaultPatterns(); });
    row->addWidget(reset);
    layout->addLayout(row);
    // The keys tie each editor to its own stored list. The controller's shared pointers keep the
    // editors alive after this function returns.
    controller->setSingleFileViewController(kxPatternEditor(single, KXFileSinglePatternsKey));
    controller->setIgnoreViewController(kxPatternEditor(ignore, KXFileIgnorePatternsKey));
    pane->resize(580, 520);
    return pane;
}

const KPLayoutRegistration kKXFilePatternViewLayout("KXFilePatternView", kxBuildFilePatternView);
const KPLayoutRegistration kKXIngestPaneLayout("KXPreferencesIngestView", kxBuildIngestPane);

} // namespace

KXFilePatternViewController::KXFilePatternViewController() = default;

// Stores the list one last time, then empties it so that no pattern keeps this object as an
// observer.
KXFilePatternViewController::~KXFilePatternViewController()
{
    saveDefaults();
    // Saving has to be off before the loop: each removal would otherwise store the shortened list,
    // and the last one an empty list.
    mSavesEdits = false;
    while (!mFilePatterns.isEmpty())
        removeObjectFromFilePatternsAtIndex(0);
}

// Gives the table a model of its own, which the table owns as its parent. A null table only clears
// the stored pointer.
void KXFilePatternViewController::setTableView(QTableView* table)
{
    mTableView = table;
    if (!table)
        return;
    // Rows already in the list are the model's from the start.
    mModel = new Model(*this, table);
    table->setModel(mModel);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table->setColumnWidth(0, 160);
}

QAbstractItemModel* KXFilePatternViewController::filePatternsModel() const
{
    return mModel;
}

// A new key drops the rows of the old one and loads its own. The same key again does nothing, so
// the rows are not rebuilt needlessly.
void KXFilePatternViewController::setDefaultsKey(const QString& key)
{
    if (key == mDefaultsKey)
        return;
    mDefaultsKey = key;
    reloadDefaults();
}

// The bare insertion, without saving: starts observing the pattern and tells the model. The
// pattern must not be null; insertObjectInFilePatternsAtIndex checks that.
void KXFilePatternViewController::insertPattern(const std::shared_ptr<KXFilePattern>& pattern, qsizetype index)
{
    for (const QString& field : kKXFilePatternFields)
        pattern->addObserver(this, field);
    // Clamped before the model hears of it, so both use the same row. In a list of three, 9
    // becomes 3 and -1 becomes 0.
    index = std::clamp<qsizetype>(index, 0, mFilePatterns.size());
    if (mModel)
        mModel->beginInsert(index);
    mFilePatterns.insert(index, pattern);
    if (mModel)
        mModel->endInsert();
}

// Counterpart of insertPattern, also without saving. The index must be valid, as at() does not
// accept one outside the list.
void KXFilePatternViewController::takePattern(qsizetype index)
{
    // A copy of the shared pointer, so the pattern outlives its removal from the list.
    const KXFilePatternRef pattern = mFilePatterns.at(index);
    for (const QString& field : kKXFilePatternFields)
        pattern->removeObserver(this, field);
    if (mModel)
        mModel->beginRemove(index);
    mFilePatterns.removeAt(index);
    if (mModel)
        mModel->endRemove();
}

// The insertion for edits and for loading. A null pattern is ignored, and the list is stored
// afterwards unless a load is running or saving is off.
void KXFilePatternViewController::insertObjectInFilePatternsAtIndex(const std::shared_ptr<KXFilePattern>& pattern,
                                                                    qsizetype index)
{
    if (!pattern)
        return;
    insertPattern(pattern, index);
    if (!mLoading && mSavesEdits)
        saveDefaults();
}

// The removal for edits, which stores the shortened list. An index outside the list is ignored.
void KXFilePatternViewController::removeObjectFromFilePatternsAtIndex(qsizetype index)
{
    if (index < 0 || index >= mFilePatterns.size())
        return;
    takePattern(index);
    if (mSavesEdits)
        saveDefaults();
}

// Appends the stored patterns to whatever the list holds, so reloadDefaults empties it first.
void KXFilePatternViewController::loadDefaults()
{
    if (mDefaultsKey.isEmpty())
        return;
    // The loaded list is the stored one: loading stores nothing, so the stored list is never
    // left short of its tail by a load that stops half-way.
    mLoading = true;
    for (const KXFilePatternRef& pattern : KXFilePatternPredicateFactory::loadFilePatternsForDefaultsKey(mDefaultsKey))
        insertObjectInFilePatternsAtIndex(pattern, mFilePatterns.size());
    mLoading = false;
}

void KXFilePatternViewController::saveDefaults()
{
    if (!mDefaultsKey.isEmpty())
        KXFilePatternPredicateFactory::saveFilePatterns(mFilePatterns, mDefaultsKey);
}

// Uses takePattern, not the public removal, because that one would overwrite the stored list that
// is about to be read. Going from the end spares moving the remaining rows.
void KXFilePatternViewController::reloadDefaults()
{
    while (!mFilePatterns.isEmpty())
        takePattern(mFilePatterns.size() - 1);
    loadDefaults();
}

// Finds the row by the pattern's identity, refreshes it and stores the list. A notice from an
// object that is not in the list goes on to the base class.
void KXFilePatternViewController::observeValueForKeyPath(const QString& keyPath, KPObject* object,
                                                         const KPKeyValueChange& change)
{
    for (qsizetype row = 0; row < mFilePatterns.size(); ++row) {
        if (mFilePatterns.at(row).get() != object)
            continue;
        if (mModel)
            mModel->rowChanged(row);
        if (mSavesEdits)
            saveDefaults();
        return;
    }
    KUViewController::observeValueForKeyPath(keyPath, object, change);
}

KXPreferencesIngestViewController::KXPreferencesIngestViewController() = default;

// Releases the single-file editor first, then the ignore editor. If no one else holds an editor,
// its destructor runs here and stores its list.
KXPreferencesIngestViewController::~KXPreferencesIngestViewController()
{
    mSingleFileViewController.reset();
    mIgnoreViewController.reset();
}

void KXPreferencesIngestViewController::setSingleFileViewController(std::shared_ptr<KXFilePatternViewController> controller)
{
    mSingleFileViewController = std::move(controller);
}

void KXPreferencesIngestViewController::setIgnoreViewController(std::shared_ptr<KXFilePatternViewController> controller)
{
    mIgnoreViewController = std::move(controller);
}

// Asks first and changes nothing unless the first button, Reset Patterns, is chosen. Without a
// view the alert has no parent window.
void KXPreferencesIngestViewController::resetToDefaultPatterns()
{
    KPAlert alert;
    alert.messageText = QStringLiteral("Really reset all patterns.");
    alert.informativeText =
        QStringLiteral("This will reset single file and ignore patterns to the default settings. This can't be undone.");
    alert.buttons = {QStringLiteral("Reset Patterns"), QStringLiteral("Cancel")};
    alert.escapeButton = 1;
    if (KPPresenter::shared().runModalAlert(alert, view() ? view()->window() : nullptr) != KPAlertFirstButtonReturn)
        return;
    // The stored lists are replaced before the editors reload, since reloading reads them back.
    // Reloading does not save, so the old rows cannot overwrite the new defaults.
    KXFilePatternPredicateFactory::setDefaultPatterns();
    if (mIgnoreViewController)
        mIgnoreViewController->reloadDefaults();
    if (mSingleFileViewController)
        mSingleFileViewController->reloadDefaults();
}

QTableView* KXFilePatternViewController::tableView() const
{
    return mTableView;
}
