/*
 * Builds the option panes of the report sheet: check lists of report sections or columns, and a
 * one-of-many volume list with such a check list below it. A click changes the model (the ticked
 * rows or the chosen index) and the list is then rebuilt from it, with a flag that keeps the
 * rebuild from counting as more clicks. Ticked rows are kept in the user defaults as row numbers,
 * read when a pane is made and written on a toggle and on destruction. What is exported comes from
 * the model, not from the widgets.
 */
#include "app/exchange/reports/KXReportExportPanes.h"

#include "app/browser/KXVolumesController.h"
#include "app/shell/KXEntityDisplayExtensions.h"
#include "model/KXFolder.h"
#include "model/KXVolume.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "app/browser/KXMainActionServices.h"
#include "shared/library/KXSelectionController.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
QListWidget* kxCheckList(QWidget* parent)
{
    auto* table = new QListWidget(parent);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFrameShape(QFrame::NoFrame);
    table->setSpacing(0);
    return table;
}
} // namespace

KXReportExportVisibleInformationTableViewController::KXReportExportVisibleInformationTableViewController(
    QList<Row> rows, QString userDefaultsIdentifier)
    : mRows(std::move(rows)), mKey(std::move(userDefaultsIdentifier))
{
    mView = new QWidget;
    auto* layout = new QVBoxLayout(mView);
    layout->setContentsMargins(0, 0, 0, 0);
    mTable = kxCheckList(mView);
    mTable->setObjectName(QStringLiteral("visibleInformationTableView"));
    layout->addWidget(mTable);
    // The table is the connection's context, so the lambda and its captured this go away together
    // with the view.
    QObject::connect(mTable, &QListWidget::itemChanged, mTable, [this](QListWidgetItem* item) {
        if (!mReloading)
            toggleRow(mTable->row(item));
    });
    setupVisibleInformation();
    // Fixed here so that a holder can read height() before the view is shown: six rows give 6 * 20
    // + 4 = 124.
    mView->setFixedHeight(int(mRows.size()) * 20 + 4);
}

KXReportExportVisibleInformationTableViewController::~KXReportExportVisibleInformationTableViewController()
{
    // Written even if no row was toggled, so from then on the key holds an explicit array and not
    // just the registered default.
    store();
    delete mView;
}

void KXReportExportVisibleInformationTableViewController::setupVisibleInformation()
{
    // Every row ticked until the user has chosen.
    QVariantList all;
    for (int row = 0; row < mRows.size(); ++row)
        all.append(row);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{mKey, all}});
    mSelected.clear();
    // Stored values are filtered: non-numbers, rows out of range and duplicates are dropped. With
    // four rows, a stored [3, 1, 7, 1] becomes {3, 1} and then {1, 3} after the sort. An empty
    // stored array leaves every row unticked.
    for (const QVariant& value : defaults.arrayForKey(mKey)) {
        bool ok = false;
        const int row = value.toInt(&ok);
        if (ok && row >= 0 && row < mRows.size() && !mSelected.contains(row))
            mSelected.append(row);
    }
    std::sort(mSelected.begin(), mSelected.end());
    reload();
}

void KXReportExportVisibleInformationTableViewController::reload()
{
    // Setting flags and check states emits itemChanged; without this flag each rebuilt row would
    // be toggled again.
    mReloading = true;
    mTable->clear();
    for (int row = 0; row < mRows.size(); ++row) {
        auto* item = new QListWidgetItem(mRows[row].second, mTable);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(mSelected.contains(row) ? Qt::Checked : Qt::Unchecked);
    }
    mReloading = false;
}

void KXReportExportVisibleInformationTableViewController::toggleRow(int row)
{
    if (row < 0 || row >= mRows.size())
        return;
    // removeOne tells whether the row was ticked. From {0, 2, 3}, row 2 leaves {0, 3}, while row 1
    // is appended and sorted to {0, 1, 2, 3}.
    if (!mSelected.removeOne(row)) {
        mSelected.append(row);
        std::sort(mSelected.begin(), mSelected.end());
    }
    store();
    reload();
}

QStringList KXReportExportVisibleInformationTableViewController::visibleInformationIdentifiersToExport() const
{
    QStringList identifiers;
    // No range check is needed: setupVisibleInformation() and toggleRow() admit only existing rows
    // and keep them ascending.
    for (const int row : mSelected)
        identifiers.append(mRows[row].first);
    return identifiers;
}

void KXReportExportVisibleInformationTableViewController::store() const
{
    QVariantList rows;
    for (const int row : mSelected)
        rows.append(row);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    defaults.setObject(rows, mKey);
    defaults.synchronize();
}

KXReportExportShootingDayDetailViewController::KXReportExportShootingDayDetailViewController()
    : KXReportExportVisibleInformationTableViewController(
          visibleInformationData(),
          QStringLiteral("com.korvane.reportExport.shootingDay.visibleInformation.selectedIndexes"))
{
}

QList<KXReportExportVisibleInformationTableViewController::Row>
KXReportExportShootingDayDetailViewController::visibleInformationData()
{
    // The defaults store positions in this list, so inserting or reordering rows changes what an
    // already saved selection means.
    return {{QStringLiteral("statistics"), QStringLiteral("Statistics")},
            {QStringLiteral("labelStats"), QStringLiteral("Labels")},
            {QStringLiteral("backupStats"), QStringLiteral("Backups")},
            {QStringLiteral("ratingStats"), QStringLiteral("Ratings")},
            {QStringLiteral("formatStats"), QStringLiteral("Formats")},
            {QStringLiteral("cameraRollStats"), QStringLiteral("Reels")}};
}

