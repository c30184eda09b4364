/*
 * Shows the selection controller's versions in a table with a tick column, beside a settings pane
 * whose content follows the export tab index. The view is built first, then the compressor
 * controller is created, the table is filled and tab 0 is opened; each later activation reads the
 * list again and resets the ticks from the current selection. A tick lives in the version itself,
 * not in the table model, so code that changes the flag directly must have the model announce it.
 * The pane only borrows the compressor's view and hands it back when the tab changes.
 */
#include "app/exchange/KXMainExportViewController.h"

#include "app/exchange/KXExportCompressorController.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSelectionController.h"
#include "ui/kit/KIMarbleTableSkin.h"
#include "ui/kit/KIMenuButton.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The name must equal the one the constructor passes to its base class. An owner of another type
// gets no view.
const KPLayoutRegistration kKXMainExportViewLayout("MainExportView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXMainExportViewController*>(&owner);
    return controller ? controller->buildView() : nullptr;
});

// The versions with a tick column first: the tick is the version's transient selected flag.
class KXExportVersionsModel : public KPArrayModel
{
public:
    using KPArrayModel::KPArrayModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Column 0 never reaches the base model, so the flag behind it is not printed as text next
        // to the check box.
        if (index.column() == 0) {
            if (role == Qt::CheckStateRole) {
                const auto version = versionAt(index.row());
                return version && version->selected() ? Qt::Checked : Qt::Unchecked;
            }
            // The cell shows no text, but assistive technologies get the version's name, which
            // tells them what the tick belongs to.
            if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
                const auto version = versionAt(index.row());
                return role == Qt::DisplayRole ? QVariant() : QVariant(version ? version->name() : QString());
            }
            return {};
        }
        return KPArrayModel::data(index, role);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (index.column() != 0 || role != Qt::CheckStateRole)
            return KPArrayModel::setData(index, value, role);
        const auto version = versionAt(index.row());
        if (!version)
            return false;
        // Expects a Qt::CheckState: only Checked (2) sets the flag, while PartiallyChecked (1) and
        // Unchecked (0) clear it.
        version->setSelected(value.toInt() == Qt::Checked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (index.column() == 0)
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        return KPArrayModel::flags(index) & ~Qt::ItemIsEditable;
    }
    // Repaints the tick column after flags were set on the versions directly. With 3 rows the
    // range runs from (0,0) to (2,0); with none there is no valid index to report.
    void announceTicks()
    {
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    }

private:
    KXVideoVersionRef versionAt(int row) const
    {
        // The row counts in the arranged order, and one outside the list gives null, which the
        // callers check.
        const QVariantList rows = controller().arrangedObjects();
        return row >= 0 && row < rows.size() ? kpObjectFromValue<KXVideoVersion>(rows.at(row)) : nullptr;
    }
};

} // namespace

KXMainExportViewController::KXMainExportViewController() : KXMainAbstractViewController(QStringLiteral("MainExportView")) {}

KXMainExportViewController::~KXMainExportViewController()
{
    // The table's model reads the listed versions, which go with this controller: the model and
    // the views go first, wherever the view is shown.
    if (mTable) {
        QAbstractItemModel* model = mTable->model();
        mTable->setModel(nullptr);
        delete model;
    }
    // The compressor's view may sit inside the settings pane, so this reference to the compressor
    // is dropped while the pane still exists.
    mCompressor.reset();
    if (isViewLoaded())
        delete view();
}

QWidget* KXMainExportViewController::buildView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("exportView"));
    // Assistive technologies tell the main views apart by name.
    root->setAccessibleName(QStringLiteral("Export"));
    auto* column = new QVBoxLayout(root);
    auto* buttons = new QHBoxLayout;
    const char* const titles[] = {"Compressor", "Rhozet", "Tallowin"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new KIRecessedButton(root);
        button->setText(QString::fromLatin1(titles[i]));
        button->setAccessibleName(QString::fromLatin1(titles[i]));
        button->setBroad(true);
        // Measured after the text is set: a title 70 pixels wide gives a minimum of 98.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 28);
        QObject::connect(button, &QPushButton::clicked, button, [this, i] { setExportTabIndex(i); });
        mButtons[size_t(i)] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* body = new QHBoxLayout;
    mTable = new QTableView(root);
    mTable->setAccessibleName(QStringLiteral("Export Versions"));
    mTable->verticalHeader()->hide();
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    body->addWidget(mTable, 1);
    mSettingsView = new QWidget(root);
    mSettingsView->setObjectName(QStringLiteral("exportSettingsView"));
    auto* settingsLayout = new QVBoxLayout(mSettingsView);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 2 against the table's 1 gives the settings about two thirds of the spare width.
    body->addWidget(mSettingsView, 2);
    column->addLayout(body, 1);
    return root;
}

