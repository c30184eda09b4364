#pragma once

#include "datastore/KDXMLGenerate.h"
#include "platform/store/KPManagedObjectID.h"
#include "reports/session/KXReportHelper.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class KPBundle;
class KPOperationQueue;
class KXReportGenerator;

// The caller of a report run: told once, on the main thread, whether the report was saved or
// printed (false on cancel or failure).
class KXReportGeneratorDidFinishDelegate
{
public:
    virtual ~KXReportGeneratorDidFinishDelegate() = default;
    virtual void reportGeneratorDidFinishWithSave(KXReportGenerator* generator, bool saved) = 0;
};

// What a report generator needs of the print library for print and PDF runs: the controller
// renders the temporary HTML of the run into a PDF and saves or prints it, then calls didFinish
// once on the main thread. Made on the main thread by the installed factory.
class KXReportPrinting
{
public:
    virtual ~KXReportPrinting() = default;
    virtual void printReport() = 0;
    virtual void saveReportAsPDF() = 0;
    std::function<void(bool saved)> didFinish;
};
using KXReportPrintingFactory = std::function<std::unique_ptr<KXReportPrinting>(const QString& title)>;

// Turns one library object into a report: its entity XML with the report values, saved as XML,
// or transformed by the kind's XSLT into HTML, saved as an HTML folder, or handed to the print
// controller for PDF and print. The run goes on a serial queue "reportGenerationQueue" of its
// own; save panels and printing on the main thread. Runs start one at a time: a generator made
// while another runs waits for it at its own start (runs start in the order of generate), and
// hands its identifiers to the report session only then. Every run ends with exactly one reportGeneratorDidFinishWithSave on
// the main thread; it stops at the first failed step.
//
// Made with std::make_shared; the run keeps the generator alive until it ends.
class KXReportGenerator : public std::enable_shared_from_this<KXReportGenerator>
{
public:
    KXReportGenerator(int exportType, const KPManagedObjectID& objectID, const KPManagedObjectID& folderID);
    virtual ~KXReportGenerator();
    KXReportGenerator(const KXReportGenerator&) = delete;
    KXReportGenerator& operator=(const KXReportGenerator&) = delete;

    // The print library installs the controller of print and PDF runs.
    static void setPrintingFactory(KXReportPrintingFactory factory);
    static bool hasPrintingFactory();

    void setDidFinishDelegate(KXReportGeneratorDidFinishDelegate* delegate);
    void setSortingInfos(const KDXMLSortingInfos& sortingInfos);
    KDXMLSortingInfos sortingInfos() const;
    void setVisibleInformation(const QStringList& identifiers);
    QStringList visibleInformation() const;
    void setShowProductionInfo(bool show);
    bool showProductionInfo() const;
    int exportType() const { return mExportType; }
    virtual int reportType() const = 0;

    // Starts the run and returns at once.
    void generate();
    // The name of the last run's queue ("reportGenerationQueue"); empty before.
    QString reportGenerationQueueName() const;

    // The steps, in the order of a run (public for the tests and the benchmarks).
    // The report document of the session's report object, customised; false on failure.
    bool generateXML(QString* error);
    // Appends "showProductionInfo" (when set) and the visible information to the root.
    void customizeXMLBaseDocument(_xmlDoc* document) const;
    // The kind's XSLT applied to the report document; the HTML text replaces it.
    bool generateHTMLWithError(QString* error);
    // The kind's template with the shared template's URL set and, for HTML exports, the page
    // header switched on; empty with the error when it cannot be read.
    QByteArray xsltStringWithError(QString* error) const;
    // Writes the HTML and its files into the run's temporary folder for print and PDF.
    bool saveToTempDirectoryWithError(QString* error);
    // The report document pretty-printed; the images it names copied beside it into
    // "<name>_img/" and named relatively. Written through a temporary file.
    bool writeXMLDocumentToPath(const QString& path, QString* error) const;
    // The HTML folder: "index.html", the style sheets and "img/".
    bool writeHTMLFolder(const QString& folder, QString* error);
    // Style sheets and the kind's extra files; their copies report no error.
    virtual void copyCSSFileAndExtraFilesToDirectory(const QString& folder);
    void copyCSSFilesToDirectory(const QString& folder) const;
    // The report document as text (XML before the XSLT step, HTML after it).
    QByteArray documentText() const;
    const _xmlDoc* xmlDocument() const { return mDocument.get(); }
    QString extension() const;
    // The export title as a file name: every "/" and ":" as "-".
    static QString fileNameForTitle(const QString& title);

