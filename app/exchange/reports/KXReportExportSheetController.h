#pragma once

#include "app/exchange/KXReportExportViewFormatTab.h"
#include "app/exchange/reports/KXReportExportViewExportType.h"
#include "app/exchange/reports/KXReportsExporter.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QIcon>
#include <QPointer>
#include <memory>

class KIHUDPanel;
class KXReportExportShootingDayDetailViewController;
class KXReportExportVolumeDetailViewController;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabBar;
class QWidget;

// The CSV options: the separator and the timecode escaping. Registers the export folder (the
// home folder) and the escaping (on) when first made.
class KXReportExportCSVAccessoryViewController
{
public:
    KXReportExportCSVAccessoryViewController();
    ~KXReportExportCSVAccessoryViewController();
    static void registerDefaults();
    QWidget* view() const { return mView; }
    QComboBox* separatorPopUp() const { return mSeparatorPopUp; }
    QCheckBox* escapedFieldsCheckBox() const { return mEscaped; }

private:
    QPointer<QWidget> mView;
    QComboBox* mSeparatorPopUp = nullptr;
    QCheckBox* mEscaped = nullptr;
};

// The small sheet over the report sheet while a report is made: an indeterminate bar and
// "Creating report…".
class KXReportExportProgressController
{
public:
    KXReportExportProgressController();
    ~KXReportExportProgressController();
    QWidget* window() const { return mWindow; }
    QProgressBar* progressIndicator() const { return mProgress; }

private:
    QPointer<QWidget> mWindow;
    QProgressBar* mProgress = nullptr;
};

// The report export sheet ("Export Reports"): a tab bar of the five formats, the format's
// explanatory text, the three report kinds with the enablement of the format and the current
// folder, the kind's options pane, the CSV options, and "Cancel" and "Export". Export runs the
// reports exporter behind the progress sheet and returns at once; its completion closes the
// progress sheet, and the report sheet on success. A failed report shows "The report could not
// be created" with the reason; a cancel shows nothing. Main thread.
class KXReportExportSheetController : public KPObject, public KXReportExportSheet, public KXReportsExporterDelegate
{
    KP_OBJECT(KXReportExportSheetController)
public:
    KXReportExportSheetController();
    ~KXReportExportSheetController() override;

    KXReportExportViewFormatTab& formatTab() override { return *mFormatTab; }
    QWidget* window() override;
    KXReportExportViewExportType& exportType() { return *mExportType; }
    KXReportsExporter& reportsExporter() { return *mReportsExporter; }

    void exportReport();
    void cancel();
    // Refreshes the format-dependent parts (the report commands may have preselected a format).
    void showWindow();

    // The parts, for the tests and the gallery.
    QTabBar* tabBar() const { return mTabBar; }
    QLabel* explanatoryText() const { return mExplanatoryText; }
    QList<QRadioButton*> reportTypesMatrix() const { return mRadios; }
    QWidget* exportTypeInformationView() const { return mInformationView; }
    int exportTypeInformationViewHeight() const { return mInformationHeight; }
    QWidget* exportFormatAccessoryView() const { return mAccessoryView; }
    int exportFormatAccessoryViewHeight() const { return mAccessoryHeight; }
    QPushButton* exportButton() const { return mExportButton; }
    QPushButton* cancelButton() const { return mCancelButton; }
    KXReportExportVolumeDetailViewController* volumeDetailViewController() const { return mVolumeDetail.get(); }
    KXReportExportShootingDayDetailViewController* shootingDayDetailViewController() const
    {
        return mShootingDayDetail.get();
    }
    KXReportExportCSVAccessoryViewController* csvAccessoryViewController() const { return mCSVAccessory.get(); }
    KXReportExportProgressController* progressWindowController() const { return mProgress.get(); }
    bool isExporting() const { return mExporting; }

    static QString explanatoryTextForIdentifier(const QString& identifier);
    static QIcon iconForElement(const KUEnumElementRef& element);
    bool radioButtonCellShouldBeEnabled(const QRadioButton* cell) const;

    // KXReportsExporterDelegate
    KXVolumeRef reportsExporterWantsVolumeToBeExported(KXReportsExporter& exporter) override;
    std::optional<QStringList> reportsExporterWantsVisibleInformation(KXReportsExporter& exporter) override;
    void reportsExporterDidFinishWithSucess(KXReportsExporter& exporter, bool success, const KXReportOutcome& outcome) override;

private:
    void buildWindow();
    void setupTabBar();
    void updateUIToCurrentTab();
    void updateUIToCurrentExportType();
    void updateReportTypesEnablement();
    void disableRadionButtonCell(QRadioButton* cell);
    void updateAccessoryView();
    bool isVolumesRoot() const;

    std::unique_ptr<KXReportsExporter> mReportsExporter;
    std::shared_ptr<KXReportExportViewFormatTab> mFormatTab;
    std::shared_ptr<KXReportExportViewExportType> mExportType;
    std::unique_ptr<KXReportExportProgressController> mProgress;
    std::unique_ptr<KXReportExportVolumeDetailViewController> mVolumeDetail;
    std::unique_ptr<KXReportExportShootingDayDetailViewController> mShootingDayDetail;
    std::unique_ptr<KXReportExportCSVAccessoryViewController> mCSVAccessory;
    QPointer<KIHUDPanel> mHudWindow;
    QTabBar* mTabBar = nullptr;
    QLabel* mExplanatoryText = nullptr;
    QButtonGroup* mRadioGroup = nullptr;
    QList<QRadioButton*> mRadios;
    QWidget* mInformationView = nullptr;
    QWidget* mAccessoryView = nullptr;
    int mInformationHeight = 5;
    int mAccessoryHeight = 5;
    QPushButton* mExportButton = nullptr;
    QPushButton* mCancelButton = nullptr;
    KPKeyValueObservation mFormatObservation;
    KPKeyValueObservation mTypeObservation;
    bool mExporting = false;
    bool mUpdatingRadios = false;
};
