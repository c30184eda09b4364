/*
 * Runs one report from start to end and delivers it as XML, as an HTML folder, or through a print
 * controller that prints or saves a PDF. A run works on its own serial queue, fills the shared
 * KXReportSession, builds the XML document, and transforms it to HTML unless XML is wanted; the
 * last step, with its panels, moves to the main thread. The session is shared by all runs, so
 * tickets let one run in at a time. Each path must end in generatorDidFinishWithSave, because only
 * that clears the session and admits the next run. The subclasses choose entities, templates and
 * extra files.
 */
#include "reports/generation/KXReportGenerator.h"

#include "logging/KULogger.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPOperation.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXReportAttributes.h"
#include "reports/generation/KXReportXSLT.h"
#include "reports/session/KXReportSession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>
#include <condition_variable>
#include <libxml/tree.h>

namespace {

// One run at a time, in the order of generate: a run waits here for its ticket until the run
// before it has ended.
std::mutex gKXStartMutex;
// Signalled when gKXServing moves on; it is used together with gKXStartMutex, which also guards
// the two counters.
std::condition_variable gKXStartChanged;
// The ticket the next generate call takes. Two calls in a row take 0 and 1; run 0 starts while
// gKXServing is 0, and run 1 waits until the end of run 0 raises it to 1.
quint64 gKXNextTicket = 0;
// The ticket that may run now. It equals gKXNextTicket when no run is going or waiting.
quint64 gKXServing = 0;

// Guards gKXPrintingFactory, which is shared by all generators and may be set from another thread
// than the one that prints.
std::mutex gKXFactoryMutex;
KXReportPrintingFactory gKXPrintingFactory;

// Lets a closure be queued as an operation. What the closure captures, such as a shared pointer to
// the generator, stays alive as long as the operation does.
class KXBlockOperation : public KPOperation
{
public:
    explicit KXBlockOperation(std::function<void()> work) : mWork(std::move(work)) {}
    void main() override { mWork(); }

private:
    std::function<void()> mWork;
};

// The parent window for the save panels. The cast gives null when there is no application object
// or only a non-GUI one, and then no active window is asked for.
QWidget* kxKeyWindow()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
}

// QSaveFile writes to a temporary file and puts it in place only in commit, so a failed write
// leaves an existing file at the path as it was. Like the other helpers here, it fills the error
// only when that is still empty, so the first failure of a sequence is the one reported.
bool kxWriteFile(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error && error->isEmpty())
            *error = QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// A folder that already exists counts as success, so callers need not check first.
bool kxMakeFolder(const QString& path, QString* error)
{
    if (QDir().mkpath(path))
        return true;
    if (error && error->isEmpty())
        *error = QStringLiteral("Could not create the folder %1").arg(path);
    return false;
}

// Moves every item of the folder into the target, replacing files of the same name.
bool kxMoveFolderItems(const QString& from, const QString& to, QString* error)
{
    const QDir source(from);
    bool moved = true;
    // Only visible files are listed: subfolders and hidden files stay where they are. A missing or
    // empty source folder gives an empty list and so counts as success.
    for (const QFileInfo& item : source.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(item.fileName());
        // Neither rename nor copy overwrites an existing file in Qt, so the target has to go
        // first.
        QFile::remove(target);
        // When the rename fails, the file is copied and its source removed instead. A failure is
        // noted and the loop goes on, so one bad file does not hold back the rest.
        if (!QFile::rename(item.filePath(), target) &&
            !(QFile::copy(item.filePath(), target) && QFile::remove(item.filePath()))) {
            if (error && error->isEmpty())
                *error = QStringLiteral("Could not move %1 to %2").arg(item.filePath(), target);
            moved = false;
        }
    }
    return moved;
}

// The counterpart of kxMoveFolderItems that leaves the source files in place, with the same rules
// for existing targets, errors and subfolders.
bool kxCopyFolderItems(const QString& from, const QString& to, QString* error)
{
    bool copied = true;
    for (const QFileInfo& item : QDir(from).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(item.fileName());
        QFile::remove(target);
        if (!QFile::copy(item.filePath(), target)) {
            if (error && error->isEmpty())
                *error = QStringLiteral("Could not copy %1 to %2").arg(item.filePath(), target);
            copied = false;
        }
    }
    return copied;
}

} // namespace

