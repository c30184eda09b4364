// The offload file selection step over the real scanner on a generated C300 card: automatic
// detection, the nested XML, the implied clip and the residual files, and every file of the card
// accounted for whichever device scans it.
#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"
#include "app/ingest/tests/KXFileSelectionTestSupport.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "inputdevice/KIDImportItems.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "jobs/registration/KXAggregateResourceOwnersOperation.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "jobs/registration/KXRegisterResidualsOperation.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPOperationQueue.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "shared/media/KXModalOperationFactory.h"
#include "utilities/operations/KUOperation.h"
#include "wildcards/KXWildcardProvider.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPPresenter.h"
#include "shared/media/KXFilePattern.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns true only when the file opened and every byte was taken. The result of mkpath is dropped
// on purpose of no caller: a folder that could not be made shows up as a failed open.
bool kxCardWrite(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Encodes five frames of a generated test pattern, so the scanner meets real media rather than a
// renamed text file. Codec and container are passed separately and "-f" names the container, so
// the extension of the path does not decide the format. The call blocks until ffmpeg ends; an exit
// code other than 0, a crash or a failure to start all give false.
bool kxCardMovie(const QString& path, const QString& codec, const QString& format)
{
    // ffmpeg does not create missing folders for its output, so the clip folder has to exist
    // before it runs.
    QDir().mkpath(QFileInfo(path).path());
    return QProcess::execute(QStringLiteral("ffmpeg"),
                             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=64x36:rate=25"),
                              QStringLiteral("-frames:v"), QStringLiteral("5"), QStringLiteral("-c:v"), codec,
                              QStringLiteral("-f"), format, path}) == 0;
}

// The name goes into the attribute as given, without XML escaping, which holds for the letters,
// digits and dot of the card's names.
QByteArray kxClipXML(const QString& mxf)
{
    return QStringLiteral("<?xml version=\"1.0\"?><NonRealTimeMeta><Media file=\"%1\"/></NonRealTimeMeta>").arg(mxf).toUtf8();
}

