/*
 * Holds one instance of each available action and shows the rows of the chosen one in a table. The
 * constructor collects the actions and then loads the view; the layout builds the table over the
 * array controller and hands it back through setTableView. Choosing an identifier looks up the
 * action, puts its items into the array controller, makes it the table's cell delegate and fits
 * the view's height to the rows.
 */
#include "shared/shell/KXMainActionsTableViewController.h"

#include "extensions/foundation/KUClasses.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPLayouts.h"
#include "shared/shell/KXMainAction.h"
#include "shared/shell/KXMainActionsTableView.h"

#include <QHeaderView>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXMainActionsTableViewController, KPViewController);

namespace {
const QString kxMainActionPrefix = QStringLiteral("KXMainAction");

const KPLayoutRegistration kxMainActionsLayout("KXMainActionsTableView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXMainActionsTableViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* table = new KXMainActionsTableView;
    table->setModel(new KPArrayModel(
        *controller->itemArrayController(),
        {{QString(), QStringLiteral("icon")}, {QString(), QStringLiteral("label")}, {QString(), QStringLiteral("unmount")}},
        table));
    // The order has to match the model's columns, because the table looks identifiers up by column
    // number.
    table->setColumnIdentifiers({QStringLiteral("icon"), QStringLiteral("label"), QStringLiteral("unmount")});
    table->setTableRowHeight(24);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->horizontalHeader()->resizeSection(0, 30);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    table->horizontalHeader()->resizeSection(2, 24);
    layout->addWidget(table);
    // The height stays 0 until adjustTableViewHeight sets it for an action's rows. Of the width of
    // 220, the label column stretches over 220 - 30 - 24 = 166.
    view->resize(220, 0);
    controller->setTableView(table);
    return view;
});
} // namespace

KXMainActionsTableViewController::KXMainActionsTableViewController()
    : mItemArrayController(std::make_shared<KPArrayController>())
{
    const QStringList names =
        KUClasses::allClassNamesWithPrefixSubclassOfClass(kxMainActionPrefix, KXMainAction::staticClassName());
    for (const QString& name : names) {
        const auto action = KPClassRegistry::shared().create<KXMainAction>(name);
        // The key is the rest of the class name in lower case: a class named KXMainActionFoo would
        // be found under "foo". A name that yields no instance is left out.
        if (action)
            mActions.insert(name.mid(kxMainActionPrefix.size()).toLower(), action);
    }
    loadView();
}

KXMainActionsTableViewController::~KXMainActionsTableViewController()
{
    // The table keeps a plain pointer to the action and may outlive this controller, whose release
    // of the actions can free them.
    if (mTableView)
        mTableView->setCellDelegate(nullptr);
}

void KXMainActionsTableViewController::setTableView(KXMainActionsTableView* table)
{
    // The handlers below capture this controller, so a table that is replaced has to stop calling
    // it. Setting the same table again does not connect it twice either.
    if (mTableView)
        QObject::disconnect(mTableView, nullptr, nullptr, nullptr);
    mTableView = table;
    if (!table)
        return;
    // Single and double clicks alike.
    QObject::connect(table, &QAbstractItemView::clicked, table,
                     [this](const QModelIndex& index) { tableViewClicked(index.row(), index.column()); });
    QObject::connect(table, &QAbstractItemView::doubleClicked, table,
                     [this](const QModelIndex& index) { tableViewClicked(index.row(), index.column()); });
}

void KXMainActionsTableViewController::setAction(const std::shared_ptr<KXMainAction>& action)
{
    changeValueForKey(QStringLiteral("action"), [&] { mAction = action; });
    mItemArrayController->setContent(mAction ? mAction->tableViewItems() : QVariantList());
    if (mTableView)
        mTableView->setCellDelegate(mAction.get());
    adjustTableViewHeight();
}

void KXMainActionsTableViewController::setActionIdentifier(const QString& identifier)
{
    changeValueForKey(QStringLiteral("actionIdentifier"), [&] { mActionIdentifier = identifier; });
    // An unknown identifier gives a null action, which empties the rows, while mActionIdentifier
    // keeps the word as given. The keys are lower case, so an identifier with capitals is unknown.
    setAction(mActions.value(identifier));
}

void KXMainActionsTableViewController::adjustTableViewHeight()
{
    QWidget* content = view();
    if (!content || !mTableView)
        return;
    // Three rows of 24 with a spacing of 6 give 90. The width is left alone.
    const qreal height = (mTableView->tableRowHeight() + mTableView->intercellSpacing().height()) *
                         qreal(mItemArrayController->arrangedObjects().size());
    content->resize(content->width(), int(std::lround(height)));
}

void KXMainActionsTableViewController::tableViewClicked(int row, int column)
{
    const QVariantList items = mItemArrayController->arrangedObjects();
    if (row < 0 || row >= items.size())
        return;
    const QVariant item = items.at(row);
    if (mDelegate)
        mDelegate->tableViewClickedOnItem(item, row, column);
    if (mAction)
        mAction->tableViewClickedOnItem(item, row, column);
}

QVariant KXMainActionsTableViewController::valueForKey(const QString& key) const
{
    // Other keys, "action" included, are answered by the base class.
    if (key == QLatin1String("actionIdentifier"))
        return mActionIdentifier;
    return KPViewController::valueForKey(key);
}