KXReportGenerator::KXReportGenerator(int exportType, const KPManagedObjectID& objectID, const KPManagedObjectID& folderID)
    : mExportType(exportType), mObjectID(objectID), mFolderID(folderID)
{
}

KXReportGenerator::~KXReportGenerator() = default;

void KXReportGenerator::setPrintingFactory(KXReportPrintingFactory factory)
{
    // startPrinting copies the factory under this lock and calls the copy after releasing it, so a
    // factory may itself call these functions without a deadlock.
    std::lock_guard lock(gKXFactoryMutex);
    gKXPrintingFactory = std::move(factory);
}

bool KXReportGenerator::hasPrintingFactory()
{
    std::lock_guard lock(gKXFactoryMutex);
    return bool(gKXPrintingFactory);
}

void KXReportGenerator::setDidFinishDelegate(KXReportGeneratorDidFinishDelegate* delegate)
{
    std::lock_guard lock(mMutex);
    mDelegate = delegate;
}

void KXReportGenerator::setSortingInfos(const KDXMLSortingInfos& sortingInfos)
{
    // The options are locked because the caller's thread sets them while the run's queue reads
    // them. generateXML reads them when it builds the document, so a change after that does not
    // reach the report.
    std::lock_guard lock(mMutex);
    mSortingInfos = sortingInfos;
}

KDXMLSortingInfos KXReportGenerator::sortingInfos() const
{
    std::lock_guard lock(mMutex);
    return mSortingInfos;
}

void KXReportGenerator::setVisibleInformation(const QStringList& identifiers)
{
    std::lock_guard lock(mMutex);
    mVisibleInformation = identifiers;
}

QStringList KXReportGenerator::visibleInformation() const
{
    std::lock_guard lock(mMutex);
    return mVisibleInformation;
}

void KXReportGenerator::setShowProductionInfo(bool show)
{
    std::lock_guard lock(mMutex);
    mShowProductionInfo = show;
}

bool KXReportGenerator::showProductionInfo() const
{
    std::lock_guard lock(mMutex);
    return mShowProductionInfo;
}

QString KXReportGenerator::reportGenerationQueueName() const
{
    std::lock_guard lock(mMutex);
    return mQueue ? mQueue->name() : QString();
}

// Returns at once; the work happens on a new queue. A generator serves for one run: mFinished is
// set at the end and not cleared here, and a second call would replace the ticket and queue of the
// first.
void KXReportGenerator::generate()
{
    auto queue = std::make_shared<KPOperationQueue>();
    queue->setName(QStringLiteral("reportGenerationQueue"));
    // One operation at a time, so the clearing that generatorDidFinishWithSave queues cannot begin
    // before run has returned.
    queue->setMaxConcurrentOperationCount(1);
    {
        std::lock_guard lock(mMutex);
        mQueue = queue;
    }
    {
        std::lock_guard lock(gKXStartMutex);
        // The ticket is taken here and not in run, so the order of the generate calls decides,
        // whichever queue's thread starts first.
        mTicket = gKXNextTicket++;
    }
    // The operation holds the generator, so the caller may drop its own pointer while the report
    // is being made. The generator must therefore be owned by a shared_ptr.
    auto self = shared_from_this();
    queue->addOperation(std::make_shared<KXBlockOperation>([self] { self->run(); }));
}

// Runs a step so that no exception leaves it: a thrown error is logged and ends the run as not
// saved. Without this the ticket would stay taken and later runs would wait for ever. If the step
// had already finished the run, the second finish does nothing.
void KXReportGenerator::guarded(const std::function<void()>& step)
{
    QString error;
    try {
        step();
        return;
    } catch (const std::exception& exception) {
        error = QString::fromUtf8(exception.what());
    } catch (...) {
        error = QStringLiteral("An unknown exception ended the report's run.");
    }
    handleGenerationError(error);
    generatorDidFinishWithSave(false);
}

// The steps capture a plain this; the closure built here adds the shared pointer that keeps it
// valid until the step has run. If the step cannot be handed over, the run is ended here, since
// nothing else would end it.
void KXReportGenerator::onMainThread(std::function<void()> step)
{
    auto self = shared_from_this();
    if (!KPMainThread::perform([self, step] { self->guarded(step); })) {
        handleGenerationError(QStringLiteral("There is no application to show the report's panels."));
        generatorDidFinishWithSave(false);
    }
}