void KXMainExportViewController::initialize()
{
    if (isInitialized())
        return;
    // Called for its effect: it runs buildView(), which creates the table and the pane used below.
    view();
    mCompressor = std::make_shared<KXExportCompressorController>();
    mCompressor->setMainExportViewController(this);
    mCompressor->setVideoVersionsArrayController(videoVersionsArrayController());
    rebindTableView();
    KIMarbelizer::marbelizeTableView(mTable);
    // No tab has index -1, so the next call passes the equality check and really fills the pane.
    mExportTabIndex = -1;
    setExportTabIndex(0);
    setInitialized(true);
}

std::shared_ptr<KXSelectionController> KXMainExportViewController::selectionController() const
{
    return mSelection ? mSelection : KXSelectionController::sharedController();
}

void KXMainExportViewController::rebindTableView()
{
    // Created once and refilled afterwards, so a model bound to it stays valid across calls.
    if (!mListedVersions)
        mListedVersions = std::make_shared<KPArrayController>();
    QVariantList listed;
    for (const KXVideoVersionRef& version : selectionController()->videoVersions().value_or(QList<KXVideoVersionRef>()))
        if (version)
            listed.append(kpObjectValue(version));
    mListedVersions->setContentInArrangedOrder(listed);
    const std::shared_ptr<KPArrayController>& versions = mListedVersions;
    if (!mTable)
        return;
    // A model already reading this array controller is kept; the new content reaches it through
    // the controller. On the first call the cast does not match and a model is built.
    if (auto* existing = dynamic_cast<KXExportVersionsModel*>(mTable->model());
        existing && &existing->controller() == versions.get())
        return;
    auto* model = new KXExportVersionsModel(
        *versions,
        {{QStringLiteral(" "), QStringLiteral("selected")},
         {QStringLiteral("Name"), QStringLiteral("videoClip.name")},
         {QStringLiteral("Codec"), QStringLiteral("codec")},
         {QStringLiteral("Duration"), QStringLiteral("durationStringIncludingInOutPointDuration")}},
        mTable);
    // A Qt view does not delete a model it is given up for another, so the old one is deleted
    // here, after the view has let go of it.
    QAbstractItemModel* old = mTable->model();
    mTable->setModel(model);
    delete old;
    // Needs the model in place, since the header has no sections before that.
    mTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    mTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

void KXMainExportViewController::viewWillBecomeActive(const QVariant& sender)
{
    KXMainAbstractViewController::viewWillBecomeActive(sender);
    rebindTableView();
    const std::shared_ptr<KXSelectionController> selection = selectionController();
    const QList<KXVideoVersionRef> listed = selection->videoVersions().value_or(QList<KXVideoVersionRef>());
    const QList<KXVideoVersionRef> chosen = selection->selectedVideoVersions().value_or(QList<KXVideoVersionRef>());
    // Rewrites every listed flag, so ticks made by hand give way to the selection: with A, B and C
    // listed and B selected, only B ends up ticked.
    for (const KXVideoVersionRef& version : listed)
        if (version)
            version->setSelected(chosen.contains(version));
    if (auto* model = mTable ? dynamic_cast<KXExportVersionsModel*>(mTable->model()) : nullptr)
        model->announceTicks();
    if (mCompressor && mExportTabIndex == 0)
        mCompressor->viewWillBecomeActive(sender);
}

void KXMainExportViewController::setExportTabIndex(qint64 index)
{
    if (index == mExportTabIndex)
        return;
    const QString key = QStringLiteral("exportTabIndex");
    willChangeValueForKey(key);
    if (mSettingsView) {
        QLayout* layout = mSettingsView->layout();
        // Taking an item out leaves its widget alive. The widget is detached from the pane, not
        // deleted, because the compressor supplies it again when tab 0 returns.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->setParent(nullptr);
            }
            delete item;
        }
    }
    QWidget* settings = nullptr;
    // Only tab 0 has settings to show; any other index leaves the pane empty. The compressor is
    // initialized on first use, before its view is requested.
    if (index == 0 && mCompressor) {
        if (!mCompressor->isInitialized())
            mCompressor->initialize();
        mCompressor->viewWillBecomeActive(QVariant());
        settings = mCompressor->view();
    }
    if (settings && mSettingsView) {
        mSettingsView->layout()->addWidget(settings);
        settings->show();
    }
    // Stored between the two notifications, so observers can read the old value at the first and
    // the new one at the second. The buttons follow last because they read this member.
    mExportTabIndex = index;
    didChangeValueForKey(key);
    updateExportButtons();
}

void KXMainExportViewController::updateExportButtons()
{
    for (int i = 0; i < 3; ++i)
        if (mButtons[size_t(i)])
            mButtons[size_t(i)]->setSelected(mExportTabIndex == i);
}

QVariant KXMainExportViewController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("exportTabIndex"))
        return mExportTabIndex;
    return KXMainAbstractViewController::valueForKey(key);
}