KXReportExportVolumeVisibleInformationViewController::KXReportExportVolumeVisibleInformationViewController()
    : KXReportExportVisibleInformationTableViewController(
          visibleInformationData(), QStringLiteral("com.korvane.reportExport.volume.visibleInformation.selectedIndexes"))
{
}

QList<KXReportExportVisibleInformationTableViewController::Row>
KXReportExportVolumeVisibleInformationViewController::visibleInformationData()
{
    // Static because the constructor passes these rows to the base class before the object itself
    // exists.
    return {{QStringLiteral("sourceTask"), QStringLiteral("Clip Origin (from Jobs)")},
            {QStringLiteral("destinationTasks"), QStringLiteral("Copy Destinations (from Jobs)")},
            {QStringLiteral("md5"), QStringLiteral("MD5 Hash")},
            {QStringLiteral("sha1"), QStringLiteral("SHA1 Hash")}};
}

KXReportExportVolumeDetailViewController::KXReportExportVolumeDetailViewController(QList<KXVolumeRef> volumes,
                                                                                   const std::optional<KXVolumeRef>& selected)
{
    setup(std::move(volumes), selected);
}

KXReportExportVolumeDetailViewController::KXReportExportVolumeDetailViewController()
{
    const KXFolderRef folder = KXMainActionServices::selectionController()->currentFolder();
    QList<KXVolumeRef> volumes = folder ? KXEntityDisplayExtensions::volumesForFolderType(*folder) : QList<KXVolumeRef>();
    std::optional<KXVolumeRef> selected;
    // The main window's selection counts only where its list shows volumes. Elsewhere, or with
    // nothing selected there, the optional stays empty and setup() takes the first volume. A
    // selected object that is not a volume casts to null but still fills the optional, so none is
    // chosen.
    if (folder && (folder->isOfType(KXFolderTypeVolumes) || folder->isVolumesRootFolder())) {
        const KPArrayController* list = KXMainActionServices::volumesController().arrayController();
        const QVariantList chosen = list ? list->selectedObjects() : QVariantList();
        if (!chosen.isEmpty())
            selected = std::dynamic_pointer_cast<KXVolume>(chosen.first().value<KPObjectRef>());
    }
    setup(std::move(volumes), selected);
}

KXReportExportVolumeDetailViewController::~KXReportExportVolumeDetailViewController()
{
    // The columns go first, so they save their ticks and delete their own view while the
    // surrounding view still exists.
    mColumns.reset();
    delete mView;
}

void KXReportExportVolumeDetailViewController::setup(QList<KXVolumeRef> volumes, const std::optional<KXVolumeRef>& selected)
{
    // Nulls must go before the sort, which reads every label. The sort is stable, so volumes with
    // equal labels keep the order they came in.
    volumes.removeAll(nullptr);
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const KXVolumeRef& a, const KXVolumeRef& b) { return a->label() < b->label(); });
    mVolumes = std::move(volumes);
    // Stays 0 for an empty list too; volumeToExport() checks the range and returns null then.
    mIndex = 0;
    // A selected volume that is not offered leaves none chosen.
    if (selected)
        mIndex = *selected ? mVolumes.indexOf(*selected) : -1;
    mView = new QWidget;
    auto* layout = new QVBoxLayout(mView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    mTable = kxCheckList(mView);
    mTable->setObjectName(QStringLiteral("volumesTableView"));
    mTable->setFixedHeight(volumesTableHeight());
    layout->addWidget(mTable);
    QObject::connect(mTable, &QListWidget::itemChanged, mTable, [this](QListWidgetItem* item) {
        if (!mReloading)
            chooseRow(mTable->row(item));
    });
    mColumns = std::make_unique<KXReportExportVolumeVisibleInformationViewController>();
    layout->addWidget(mColumns->view());
    reload();
    mView->setFixedHeight(volumesTableHeight() + 4 + mColumns->view()->height());
}

void KXReportExportVolumeDetailViewController::reload()
{
    mReloading = true;
    mTable->clear();
    for (int row = 0; row < mVolumes.size(); ++row) {
        auto* item = new QListWidgetItem(mVolumes[row]->label(), mTable);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(row == mIndex ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(QSize(0, kRowHeight + kRowSpacing));
    }
    mReloading = false;
}

void KXReportExportVolumeDetailViewController::chooseRow(int row)
{
    // Unticking the chosen row also lands here, with the same index, and the reload ticks it
    // again. The check boxes thus act like radio buttons, and a click cannot leave the list
    // without a choice.
    mIndex = row;
    reload();
}

KXVolumeRef KXReportExportVolumeDetailViewController::volumeToExport() const
{
    return mIndex >= 0 && mIndex < mVolumes.size() ? mVolumes[mIndex] : nullptr;
}

int KXReportExportVolumeDetailViewController::fittedTableHeight(int rowHeight, int spacing, qsizetype count)
{
    // Multiplied in 64 bits and capped before narrowing to int. With rows of 17 + 2, 5 volumes
    // give 95, 13 give 247, and 14 give 266, cut to 250.
    return int(std::min<qint64>(qint64(rowHeight + spacing) * count, 250));
}

int KXReportExportVolumeDetailViewController::volumesTableHeight() const
{
    return fittedTableHeight(kRowHeight, kRowSpacing, mVolumes.size());
}