void KXReportGenerator::run()
{
    {
        std::unique_lock lock(gKXStartMutex);
        // This blocks the run's own queue thread, not the caller of generate. The predicate is
        // checked before waiting, so a run whose turn has already come goes straight on.
        gKXStartChanged.wait(lock, [this] { return gKXServing == mTicket; });
        // Records that this run has the turn, so that the clearing at the end passes it on exactly
        // once, and not for a generator that never got it.
        mHoldsStart = true;
    }
    guarded([this] { runSteps(); });
}

void KXReportGenerator::runSteps()
{
    KXReportSession& session = KXReportSession::sharedSession();
    session.setSessionInfo(mObjectID, mFolderID, mExportType);
    session.setReportType(reportType());
    session.reset();
    QString error;
    // The img folder lies inside the temporary directory and so comes second.
    // writeXMLDocumentToPath and writeHTMLFolder later collect the run's images from it.
    bool ok = session.makeTemporaryDirectory(&error) &&
              kxMakeFolder(KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img"), &error);
    if (ok) {
        session.start();
        ok = generateXML(&error);
    }
    // XML needs no transformation and leaves here. Returning does not end the run: the turn is
    // held until the save panel's callback calls generatorDidFinishWithSave.
    if (ok && mExportType == KXReportExportTypeXML) {
        onMainThread([this] { saveReportAsXML(); });
        return;
    }
    if (ok)
        ok = generateHTMLWithError(&error);
    if (ok && mExportType == KXReportExportTypeHTML) {
        onMainThread([this] { saveReportAsHTML(); });
        return;
    }
    // Print and PDF are what remains. They get the HTML and its styles as files in the temporary
    // directory before the print controller starts.
    if (ok)
        ok = saveToTempDirectoryWithError(&error);
    if (ok) {
        onMainThread([this] { startPrinting(); });
        return;
    }
    // handleGenerationError takes an empty text as success and logs nothing, so a failure without
    // a text gets one here.
    if (error.isEmpty())
        error = QStringLiteral("The report could not be generated.");
    handleGenerationError(error);
    generatorDidFinishWithSave(false);
}

// The entities whose instances go into the document. Subclasses start from this set and add their
// own, so ProductionInfo is in each kind of report.
QSet<QString> KXReportGenerator::entityNames() const
{
    return {QStringLiteral("ProductionInfo")};
}

bool KXReportGenerator::generateXML(QString* error)
{
    KXReportAttributes::registerXMLGenerateProviders();
    KXReportSession& session = KXReportSession::sharedSession();
    const KPManagedObjectRef object = session.reportObject();
    if (!object) {
        *error = QStringLiteral("The report's object is not in the library.");
        return false;
    }
    const auto entities = session.entitiesByName();
    KDXMLEntityInstances instances;
    // A name the session does not know is left out without an error.
    for (const QString& name : entityNames())
        if (const KPEntityDescription* entity = entities.value(name))
            instances.insert(entity);
    KDXMLDocument document = KDXMLGenerate::xmlDocumentWithEntityInstances(*object, instances, sortingInfos());
    if (!document || !xmlDocGetRootElement(document.get())) {
        *error = QStringLiteral("The report document has no root element.");
        return false;
    }
    // Done before the lock below is taken, because it reads the options through getters that lock
    // mMutex themselves.
    customizeXMLBaseDocument(document.get());
    std::lock_guard lock(mMutex);
    mDocument = std::move(document);
    // documentText prefers the HTML, so an old one must not outlive the document it was made from.
    mHTML.clear();
    return true;
}

void KXReportGenerator::customizeXMLBaseDocument(_xmlDoc* document) const
{
    xmlNodePtr root = xmlDocGetRootElement(document);
    if (!root)
        return;
    // The element is written only when the option is on; otherwise it is absent, not "false".
    if (showProductionInfo())
        xmlNewTextChild(root, nullptr, BAD_CAST "showProductionInfo", BAD_CAST "true");
    // xmlAddChild hands the element over to the document, which frees it with the rest of the
    // tree.
    if (xmlNodePtr visible = visibleInformationAsXMLElement())
        xmlAddChild(root, visible);
}

// Gives one empty element per identifier, in list order. The caller owns the result until it is
// added to a tree.
xmlNodePtr KXReportGenerator::visibleInformationAsXMLElement() const
{
    xmlNodePtr element = xmlNewNode(nullptr, BAD_CAST "visibleInformation");
    for (const QString& identifier : visibleInformation()) {
        const QByteArray name = identifier.toUtf8();
        // The identifier becomes an element name, so it must be a valid XML name without a colon.
        // "clipName" passes, while "clip name" or "1st" is logged and skipped, and the others
        // still go in.
        if (xmlValidateNCName(BAD_CAST name.constData(), 0) != 0) {
            KU_LOG_ERROR(kKXReportsLogModule,
                         QStringLiteral("Skipping the visible information %1: no element name").arg(identifier));
            continue;
        }
        xmlNewChild(element, nullptr, BAD_CAST name.constData(), nullptr);
    }
    return element;
}

// Gives the template's text with its placeholders filled in, or an empty array with the error set;
// generateHTMLWithError takes an empty result as failure.
QByteArray KXReportGenerator::xsltStringWithError(QString* error) const
{
    const QString path = pathToXSLT();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("The report template %1 could not be read").arg(path.isEmpty() ? QStringLiteral("(missing)") : path);
        return {};
    }
    QByteArray text = file.readAll();
    const QString shared = resourcePath(kSharedXSLTemplate, QStringLiteral("xsl"));
    if (shared.isEmpty()) {
        *error = QStringLiteral("The shared report template is missing");
        return {};
    }
    // The shared template's place is known only at run time, so its encoded file URL is put into
    // the text.
    text.replace("%_PATH-TO-SHARED-XSL_%", QUrl::fromLocalFile(shared).toEncoded());
    // The page header call stands commented out in the template and is switched on only for HTML
    // exports. The match is byte for byte: a different spacing in the template would leave the
    // header off.
    if (mExportType == KXReportExportTypeHTML)
        text.replace("<!-- <xsl:call-template name=\"pageHeader\" /> -->", "<xsl:call-template name=\"pageHeader\" />");
    return text;
}