// Each test gets its own generated card of nine files: two clips with an MXF and an XML each, a
// third clip folder with an XML alone, and four files outside the clip folders. scan() fills
// mStep, and outputPaths() and impliedXML() read from it, so a test has to scan before it calls
// them.
class KXOffloadCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and the test body does not run. TearDown still does, and
        // resetting the null step there is harmless.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "ffmpeg is missing";
        ASSERT_TRUE(mDir.isValid());
        // The tests compare paths as text, so symbolic links in the temporary directory's path are
        // resolved once here, before any other path is built from it.
        mCard = QDir(mDir.path()).canonicalPath() + QStringLiteral("/C300CARD");
        const QString clips = mCard + QStringLiteral("/CONTENTS/CLIPS001/");
        // The camera's names: clip folder AA0001 with its first stream file AA000101.MXF.
        for (const char* name : {"AA0001", "AA0002"}) {
            const QString clip = QString::fromLatin1(name);
            // For "AA0001" this writes CONTENTS/CLIPS001/AA0001/AA000101.MXF.
            ASSERT_TRUE(kxCardMovie(clips + clip + QLatin1Char('/') + clip + QStringLiteral("01.MXF"),
                                    QStringLiteral("mpeg2video"), QStringLiteral("mxf")));
            // The matching sidecar is AA0001M01.XML, and its Media element names AA000101.MXF in
            // the same folder.
            ASSERT_TRUE(kxCardWrite(clips + clip + QLatin1Char('/') + clip + QStringLiteral("M01.XML"),
                                    kxClipXML(clip + QStringLiteral("01.MXF"))));
        }
        // The XML names AA000301.MXF, which is never written. This makes AA0003 the implied clip:
        // a row with an XML child but no clip file to copy.
        ASSERT_TRUE(kxCardWrite(clips + QStringLiteral("AA0003/AA0003M01.XML"), kxClipXML(QStringLiteral("AA000301.MXF"))));
        ASSERT_TRUE(kxCardWrite(mCard + QStringLiteral("/notes.txt"), "day one"));
        ASSERT_TRUE(kxCardWrite(mCard + QStringLiteral("/.DS_Store"), "finder"));
        ASSERT_TRUE(kxCardWrite(mCard + QStringLiteral("/x.kvncopy/partial.MXF"), "half"));
        // A playable movie outside CONTENTS. Under the C300 device it has to come out as a
        // residual file and not as a clip.
        ASSERT_TRUE(kxCardMovie(mCard + QStringLiteral("/stray.mov"), QStringLiteral("mpeg4"), QStringLiteral("mov")));

        KXFilePatternPredicateFactory::setDefaultPatterns();
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        // User defaults outlast a test. The tests below switch these two on, and the duplicates
        // test leaves its setting behind, so each test starts by removing both.
        for (const char* key : {"allowPartialIngest", "allowDuplicatesIngest"})
            defaults.removeObjectForKey(QString::fromLatin1(key));
        defaults.setBool(true, QStringLiteral("dontWarnNoC300Codec"));
        KIDInputDeviceManager::setSharedManager(nullptr);
        // An empty factory replaces one set by an earlier test. The duplicates test installs a
        // lambda that refers to its local library, which must not be called once that test has
        // ended.
        KXMediaFileSelectionWizardStep::setFileScannerFactory({});
    }
    void TearDown() override { mStep.reset(); }

    // A new step's finished scan of the card for the device (none: automatic detection).
    KXOffloadMediaFileSelectionWizardStep& scan(const QString& identifier)
    {
        // Assigning mStep releases the step of an earlier scan, so a reference returned by a
        // previous call is no longer valid. An empty identifier passes a null device, which asks
        // for automatic detection.
        mStep = KXOffloadMediaFileSelectionWizardStep::create(
            identifier.isEmpty() ? nullptr : KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(identifier));
        // The directory has to be known before the step becomes active. The wait below ends as
        // soon as scanning() is false, so it counts on the scan having begun by the time
        // becomeActive() returns.
        mStep->setScanDirectory(mCard);
        mStep->becomeActive();
        // The ASSERT macros need a function that returns void, so a timeout is recorded with
        // EXPECT and the caller carries on with the step as it is.
        EXPECT_TRUE(korvaneSpinUntil([this] { return !mStep->fileScanner()->scanning(); }));
        // Delivers what the end of the scan left in the event queue, so that callers read settled
        // rows and output.
        QCoreApplication::processEvents();
        return *mStep;
    }

    // Flattens the step's output into paths: each clip, its sidecar files, then the residual
    // files. Repeats are kept, so a file put out twice shows up in a count or a comparison. The
    // output is fetched anew on each call and follows changes to the boxes.
    QStringList outputPaths() const
    {
        QStringList paths;
        const QVariantMap output = mStep->output();
        // A key missing from the output gives an invalid QVariant, whose list is empty, so the
        // loop is simply passed over.
        for (const QVariant& value : output.value(KXMediaFileSelectionWizardStep::clipImportItemsKey).toList()) {
            const auto item = kpObjectFromValue<KIDClipImportItem>(value);
            paths << item->clip()->path();
            for (const auto& sidecar : item->sidecarFiles())
                paths << sidecar->path();
        }
        for (const QVariant& value : output.value(KXMediaFileSelectionWizardStep::residualImportItemsKey).toList())
            paths << kpObjectFromValue<KIDFileImportItem>(value)->file()->path();
        return paths;
    }
    // Reads the disk itself, independently of the scanner, as the reference list to compare with.
    // It is sorted because QDirIterator promises no order.
    QStringList cardFiles() const
    {
        QStringList files;
        // Without the Hidden flag ".DS_Store" would be missing from the reference list, although
        // the scan has to account for it.
        QDirIterator it(mCard, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }
    // Collects the files nested under clip rows that have no clip file. On this card that is
    // AA0003M01.XML, which is neither in the output nor among the ignored files and would
    // otherwise look lost.
    QStringList impliedXML() const
    {
        QStringList paths;
        for (const XBPlaceholderRef& row : mStep->placeholders())
            if (auto clip = std::dynamic_pointer_cast<XBClipPlaceholder>(row); clip && !clip->clip())
                for (const XBPlaceholderRef& child : clip->children())
                    paths << std::static_pointer_cast<XBFilePlaceholder>(child)->path();
        return paths;
    }

    // Deletes the card when the fixture is destroyed. TearDown has released the step by then.
    QTemporaryDir mDir;
    QString mCard;
    std::shared_ptr<KXOffloadMediaFileSelectionWizardStep> mStep;
};

