/*
 * Applies marking commands to the placeholder rows of a table step and builds the table that shows
 * them. Each command goes either through the listed rows, with a flag telling whether a row is
 * highlighted, or through the highlighted rows alone. The highlighting is read from the array
 * controller, which buildTableView() keeps in step with the table's selection. A table has to be
 * set before awakeFromNib() runs, or that call does nothing.
 */
#include "app/wizards/KXTableWizardStepController.h"

#include "app/browser/KXTableHeaderAutosave.h"
#include "app/browser/KXTableView.h"
#include "app/shell/KXTableHeaderMenuController.h"
#include "app/wizards/KXPlaceholderItemModels.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPTableColumn.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

KXTableWizardStepController::KXTableWizardStepController() = default;

// Defined here because the header only declares the menu controller, and unique_ptr needs the
// complete type to delete it.
KXTableWizardStepController::~KXTableWizardStepController()
{
    mTableHeaderMenuController.reset();
}

void KXTableWizardStepController::awakeFromNib()
{
    // The QPointer is null when no table was set and also once the table has been deleted.
    if (!mTableView)
        return;
    // A step that names no hideable columns gets no header menu.
    if (const std::optional<QStringList> identifiers = hideableColumnIdentifiers())
        mTableHeaderMenuController =
            std::make_unique<KXTableHeaderMenuController>(mTableView, *identifiers, tableHeaderMenuAutosaveName(*this), true);
    // The columns fitted to the table's width: the last takes what the others leave.
    mTableView->horizontalHeader()->setStretchLastSection(true);
}

void KXTableWizardStepController::visitListed(KXPlaceholderMarking marking)
{
    KPArrayController* controller = placeholderArrayController();
    if (!controller)
        return;
    // Taken once before the loop, so all rows are judged by the same highlighting. With rows A, B,
    // C and B highlighted, the flags are false, true, false.
    const QVariantList highlighted = controller->selectedObjects();
    for (const QVariant& value : controller->arrangedObjects()) {
        if (auto placeholder = kpObjectFromValue<XBPlaceholder>(value))
            applyMarking(marking, *placeholder, KPArrayController::indexOfObject(highlighted, value) >= 0);
    }
}

void KXTableWizardStepController::visitHighlighted(KXPlaceholderMarking marking)
{
    KPArrayController* controller = placeholderArrayController();
    if (!controller)
        return;
    // These rows are highlighted by definition, so the flag is the constant true.
    for (const QVariant& value : controller->selectedObjects()) {
        if (auto placeholder = kpObjectFromValue<XBPlaceholder>(value))
            applyMarking(marking, *placeholder, true);
    }
}

void KXTableWizardStepController::toggleSelected(QObject*)
{
    visitHighlighted(KXPlaceholderMarking::Toggle);
}

void KXTableWizardStepController::markAll(QObject*)
{
    visitListed(KXPlaceholderMarking::Mark);
}

void KXTableWizardStepController::unmarkAll(QObject*)
{
    visitListed(KXPlaceholderMarking::Unmark);
}

void KXTableWizardStepController::markSelected(QObject*)
{
    visitHighlighted(KXPlaceholderMarking::Mark);
}

void KXTableWizardStepController::unmarkSelected(QObject*)
{
    visitHighlighted(KXPlaceholderMarking::Unmark);
}

void KXTableWizardStepController::markOnlySelected(QObject*)
{
    // Goes through the listed rows, because this marking also needs to see the rows that are not
    // highlighted.
    visitListed(KXPlaceholderMarking::MarkOnlySelected);
}

void KXTableWizardStepController::unmarkOnlySelected(QObject*)
{
    visitListed(KXPlaceholderMarking::UnmarkOnlySelected);
}

QWidget* KXTableWizardStepController::buildTableView(KXTableWizardStepController& step, const KPModelColumns& columns)
{
    // Checked before anything is allocated, so the early return leaves no widget behind.
    KPArrayController* controller = step.placeholderArrayController();
    if (!controller)
        return nullptr;
    // Has no parent, so the caller takes ownership. The table belongs to this view and the model
    // to the table, and deleting the view deletes both.
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* table = new KXTableView(view);
    table->setObjectName(QStringLiteral("tableView"));
    auto* model = new KXPlaceholderArrayModel(*controller, columns, table);
    // Has to precede the column sizing and the connection below: the header has no sections
    // without a model, and setModel() gives the table a new selection model.
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(20);
    for (int column = 0; column < columns.size(); ++column) {
        if (columns[column].keyPath == KXPlaceholderCheckKeyPath)
            table->horizontalHeader()->resizeSection(column, 28);
    }
    // The table's selection is the controller's, both ways.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [table, controller] {
        // Table rows serve directly as controller indexes, so the model must list the objects in
        // arranged order. The controller is captured as a plain pointer and must outlive the
        // table.
        QList<qsizetype> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.append(index.row());
        // selectedRows() promises no order; rows 4 and 1 are passed on as 1, 4.
        std::sort(rows.begin(), rows.end());
        controller->setSelectionIndexes(rows);
    });
    layout->addWidget(table);
    // The table must be set first, since awakeFromNib() works on it.
    step.setTableView(table);
    step.awakeFromNib();
    return view;
}