bool KXReportGenerator::generateHTMLWithError(QString* error)
{
    const QByteArray xslt = xsltStringWithError(error);
    if (xslt.isEmpty())
        return false;
    // The lock is held during the whole transformation, so mDocument cannot be replaced meanwhile.
    // The template is read before it is taken.
    std::lock_guard lock(mMutex);
    if (!mDocument) {
        *error = QStringLiteral("There is no report document to transform.");
        return false;
    }
    QByteArray html;
    // The text was changed in memory, so the template's own URL is passed along with it.
    if (!KXReportXSLT::transform(xslt, QUrl::fromLocalFile(pathToXSLT()).toEncoded(), mDocument.get(), &html, error))
        return false;
    mHTML = html;
    return true;
}

// The HTML once a transformation has succeeded, else the XML, else nothing. This lets the same
// writing code serve XML exports, where no HTML is made.
QByteArray KXReportGenerator::documentText() const
{
    std::lock_guard lock(mMutex);
    if (!mHTML.isEmpty())
        return mHTML;
    return mDocument ? KDXMLGenerate::xmlDataForDocument(mDocument.get()) : QByteArray();
}

bool KXReportGenerator::saveToTempDirectoryWithError(QString* error)
{
    const QString folder = KXReportHelper::temporaryReportDirectory();
    if (!kxWriteFile(KXReportHelper::temporaryHTMLReportPath(), documentText(), error))
        return false;
    // Only the page itself decides the result; a style or image that could not be copied does not
    // fail the step.
    copyCSSFileAndExtraFilesToDirectory(folder);
    return true;
}

bool KXReportGenerator::writeXMLDocumentToPath(const QString& path, QString* error) const
{
    QByteArray text = documentText();
    // The images of the run's folder go beside the XML, which names them relatively.
    const QString images = KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img");
    const QStringList files = QDir(images).entryList(QDir::Files);
    if (!files.isEmpty()) {
        const QFileInfo target(path);
        // For /out/Day.1.xml the images go to /out/Day.1_img, since only the last suffix is cut.
        // In the text, the path of the run's img folder is then replaced, so that
        // <folder>/img/a.png becomes Day.1_img/a.png.
        const QString name = target.completeBaseName() + QStringLiteral("_img");
        const QString copies = target.dir().filePath(name);
        // The images are copied before the XML is written, so a failure here leaves no XML that
        // points to missing images.
        if (!kxMakeFolder(copies, error) || !kxCopyFolderItems(images, copies, error))
            return false;
        text.replace((images + QLatin1Char('/')).toUtf8(), (name + QLatin1Char('/')).toUtf8());
    }
    return kxWriteFile(path, text, error);
}