    // The kind's resources, found in the reports' resource folder.
    static const KPBundle& reportsBundle();
    static QString resourcePath(const QString& name, const QString& type);
    virtual QSet<QString> entityNames() const;
    virtual QString pathToXSLT() const = 0;
    virtual QString pathToCSS() const = 0;
    // The "visibleInformation" element (one empty child per identifier).
    virtual _xmlNode* visibleInformationAsXMLElement() const;

protected:
    static void copyResource(const QString& source, const QString& target, bool replace);
    void copyLabelImagesToPath(const QString& folder) const;
    void copySharedCSSFilesToPath(const QString& folder) const;

private:
    void run();
    void runSteps();
    // Runs the step; an exception ends the run with NO.
    void guarded(const std::function<void()>& step);
    // Hands the step to the main thread (guarded); without an application the run ends with NO.
    void onMainThread(std::function<void()> step);
    void saveReportAsXML();
    void saveReportAsHTML();
    void startPrinting();
    // Logs "Error generating report: %@" for an error; true without one.
    bool handleGenerationError(const QString& error) const;
    void generatorDidFinishWithSave(bool saved);

    const int mExportType;
    const KPManagedObjectID mObjectID;
    const KPManagedObjectID mFolderID;
    mutable std::mutex mMutex;
    KXReportGeneratorDidFinishDelegate* mDelegate = nullptr;
    KDXMLSortingInfos mSortingInfos;
    QStringList mVisibleInformation;
    bool mShowProductionInfo = false;
    KDXMLDocument mDocument;
    QByteArray mHTML;
    std::shared_ptr<KPOperationQueue> mQueue;
    std::unique_ptr<KXReportPrinting> mPrinting;
    std::atomic<bool> mFinished{false};
    std::atomic<bool> mHoldsStart{false};
    quint64 mTicket = 0;
};

// The shooting-day (folder) report.
class KXFolderReportGenerator : public KXReportGenerator
{
public:
    KXFolderReportGenerator(int exportType, const KPManagedObjectID& objectID, const KPManagedObjectID& folderID);
    int reportType() const override { return KXReportTypeShootingDay; }
    QSet<QString> entityNames() const override;
    QString pathToXSLT() const override;
    QString pathToCSS() const override;
    void copyCSSFileAndExtraFilesToDirectory(const QString& folder) override;
};

// The volume report.
class KXVolumeReportGenerator : public KXReportGenerator
{
public:
    KXVolumeReportGenerator(int exportType, const KPManagedObjectID& objectID, const KPManagedObjectID& folderID);
    int reportType() const override { return KXReportTypeVolume; }
    QSet<QString> entityNames() const override;
    QString pathToXSLT() const override;
    QString pathToCSS() const override;
    void copyCSSFileAndExtraFilesToDirectory(const QString& folder) override;
    static QString pathToOutlineImage();
    static void copyOutlineImageToDirectory(const QString& folder);
    static void copyTaskStatusImagesToDirectory(const QString& folder);
};

// The clip report: the listed versions of a folder, one column per header.
class KXClipReportGenerator : public KXReportGenerator
{
public:
    KXClipReportGenerator(int exportType, const KPManagedObjectID& objectID, const KPManagedObjectID& folderID);
    int reportType() const override { return KXReportTypeClip; }
    void setVisibleHeaders(const QList<KXReportHeader>& headers);
    QList<KXReportHeader> visibleHeaders() const;
    QSet<QString> entityNames() const override;
    QString pathToXSLT() const override;
    QString pathToCSS() const override;
    // One child per header, named by its key path, holding its title.
    _xmlNode* visibleInformationAsXMLElement() const override;
    void copyCSSFileAndExtraFilesToDirectory(const QString& folder) override;
    static void copyFlagImagesToPath(const QString& folder);

private:
    mutable std::mutex mHeadersMutex;
    QList<KXReportHeader> mHeaders;
};

// The exported resource names of the shared template and style sheets.
inline const QString kSharedXSLTemplate = QStringLiteral("SharedReportTemplates");
inline const QString kSharedReportStyles = QStringLiteral("sharedReportStyles");
inline const QString kSharedClipFolderReportStyles = QStringLiteral("sharedClipFolderReportStyles");