TEST_F(KXOffloadCardTest, AutomaticDetectionPicksTheC300LayoutAndNestsItsXML)
{
    KXOffloadMediaFileSelectionWizardStep& step = scan(QString());
    // The lines below dereference the device, so a failed detection has to end the test here.
    ASSERT_TRUE(step.inputDevice());
    EXPECT_EQ(step.inputDevice()->identifier(), QStringLiteral("com.korvane.importPlugin.canon.c300"));
    int checked = 0, implied = 0;
    // The rows can belong to several devices. Only clip rows of the detected device are counted,
    // or another device's view of the same files would distort the totals.
    for (const XBPlaceholderRef& row : step.placeholders()) {
        const auto clip = std::dynamic_pointer_cast<XBClipPlaceholder>(row);
        if (!clip || clip->inputDeviceIdentifier() != step.inputDevice()->identifier())
            continue;
        // The one child is the clip's XML, and it is expected under the implied clip as well as
        // under the two complete ones.
        EXPECT_EQ(clip->countOfChildren(), 1) << clip->path().toStdString();
        if (clip->clip()) {
            EXPECT_EQ(clip->enabled(), 1);
            ++checked;
        } else {
            EXPECT_EQ(clip->enabled(), 0);
            ++implied;
        }
    }
    // AA0001 and AA0002 have their MXF and start checked; AA0003 has only its XML and starts
    // unchecked.
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(implied, 1);
    QStringList residuals;
    for (const QVariant& value : step.output().value(KXMediaFileSelectionWizardStep::residualImportItemsKey).toList())
        residuals << kpObjectFromValue<KIDFileImportItem>(value)->file()->path().section('/', -1);
    EXPECT_TRUE(residuals.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(residuals.contains(QStringLiteral("stray.mov")));
    // The unchecked implied clip does not hold Continue back, even though partial ingest is not
    // allowed here.
    EXPECT_TRUE(step.canProceedToNextStep());
}

// A residual file that every device leaves alike is one row for all of them: the device filter
// shows it under each, its box counts for the device shown (a change of device sets the boxes
// by the rules again, as for every row), and each device's output holds it once.
TEST_F(KXOffloadCardTest, AResidualFileIsOneRowSharedByTheDevicesThatLeaveIt)
{
    KXOffloadMediaFileSelectionWizardStep& step = scan(QString());
    const QString c300 = QStringLiteral("com.korvane.importPlugin.canon.c300");
    const QString generic = QStringLiteral("com.korvane.importPlugin.generic");
    std::shared_ptr<XBFilePlaceholder> notes;
    for (const XBPlaceholderRef& row : step.placeholders())
        if (auto file = std::dynamic_pointer_cast<XBFilePlaceholder>(row); file && file->path().endsWith("/notes.txt")) {
            // The pointer is still null at the first match, so this fails only when a second row
            // for the same path turns up.
            EXPECT_FALSE(notes) << "notes.txt has two rows";
            notes = file;
        }
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->belongsToInputDevice(c300));
    EXPECT_TRUE(notes->belongsToInputDevice(generic));
    // The expected number is taken from the manager's device list, with one identifier more than
    // it has devices, so it follows when a device is added.
    EXPECT_EQ(notes->inputDeviceIdentifiers().size(), KIDInputDeviceManager::sharedManager()->allInputDevices().size() + 1);
    // Looks in the arranged objects, which are the rows left by the device filter, and not in
    // placeholders(). Rows are compared by pointer: the same object has to appear under each
    // device, not an equal copy.
    const auto shows = [&step](const std::shared_ptr<XBFilePlaceholder>& row) {
        for (const QVariant& value : step.placeholderArrayController()->arrangedObjects())
            if (kpObjectFromValue<XBFilePlaceholder>(value) == row)
                return true;
        return false;
    };
    // The leading slash makes the substring filter match from the start of a file name. Each call
    // reads the output again.
    const auto outputCount = [this](const QString& name) { return int(outputPaths().filter(QLatin1Char('/') + name).size()); };
    ASSERT_EQ(step.inputDevice()->identifier(), c300);
    EXPECT_TRUE(shows(notes));
    EXPECT_EQ(outputCount(QStringLiteral("notes.txt")), 1);

    // Set before a box is cleared, since from here on the test leaves a file of the card out. The
    // last line removes it again.
    KPUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("allowPartialIngest"));
    notes->setEnabled(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(outputCount(QStringLiteral("notes.txt")), 0);
    step.inputDevicePopUpButtonController()->setSelectedInputDevice(
        KIDInputDeviceManager::sharedManager()->inputDeviceForIdentifier(generic));
    // Changing the device may start a scan; if none is running, the wait returns at once.
    EXPECT_TRUE(korvaneSpinUntil([&step] { return !step.fileScanner()->scanning(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(step.inputDevice()->identifier(), generic);
    EXPECT_TRUE(shows(notes));
    // The box was cleared under the C300 device, so a value of 1 shows that the change of device
    // set it afresh.
    EXPECT_EQ(notes->enabled(), 1);
    EXPECT_EQ(outputCount(QStringLiteral("notes.txt")), 1);
    notes->setEnabled(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(outputCount(QStringLiteral("notes.txt")), 0);
    // Clearing the box of one residual file leaves the other in the output, still exactly once.
    EXPECT_EQ(outputCount(QStringLiteral("stray.mov")), 1);
    KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("allowPartialIngest"));
}

// Comparing whole sorted lists catches two errors at once: a file in no group is missing, and a
// file in two groups appears twice. For the C300 device the nine files are two clips, their two
// XML files, two residual files, one implied XML and two ignored files.
TEST_F(KXOffloadCardTest, EveryFileOfTheCardIsCopiedIgnoredOrAnImpliedClipsXML)
{
    // The empty string at the end runs the same check with automatic detection.
    for (const QString& identifier : {QStringLiteral("com.korvane.importPlugin.canon.c300"),
                                      QStringLiteral("com.korvane.importPlugin.generic"), QString()}) {
        KXOffloadMediaFileSelectionWizardStep& step = scan(identifier);
        QStringList accounted = outputPaths() + step.fileScanner()->ignoredFiles() + impliedXML();
        // Files inside an ignored folder are left with it.
        for (const QString& folder : step.fileScanner()->ignoredFolders()) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (it.hasNext())
                accounted << it.next();
        }
        accounted.sort();
        EXPECT_EQ(accounted, cardFiles()) << identifier.toStdString();
        // scan() creates the new step before its assignment releases the old one, so the old one
        // is dropped here to keep the two from living side by side.
        mStep.reset();
    }
}

// The card offloaded once (its output registered as an offload registers its card: a camera roll
// of a project, then its clips and residual files on the card's volume) makes every file of a
// new scan a certain duplicate: the clips locked, Continue refused and the box on the error
// colour, until duplicates are allowed.
TEST_F(KXOffloadCardTest, ARegisteredCardScansAgainAsLockedDuplicates)
{
    KXLibraryFixture library;
    KXJobsModelAccess::setModelManager(library.manager.get());
    // The step and the seams let go of the library before it closes, whatever fails.
    struct Release
    {
        std::shared_ptr<KXOffloadMediaFileSelectionWizardStep>& step;
        ~Release()
        {
            step.reset();
            KXMediaFileSelectionWizardStep::setFileScannerFactory({});
            KXJobsModelAccess::setModelManager(nullptr);
        }
    } release{mStep};
    KXWildcardProvider::registerWildcards();
    KDManagedObjectContext* main = library.context.get();
    kxInsertFixedFolders(main);
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Offload"));
    // The project is saved before the operations are built and queued, so they start from a store
    // that already holds it.
    ASSERT_TRUE(project && main->save());
    // Applies to each step created from here on, so both scans below use a scanner that knows this
    // library. The lambda holds the library by reference, which is why Release clears it.
    KXMediaFileSelectionWizardStep::setFileScannerFactory([&library] {
        auto scanner = std::make_shared<KIDPlaceholderImportFileScanner>();
        scanner->setModelManager(library.manager.get());
        return scanner;
    });

    const QString c300 = QStringLiteral("com.korvane.importPlugin.canon.c300");
    // The map is kept by value because the second scan releases the step that produced it.
    const QVariantMap output = scan(c300).output();
    KXModalOperationFactory factory;
    factory.setProjectFolder(project);
    factory.setCameraRollFolder(project->cameraRollFolder());
    factory.setCameraRollName(QStringLiteral("A001"));
    QList<KIDClipImportItemRef> clips;
    for (const QVariant& value : output.value(KXMediaFileSelectionWizardStep::clipImportItemsKey).toList())
        clips << kpObjectFromValue<KIDClipImportItem>(value);
    QList<KIDFileImportItemRef> residuals;
    for (const QVariant& value : output.value(KXMediaFileSelectionWizardStep::residualImportItemsKey).toList())
        residuals << kpObjectFromValue<KIDFileImportItem>(value);
    // The clips are AA0001 and AA0002, the residual files "notes.txt" and "stray.mov". AA0003 has
    // nothing to copy and is in neither list.
    ASSERT_EQ(clips.size(), 2);
    ASSERT_EQ(residuals.size(), 2);
    factory.setClipImportItems(clips);
    factory.setResidualImportItems(residuals);
    factory.setFileIgnorePredicate(KXFilePatternPredicateFactory::predicateForDefaultsKey(KXFileIgnorePatternsKey));
    factory.setAbsoluteScanDirectory(mCard);
    const QList<KPOperationRef> registration{factory.registerCameraRollOperation(), factory.registerClipsOperation(),
                                             factory.registerResidualsOperation(),
                                             factory.aggregateRegisterResourceOwnerOperations()};
    // The test does its own waiting below by spinning the event loop, which keeps work posted to
    // this thread moving while the operations run.
    KXOperationManager::sharedManager().mainOperationQueue().addOperations(registration, false);
    ASSERT_TRUE(korvaneSpinUntil(
        [&] {
            return std::all_of(registration.begin(), registration.end(),
                               [](const KPOperationRef& operation) { return operation->isFinished(); });
        },
        60000));
    // Finished does not mean successful, so each operation that can report a failure is asked for
    // it. Without this a failed registration would only show later as missing duplicates.
    for (const KPOperationRef& operation : registration)
        if (const auto* failing = dynamic_cast<const KUOperation*>(operation.get()))
            ASSERT_FALSE(failing->isFailed()) << qPrintable(failing->error().localizedFailureReason());

    KXOffloadMediaFileSelectionWizardStep& step = scan(c300);
    int locked = 0;
    for (const XBPlaceholderRef& row : step.placeholders()) {
        const auto clip = std::dynamic_pointer_cast<XBClipPlaceholder>(row);
        // The implied clip has no file that could be a duplicate, so it is left out of the count.
        if (!clip || !clip->clip())
            continue;
        EXPECT_EQ(clip->duplicateProbability(), 1.0f) << qPrintable(clip->path());
        EXPECT_EQ(clip->enabled(), 0) << qPrintable(clip->path());
        // Being unchecked is not enough: the user must also be unable to check the box again.
        EXPECT_FALSE(clip->isSelectable()) << qPrintable(clip->path());
        ++locked;
    }
    EXPECT_EQ(locked, 2);
    EXPECT_FALSE(step.canProceedToNextStep());
    // The two clips, "notes.txt" and the MOV; ".DS_Store" and the partial copy are ignored.
    EXPECT_EQ(step.progressMessageTextField()->text().toStdString(), "Found 4 duplicate files / Skipped 2 ignored files.");
    EXPECT_EQ(step.progressMessageBoxColor(), QColor::fromRgbF(0.947f, 0.701f, 0.707f));

    // Changed while the step is open and without another scan, so the step has to react to the
    // setting itself.
    KPUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("allowDuplicatesIngest"));
    QCoreApplication::processEvents();
    for (const XBPlaceholderRef& row : step.placeholders())
        if (const auto clip = std::dynamic_pointer_cast<XBClipPlaceholder>(row); clip && clip->clip()) {
            // The boxes come back checked, not merely unlocked.
            EXPECT_EQ(clip->enabled(), 1);
            EXPECT_TRUE(clip->isSelectable());
        }
    EXPECT_TRUE(step.canProceedToNextStep());
    // The duplicates are still pointed out, in another colour than the error, but they no longer
    // block Continue.
    EXPECT_EQ(step.progressMessageBoxColor(), QColor::fromHsvF(0.12f, 0.9f, 1.0f));
}

} // namespace