bool KXReportGenerator::writeHTMLFolder(const QString& folder, QString* error)
{
    // Every step runs; the first error counts.
    bool ok = kxMakeFolder(folder, error);
    // The call stands to the left of && so that it runs even when an earlier step failed; the
    // other way round it would be skipped.
    ok = kxMakeFolder(folder + QStringLiteral("/img"), error) && ok;
    ok = kxMoveFolderItems(KXReportHelper::temporaryReportDirectory() + QStringLiteral("/img"),
                           folder + QStringLiteral("/img"), error) &&
         ok;
    ok = kxWriteFile(folder + QStringLiteral("/index.html"), documentText(), error) && ok;
    copyCSSFileAndExtraFilesToDirectory(folder);
    return ok;
}

void KXReportGenerator::saveReportAsXML()
{
    KPSavePanelOptions options;
    options.allowedFileTypes = {extension()};
    const QString directory = KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("exportXMLPath"));
    if (!directory.isEmpty())
        options.directory = QUrl(directory).isLocalFile() ? QUrl(directory).toLocalFile() : directory;
    options.nameFieldStringValue = fileNameForTitle(KXReportSession::sharedSession().exportTitle());
    auto self = shared_from_this();
    KPPresenter::shared().presentSavePanel(options, kxKeyWindow(), [self](const KPPanelResult& result) {
        if (result.response != KPModalResponseOK || result.paths.isEmpty()) {
            self->generatorDidFinishWithSave(false);
            return;
        }
        QString error;
        QString path = result.paths.first();
        // "Report" becomes "Report.xml"; a name that already has a suffix keeps it.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".xml");
        self->writeXMLDocumentToPath(path, &error);
        // The error text carries the result: it stays empty when all went well, and
        // handleGenerationError turns that into true for saved.
        self->generatorDidFinishWithSave(self->handleGenerationError(error));
    });
}

void KXReportGenerator::saveReportAsHTML()
{
    KPSavePanelOptions options;
    options.canCreateDirectories = true;
    options.nameFieldStringValue = fileNameForTitle(KXReportSession::sharedSession().exportTitle());
    auto self = shared_from_this();
    KPPresenter::shared().presentSavePanel(options, kxKeyWindow(), [self](const KPPanelResult& result) {
        // Cancelling ends the run as not saved, without logging an error. The call is still needed
        // to clear the session and let the next run start.
        if (result.response != KPModalResponseOK || result.paths.isEmpty()) {
            self->generatorDidFinishWithSave(false);
            return;
        }
        QString error;
        // The chosen name becomes a folder that holds index.html, the styles and img, not a single
        // file.
        self->writeHTMLFolder(result.paths.first(), &error);
        self->generatorDidFinishWithSave(self->handleGenerationError(error));
    });
}

void KXReportGenerator::startPrinting()
{
    KXReportPrintingFactory factory;
    {
        std::lock_guard lock(gKXFactoryMutex);
        factory = gKXPrintingFactory;
    }
    // Without a factory, or when the factory gives null, the run ends with an error instead of
    // waiting for a controller.
    std::unique_ptr<KXReportPrinting> printing = factory ? factory(KXReportSession::sharedSession().exportTitle()) : nullptr;
    if (!printing) {
        handleGenerationError(QStringLiteral("Printing is not available."));
        generatorDidFinishWithSave(false);
        return;
    }
    auto self = shared_from_this();
    // Set before the controller starts, so that a controller that finishes within the call below
    // is heard too. The closure holds the generator and the generator holds the controller;
    // generatorDidFinishWithSave breaks this circle by taking the controller out.
    printing->didFinish = [self](bool saved) { self->generatorDidFinishWithSave(saved); };
    KXReportPrinting* controller = printing.get();
    {
        std::lock_guard lock(mMutex);
        mPrinting = std::move(printing);
    }
    if (mExportType == KXReportExportTypePrint)
        controller->printReport();
    else
        controller->saveReportAsPDF();
}

