#pragma once

#include "model/KXModelForward.h"
#include "platform/ui/KPPresenter.h"

#include <QList>
#include <QString>
#include <memory>

class KXVersionsCSVExporter;
class KXVolumeCSVExporter;

class KXVersionsCSVExporterDelegate
{
public:
    virtual ~KXVersionsCSVExporterDelegate() = default;
    virtual void versionsCSVExporterDidFinishWithSuccess(KXVersionsCSVExporter* exporter, bool success) = 0;
};

class KXVolumeCSVExporterDelegate
{
public:
    virtual ~KXVolumeCSVExporterDelegate() = default;
    virtual void volumeCSVExporterDidFinishWithSuccess(KXVolumeCSVExporter* exporter, bool success) = 0;
};

// The clip list of a folder as a CSV file with the clip table's visible columns: asks for the
// file with a save panel (through the presenter), writes the text of KXVersionsCSVText and tells
// its delegate once. Made with std::make_shared: the panel keeps it until it answers. Main thread.
class KXVersionsCSVExporter : public std::enable_shared_from_this<KXVersionsCSVExporter>
{
public:
    virtual ~KXVersionsCSVExporter() = default;
    void setDelegate(KXVersionsCSVExporterDelegate* delegate) { mDelegate = delegate; }
    virtual void exportCSVWithFolderName(const QString& folderName, const QList<KXVersionRef>& versions);
    KPSavePanelOptions csvExportSavePanelWithName(const QString& folderName) const;
    // Writes atomically; on failure the alert "Could not save CSV file" and false. On success
    // the file's folder becomes "com.korvane.reportExport.CSVExportPath".
    bool exportCSVWithVersions(const QList<KXVersionRef>& versions, const QString& path);
    QString versionsCSVForVersions(const QList<KXVersionRef>& versions) const;

protected:
    KXVersionsCSVExporterDelegate* mDelegate = nullptr;
};

// The media files of one volume in the current folder as a CSV file of five columns. Main
// thread.
class KXVolumeCSVExporter : public std::enable_shared_from_this<KXVolumeCSVExporter>
{
public:
    virtual ~KXVolumeCSVExporter() = default;
    void setDelegate(KXVolumeCSVExporterDelegate* delegate) { mDelegate = delegate; }
    void setShowResiduals(bool show) { mShowResiduals = show; }
    bool showResiduals() const { return mShowResiduals; }
    virtual void exportCSVWithVolume(const KXVolumeRef& volume);

protected:
    KXVolumeCSVExporterDelegate* mDelegate = nullptr;
    bool mShowResiduals = false;
};
