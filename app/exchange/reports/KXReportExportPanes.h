#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

class QListWidget;
class QListWidgetItem;
class QWidget;

// A list of check boxes choosing the visible information of a report; the ticked rows are kept
// under the list's defaults key as an array of row numbers, written on every change (every row
// ticked until the user changes it).
class KXReportExportVisibleInformationTableViewController
{
public:
    using Row = std::pair<QString, QString>; // identifier, title
    KXReportExportVisibleInformationTableViewController(QList<Row> rows, QString userDefaultsIdentifier);
    virtual ~KXReportExportVisibleInformationTableViewController();

    QWidget* view() const { return mView; }
    QListWidget* visibleInformationTableView() const { return mTable; }
    const QList<Row>& visibleInformation() const { return mRows; }
    QList<int> selectedVisibleInformationIndexes() const { return mSelected; }
    // Ticks or unticks a row (what a click does), and stores the selection.
    void toggleRow(int row);
    // The ticked identifiers in row order.
    QStringList visibleInformationIdentifiersToExport() const;
    QString userDefaultsIdentifier() const { return mKey; }

private:
    void setupVisibleInformation();
    void reload();
    void store() const;

    QList<Row> mRows;
    QString mKey;
    QList<int> mSelected;
    QPointer<QWidget> mView;
    QListWidget* mTable = nullptr;
    bool mReloading = false;
};

// The statistics sections of a shooting-day report.
class KXReportExportShootingDayDetailViewController : public KXReportExportVisibleInformationTableViewController
{
public:
    KXReportExportShootingDayDetailViewController();
    static QList<Row> visibleInformationData();
};

// The extra columns of a volume report.
class KXReportExportVolumeVisibleInformationViewController : public KXReportExportVisibleInformationTableViewController
{
public:
    KXReportExportVolumeVisibleInformationViewController();
    static QList<Row> visibleInformationData();
};

// The volume of a volume report, chosen among the current folder's volumes (by label), with the
// volume columns below.
class KXReportExportVolumeDetailViewController
{
public:
    // The volumes offered, and the one selected in the main window's volumes list (the volumes
    // root and a project's volumes folder choose it).
    // With a selection (possibly not among the volumes: then none is chosen), else the first.
    KXReportExportVolumeDetailViewController(QList<KXVolumeRef> volumes,
                                             const std::optional<KXVolumeRef>& selectedInMainWindow);
    // The current folder's volumes and the main window's selection.
    KXReportExportVolumeDetailViewController();
    ~KXReportExportVolumeDetailViewController();

    QWidget* view() const { return mView; }
    QListWidget* volumesTableView() const { return mTable; }
    const QList<KXVolumeRef>& volumes() const { return mVolumes; }
    qsizetype indexOfSelectedVolume() const { return mIndex; }
    void chooseRow(int row);
    KXVolumeRef volumeToExport() const;
    KXReportExportVolumeVisibleInformationViewController& visibleInformationViewController() { return *mColumns; }
    // The volume list's height: rows × (row height + spacing), at most 250.
    static int fittedTableHeight(int rowHeight, int spacing, qsizetype count);
    int volumesTableHeight() const;

    static constexpr int kRowHeight = 17;
    static constexpr int kRowSpacing = 2;

private:
    void setup(QList<KXVolumeRef> volumes, const std::optional<KXVolumeRef>& selectedInMainWindow);
    void reload();

    QList<KXVolumeRef> mVolumes;
    qsizetype mIndex = 0;
    QPointer<QWidget> mView;
    QListWidget* mTable = nullptr;
    std::unique_ptr<KXReportExportVolumeVisibleInformationViewController> mColumns;
    bool mReloading = false;
};