// Returns true when there is no error, so callers can pass the result on as the saved flag.
bool KXReportGenerator::handleGenerationError(const QString& error) const
{
    if (error.isEmpty())
        return true;
    KU_LOG_FUNCTION(0, "error", kKXReportsLogModule, QStringLiteral("Error generating report: %1").arg(error));
    return false;
}

// The single end of a run, callable from any of its threads. It queues the clearing of the session
// and tells the delegate. The two are not ordered against each other, so a delegate must not count
// on the session's data being there or gone.
void KXReportGenerator::generatorDidFinishWithSave(bool saved)
{
    // Only the first call counts; a later one, such as from a step that throws after finishing,
    // returns here.
    if (mFinished.exchange(true))
        return;
    auto self = shared_from_this();
    std::shared_ptr<KPOperationQueue> queue;
    {
        std::lock_guard lock(mMutex);
        queue = mQueue;
    }
    // The session is cleared on the run's queue; the next run starts after that.
    const auto clear = [self] {
        KXReportSession::sharedSession().clearReportData();
        // The turn passes on only after the session has been cleared, so the next run cannot have
        // its data wiped by this one.
        if (self->mHoldsStart.exchange(false)) {
            std::lock_guard lock(gKXStartMutex);
            ++gKXServing;
            // Each waiting run looks for its own ticket, so all are woken; waking a single one
            // could hit a run whose turn has not come.
            gKXStartChanged.notify_all();
        }
    };
    if (queue)
        queue->addOperation(std::make_shared<KXBlockOperation>(clear));
    else
        clear();
    const auto tell = [self, saved] {
        KXReportGeneratorDidFinishDelegate* delegate = nullptr;
        {
            std::lock_guard lock(self->mMutex);
            delegate = self->mDelegate;
        }
        // Called after mMutex is released, so the delegate may use the generator's getters and
        // setters.
        if (delegate)
            delegate->reportGeneratorDidFinishWithSave(self.get(), saved);
        // The print controller goes once the run has ended (not from inside its own call).
        std::unique_ptr<KXReportPrinting> printing;
        {
            std::lock_guard lock(self->mMutex);
            printing = std::move(self->mPrinting);
        }
        // The controller may be the one calling right now, so its destruction is posted as a later
        // step. The shared_ptr makes the closure copyable, which a captured unique_ptr would not
        // allow.
        if (printing)
            KPMainThread::perform([held = std::shared_ptr<KXReportPrinting>(std::move(printing))] {});
    };
    // On the main thread the delegate is told at once. From another thread the call is handed
    // over, and if that is not possible it is made right here, so the delegate still hears of the
    // end.
    if (KPMainThread::isMainThread() || !KPMainThread::perform(tell))
        tell();
}

QString KXReportGenerator::extension() const
{
    switch (mExportType) {
    case KXReportExportTypeHTML:
        return QStringLiteral("html");
    case KXReportExportTypeXML:
        return QStringLiteral("xml");
    default:
        return QStringLiteral("");
    }
}

// Slashes and colons would act as separators in a file name: "Day 1/2: A" becomes "Day 1-2- A".
QString KXReportGenerator::fileNameForTitle(const QString& title)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    return name;
}

const KPBundle& KXReportGenerator::reportsBundle()
{
    // Looked up once and kept for the life of the program; the main bundle stands in when the
    // reports have no bundle of their own.
    static const KPBundle* bundle = KPBundle::bundleWithIdentifier(QStringLiteral("com.korvane.KorvaneReports"));
    return bundle ? *bundle : KPBundle::mainBundle();
}

QString KXReportGenerator::resourcePath(const QString& name, const QString& type)
{
    return reportsBundle().pathForResource(name, type);
}

// A missing source is passed over silently. Since copy does not overwrite, replace = false keeps a
// file that is already there.
void KXReportGenerator::copyResource(const QString& source, const QString& target, bool replace)
{
    if (source.isEmpty())
        return;
    if (replace)
        QFile::remove(target);
    // A copy takes over the permissions of its source, which may be read-only in a bundle. The
    // owner gets write access, so a later export can replace the file.
    if (QFile::copy(source, target))
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void KXReportGenerator::copyCSSFilesToDirectory(const QString& folder) const
{
    const QString css = pathToCSS();
    // The kind's style file gets a fixed name, so the page can use the same one for each kind.
    copyResource(css, folder + QStringLiteral("/styles.css"), true);
    copyResource(resourcePath(kSharedReportStyles, QStringLiteral("css")),
                 QStringLiteral("%1/%2.css").arg(folder, kSharedReportStyles), true);
    if (css.isEmpty())
        return;
    // The screen and print variants lie beside the main file: folderReportStyles.css leads to
    // folderReportStylesScreen.css, copied as screen.css. Either may be absent.
    const QString base = css.left(css.size() - QStringLiteral(".css").size());
    if (QFileInfo::exists(base + QStringLiteral("Screen.css")))
        copyResource(base + QStringLiteral("Screen.css"), folder + QStringLiteral("/screen.css"), true);
    if (QFileInfo::exists(base + QStringLiteral("Print.css")))
        copyResource(base + QStringLiteral("Print.css"), folder + QStringLiteral("/print.css"), true);
}

void KXReportGenerator::copyCSSFileAndExtraFilesToDirectory(const QString& folder)
{
    copyCSSFilesToDirectory(folder);
}

void KXReportGenerator::copyLabelImagesToPath(const QString& folder) const
{
    // The temporary directory already has an img folder, but this keeps the method usable with any
    // target.
    QDir().mkpath(folder + QStringLiteral("/img"));
    // Copies label0.png to label7.png, under the same names.
    for (int label = 0; label < 8; ++label) {
        const QString name = QStringLiteral("label%1").arg(label);
        copyResource(resourcePath(name, QStringLiteral("png")), QStringLiteral("%1/img/%2.png").arg(folder, name), true);
    }
}

void KXReportGenerator::copySharedCSSFilesToPath(const QString& folder) const
{
    copyResource(resourcePath(kSharedClipFolderReportStyles, QStringLiteral("css")),
                 QStringLiteral("%1/%2.css").arg(folder, kSharedClipFolderReportStyles), true);
}

// The kinds.

KXFolderReportGenerator::KXFolderReportGenerator(int exportType, const KPManagedObjectID& objectID,
                                                 const KPManagedObjectID& folderID)
    : KXReportGenerator(exportType, objectID, folderID)
{
}

QSet<QString> KXFolderReportGenerator::entityNames() const
{
    QSet<QString> names = KXReportGenerator::entityNames();
    names << QStringLiteral("Folder") << QStringLiteral("VideoClip");
    // The versions of the clips go only into XML exports; the HTML, print and PDF forms are built
    // without them.
    if (exportType() == KXReportExportTypeXML)
        names << QStringLiteral("VideoVersion");
    return names;
}

QString KXFolderReportGenerator::pathToXSLT() const
{
    return resourcePath(QStringLiteral("FolderReportTemplate"), QStringLiteral("xsl"));
}

QString KXFolderReportGenerator::pathToCSS() const
{
    return resourcePath(QStringLiteral("folderReportStyles"), QStringLiteral("css"));
}

// The base class lays down the styles first, then come the images and styles this kind adds. The
// other kinds keep the same order.
void KXFolderReportGenerator::copyCSSFileAndExtraFilesToDirectory(const QString& folder)
{
    KXReportGenerator::copyCSSFileAndExtraFilesToDirectory(folder);
    copyLabelImagesToPath(folder);
    copySharedCSSFilesToPath(folder);
}

KXVolumeReportGenerator::KXVolumeReportGenerator(int exportType, const KPManagedObjectID& objectID,
                                                 const KPManagedObjectID& folderID)
    : KXReportGenerator(exportType, objectID, folderID)
{
}

// Only the volume itself is added; its summary and folder tree are computed as values of the
// volume in KXVolumeAttributes.
QSet<QString> KXVolumeReportGenerator::entityNames() const
{
    QSet<QString> names = KXReportGenerator::entityNames();
    names << QStringLiteral("Volume");
    return names;
}

QString KXVolumeReportGenerator::pathToXSLT() const
{
    return resourcePath(QStringLiteral("VolumeReportTemplate"), QStringLiteral("xsl"));
}

QString KXVolumeReportGenerator::pathToCSS() const
{
    return resourcePath(QStringLiteral("volumeReportStyles"), QStringLiteral("css"));
}

QString KXVolumeReportGenerator::pathToOutlineImage()
{
    return resourcePath(QStringLiteral("outline_arrow"), QStringLiteral("png"));
}

void KXVolumeReportGenerator::copyOutlineImageToDirectory(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/img"));
    copyResource(pathToOutlineImage(), folder + QStringLiteral("/img/outline_arrow.png"), true);
}

void KXVolumeReportGenerator::copyTaskStatusImagesToDirectory(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/img"));
    for (const QString& name : {QStringLiteral("activityfailed"), QStringLiteral("activityfinished"),
                                QStringLiteral("activityrestart"), QStringLiteral("activityrunning")}) {
        // The program's own images when it has them, else the reports' ones.
        QString source = KPBundle::mainBundle().pathForResource(name, QStringLiteral("png"));
        if (source.isEmpty())
            source = resourcePath(name, QStringLiteral("png"));
        // An image that is already in the folder is kept, unlike the other images and styles,
        // which are replaced.
        copyResource(source, QStringLiteral("%1/img/%2.png").arg(folder, name), false);
    }
}

void KXVolumeReportGenerator::copyCSSFileAndExtraFilesToDirectory(const QString& folder)
{
    KXReportGenerator::copyCSSFileAndExtraFilesToDirectory(folder);
    copyOutlineImageToDirectory(folder);
    copyTaskStatusImagesToDirectory(folder);
}

KXClipReportGenerator::KXClipReportGenerator(int exportType, const KPManagedObjectID& objectID,
                                             const KPManagedObjectID& folderID)
    : KXReportGenerator(exportType, objectID, folderID)
{
}

void KXClipReportGenerator::setVisibleHeaders(const QList<KXReportHeader>& headers)
{
    // The columns have a mutex of their own, apart from the options in the base class.
    std::lock_guard lock(mHeadersMutex);
    mHeaders = headers;
}

QList<KXReportHeader> KXClipReportGenerator::visibleHeaders() const
{
    std::lock_guard lock(mHeadersMutex);
    return mHeaders;
}

QSet<QString> KXClipReportGenerator::entityNames() const
{
    QSet<QString> names = KXReportGenerator::entityNames();
    for (const char* name :
         {"Folder", "VideoVersion", "Version", "ResourceOwner", "VideoClip", "Residual", "Sidecar", "FileResource",
          "VideoResource", "CameraInfo", "TimecodeRange", "CuePoint", "UserInfo", "ProcessingInfo"})
        names.insert(QString::fromLatin1(name));
    return names;
}

QString KXClipReportGenerator::pathToXSLT() const
{
    return resourcePath(QStringLiteral("ClipReportTemplate"), QStringLiteral("xsl"));
}

QString KXClipReportGenerator::pathToCSS() const
{
    return resourcePath(QStringLiteral("clipReportStyles"), QStringLiteral("css"));
}

// Replaces the base class's form: the columns come from visibleHeaders and not from
// visibleInformation, and each element carries the column's title as its text.
xmlNodePtr KXClipReportGenerator::visibleInformationAsXMLElement() const
{
    xmlNodePtr element = xmlNewNode(nullptr, BAD_CAST "visibleInformation");
    for (const KXReportHeader& header : visibleHeaders()) {
        const QByteArray name = header.keyPath.toUtf8();
        if (xmlValidateNCName(BAD_CAST name.constData(), 0) != 0) {
            KU_LOG_ERROR(kKXReportsLogModule,
                         QStringLiteral("Skipping the report column %1: no element name").arg(header.keyPath));
            continue;
        }
        const QByteArray title = header.title.toUtf8();
        // xmlNewTextChild escapes the text, so a title such as "Sound & Picture" stays valid XML;
        // xmlNewChild would expect it to be escaped already.
        xmlNewTextChild(element, nullptr, BAD_CAST name.constData(), BAD_CAST title.constData());
    }
    return element;
}

void KXClipReportGenerator::copyFlagImagesToPath(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/img"));
    for (const QString& name : {QStringLiteral("flagon"), QStringLiteral("flagoff")})
        copyResource(resourcePath(name, QStringLiteral("png")), QStringLiteral("%1/img/%2.png").arg(folder, name), true);
}

void KXClipReportGenerator::copyCSSFileAndExtraFilesToDirectory(const QString& folder)
{
    KXReportGenerator::copyCSSFileAndExtraFilesToDirectory(folder);
    copyLabelImagesToPath(folder);
    copySharedCSSFilesToPath(folder);
    copyFlagImagesToPath(folder);
}
