/*
 * Checks the insert functions of the managed object context: which record they create, where it
 * lands among its siblings, what it takes over from its input and what they refuse. Each test
 * builds its own KXLibraryFixture, inserts parents before children because sort indexes and
 * relationships depend on what is already there, and ends with a save, so the records must also
 * pass the model's validation. Refusals are observed through a collecting log appender and through
 * the context's count of inserted objects. The project test also reads the static lists of
 * KXTestConfigurator, which outlive a single test.
 */
#include "mediafiles/XBFile.h"
#include "mediafiles/XBHeaderInfo.h"
#include "model/KXArchiveResource.h"
#include "model/KXCDLGrade.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXHashInfo.h"
#include "model/KXInputDeviceCopyOptionsBlob.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXMetadata.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPError.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFileInfo.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// The property list names the configurator class as text, so renaming KXTestConfigurator or the
// extension key still compiles and shows up as empty lists in the project test. As a
// namespace-scope constant it is registered before the tests run.
const KPBundleRegistration gKXInsertTestsBundle("XandorackModelTestBundle", "com.korvane.tests.model", "1",
                                                R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>KUExtensions</key><dict>
    <key>com.korvane.model.configurator</key>
    <dict><key>KUClassName</key><string>KXTestConfigurator</string></dict>
  </dict>
</dict></plist>)",
                                                false);

// A header with a fixed type and fixed bytes, so that the metadata test can recognise both values
// after they pass through insertNewMetadataWithHeaderInfo.
class KXInsertHeaderInfo : public XBHeaderInfo
{
    KP_OBJECT(KXInsertHeaderInfo)
public:
    qint32 headerType() const override { return 9; }
    QByteArray data() const override { return QByteArrayLiteral("header-bytes"); }
};

// The ASSERT requires a void function and leaves just this helper on failure; the calling test
// goes on. The file is closed when the QFile goes out of scope, so its full size is on disk once
// the helper returns.
void kxInsertWriteFile(const QString& path, qsizetype size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}
} // namespace

TEST(KXInserts, ProjectGetsItsRecordsChildrenAndOneConfiguratorCall)
{
    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    // Without a projects root: no parent, sort index -1.
    const KXFolderRef orphan = insertNewProjectWithName(context, QStringLiteral("Orphan"));
    // The orphan has to be inserted before kxInsertFixedFolders runs, since afterwards a projects
    // root exists and a new project gets a parent.
    EXPECT_FALSE(orphan->parent());
    EXPECT_EQ(orphan->sortIndex(), -1);

    const KXFixedFolders fixed = kxInsertFixedFolders(context);
    // The lists are static and may hold entries from earlier inserts, which would break the exact
    // comparisons at the end of this test.
    KXTestConfigurator::configured.clear();
    KXTestConfigurator::presets.clear();
    const KXFolderRef first = insertNewProjectWithName(context, QStringLiteral("Feature"));
    const KXFolderRef second = insertNewProjectWithName(context, QStringLiteral("Commercial"));
    EXPECT_EQ(first->parent(), fixed.projectsRoot);
    EXPECT_EQ(first->folderType(), 20003);
    EXPECT_EQ(first->name(), QStringLiteral("Feature"));
    // Indexes under the projects root start at 0 and grow by one: Feature gets 0, Commercial 1.
    // The orphan has no parent and takes no place in this count.
    EXPECT_EQ(first->sortIndex(), 0);
    EXPECT_EQ(second->sortIndex(), 1);
    ASSERT_TRUE(first->projectInfo());
    EXPECT_TRUE(first->projectInfo()->productionInfo());
    // Keyed by name, so the comparison does not depend on the order in which the relationship
    // returns the children. An unset type or index reads as 0 and fails the comparison.
    QMap<QString, std::pair<qint64, qint64>> children;
    for (const KXFolderRef& child : first->children())
        children.insert(child->name(), {child->folderType().value_or(0), child->sortIndex().value_or(0)});
    EXPECT_EQ(children, (QMap<QString, std::pair<qint64, qint64>>{{QStringLiteral("Camera Rolls"), {20013, 1500000}},
                                                                  {QStringLiteral("Volumes"), {20008, 5000000}}}));
    // Comparing whole lists checks the order and the number of calls as well: one configuration
    // and one preset call per project, none repeated.
    EXPECT_EQ(KXTestConfigurator::configured, (QList<KXFolderRef>{first, second}));
    EXPECT_EQ(KXTestConfigurator::presets, (QList<KXFolderRef>{first, second}));
    EXPECT_TRUE(context->save());
}

// Sort indexes depend on the siblings present at the moment of the insert, so the order of the
// statements in the first half is part of the test. Moving or adding an insert shifts the numbers
// after it.
TEST(KXInserts, SortIndexesAndParentTypes)
{
    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    kxInsertFixedFolders(context);
    const KXFolderRef project = insertNewProjectWithName(context, QStringLiteral("P"));
    const KXFolderRef rolls = project->cameraRollFolder();

    // Camera rolls and smart folders among the children do not count for folders and bins.
    EXPECT_EQ(insertNewSmartFolderWithTitle(context, QStringLiteral("S1"), QStringLiteral("TRUEPREDICATE"), project)->sortIndex(), 2000000);
    // The 1 fits a count of the siblings that matter: the project starts with Camera Rolls and
    // Volumes and now has S1, of which just Volumes counts. F2 then finds Volumes and F1 and gets
    // 2.
    EXPECT_EQ(insertNewFolderWithParent(context, project, QStringLiteral("F1"))->sortIndex(), 1);
    EXPECT_EQ(insertNewFolderWithParent(context, project, QStringLiteral("F2"))->sortIndex(), 2);
    EXPECT_EQ(insertNewMediaBinWithParent(context, project, QStringLiteral("B1"))->sortIndex(), 3);
    // A camera roll gets 6, the number of children of whatever kind: Camera Rolls, Volumes, S1,
    // F1, F2 and B1. The bin after it gets 4, because R is skipped and Volumes, F1, F2 and B1
    // remain.
    EXPECT_EQ(insertNewCameraRollWithParent(context, project, QStringLiteral("R"))->sortIndex(), 6);
    EXPECT_EQ(insertNewMediaBinWithParent(context, project, QStringLiteral("B2"))->sortIndex(), 4);
    const KXFolderRef smart = insertNewSmartFolderWithTitle(context, QStringLiteral("S2"), QStringLiteral("x"), project);
    // Smart folders have a range of their own that starts at 2000000, so the second one gets
    // 2000001 despite the folders and bins inserted in between.
    EXPECT_EQ(smart->sortIndex(), 2000001);
    EXPECT_EQ(smart->smartFolderInfo()->predicateString(), QStringLiteral("x"));
    // Grade bins are numbered apart from folders and media bins: the first gets 1 although the
    // project already has children with indexes up to 4 in the ordinary range.
    EXPECT_EQ(insertNewGradeBinWithParent(context, project, QStringLiteral("G1"))->sortIndex(), 1);
    const KXFolderRef gradeBin = insertNewGradeBinWithParent(context, project, QStringLiteral("G2"));
    EXPECT_EQ(gradeBin->sortIndex(), 2);
    EXPECT_EQ(gradeBin->gradeBinInfo()->name(), QStringLiteral("G2"));
    for (const char* name : {"A001", "A002", "A003"})
        insertNewCameraRollWithParent(context, rolls, QString::fromLatin1(name));
    const KXFolderRef fourth = insertNewCameraRollWithParent(context, rolls, QStringLiteral("A004"));
    // The three rolls before it hold 0, 1 and 2. Inside the camera roll folder the index starts at
    // 0, unlike that of the folders placed directly in the project.
    EXPECT_EQ(fourth->sortIndex(), 3);
    EXPECT_EQ(fourth->folderType(), 20012);
    EXPECT_TRUE(fourth->mediaBinInfo());

    // Parent types: accepted and refused, the refusal logged with the parent's type.
    auto typed = [&](qint64 type) {
        // Makes a parent with nothing but its type set, since the type is what decides acceptance.
        // Each call adds one object to the context, which the count in the loop below allows for.
        auto f = library.insert<KXFolder>(QStringLiteral("Folder"));
        f->setFolderType(type);
        return f;
    };
    using Insert = KXFolderRef (*)(KDManagedObjectContext*, const KXFolderRef&, const QString&);
    struct Case
    {
        // A plain function pointer lets the three inserts, which share one signature, run through
        // the same loop.
        Insert insert;
        qint64 parentType;
        bool accepted;
    };
    // Type 20003, the project, takes all three kinds. 20004 takes folders and media bins but no
    // grade bins, 20017 is tried with success for media bins and refused for folders, and 20015 is
    // accepted for grade bins.
    const Case cases[] = {
        {insertNewFolderWithParent, 20003, true},      {insertNewFolderWithParent, 20004, true},
        {insertNewFolderWithParent, 20005, false},     {insertNewFolderWithParent, 20017, false},
        {insertNewMediaBinWithParent, 20003, true},    {insertNewMediaBinWithParent, 20004, true},
        {insertNewMediaBinWithParent, 20017, true},    {insertNewMediaBinWithParent, 20013, false},
        {insertNewGradeBinWithParent, 20003, true},    {insertNewGradeBinWithParent, 20015, true},
        {insertNewGradeBinWithParent, 20004, false},   {insertNewGradeBinWithParent, 20012, false},
    };
    for (const Case& c : cases) {
        // A new appender per case keeps a refusal logged by an earlier row from being taken for
        // one of this row.
        auto appender = std::make_shared<KXCollectingAppender>();
        appender->start();
        // Counted before typed() inserts the parent. A refused row must therefore end exactly one
        // higher; a difference of two would mean that the child was created before the type was
        // checked.
        const qsizetype before = context->insertedObjects().size();
        const KXFolderRef made = c.insert(context, typed(c.parentType), QStringLiteral("child"));
        appender->stop();
        EXPECT_EQ(bool(made), c.accepted) << c.parentType;
        const QString message = QStringLiteral("can't create folder, wrong folder type %1 for parent").arg(c.parentType);
        // Level 0 is expected for a logged refusal, and -1 stands for a message that was not
        // logged, so accepted rows also prove that nothing was reported.
        EXPECT_EQ(appender->levelOfMessage(message), c.accepted ? -1 : 0) << c.parentType;
        if (!c.accepted)
            EXPECT_EQ(context->insertedObjects().size(), before + 1) << "only the parent of the case";
    }
    auto appender = std::make_shared<KXCollectingAppender>();
    appender->start();
    // A missing parent takes the same route as a wrong one: no crash, no folder, and a message
    // that reports the type as 0.
    EXPECT_FALSE(insertNewFolderWithParent(context, nullptr, QStringLiteral("none")));
    appender->stop();
    EXPECT_TRUE(appender->containsMessage(QStringLiteral("can't create folder, wrong folder type 0 for parent")));
    EXPECT_TRUE(context->save());
}

TEST(KXInserts, VersionsGradesCuePointsAndRecords)
{
    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    kxInsertFixedFolders(context);
    const KXFolderRef project = insertNewProjectWithName(context, QStringLiteral("P"));
    const KXFolderRef bin = insertNewMediaBinWithParent(context, project, QStringLiteral("B"));
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    auto sidecar = library.insert<KXSidecar>(QStringLiteral("Sidecar"));
    auto residual = library.insert<KXResidual>(QStringLiteral("Residual"));

    const KXVersionRef ofClip = insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
    // The owner decides the class of the version: a video clip gets a KXVideoVersion, while the
    // sidecar and the residual below get the plain entity.
    EXPECT_TRUE(std::dynamic_pointer_cast<KXVideoVersion>(ofClip));
    EXPECT_EQ(ofClip->owner(), clip);
    EXPECT_EQ(ofClip->mediaBin(), bin->mediaBinInfo());
    for (const KXResourceOwnerRef& owner : QList<KXResourceOwnerRef>{sidecar, residual}) {
        const KXVersionRef plain = insertNewVersionWithResourceOwner(context, owner, bin->mediaBinInfo());
        ASSERT_TRUE(plain);
        // The entity name and the cast are checked separately, because the first covers what is
        // stored and the second which C++ class represents it.
        EXPECT_EQ(plain->entity()->name(), QStringLiteral("Version"));
        EXPECT_FALSE(std::dynamic_pointer_cast<KXVideoVersion>(plain));
    }
    auto appender = std::make_shared<KXCollectingAppender>();
    appender->start();
    const qsizetype before = context->insertedObjects().size();
    EXPECT_FALSE(insertNewVersionWithResourceOwner(context, clip, nullptr));
    // Without a media bin info the function must give up before it creates anything. An ownerless
    // or binless version left in the context would also reach the save at the end.
    EXPECT_EQ(context->insertedObjects().size(), before);
    EXPECT_EQ(appender->levelOfMessage(QStringLiteral("can't create version, no mediaBinInfo available")), 0);

    // A grade of a grade entity; anything else raises before inserting.
    const KXGradeRef grade = insertNewGradeWithName(context, QStringLiteral("Day look"), QStringLiteral("CDLGrade"));
    EXPECT_TRUE(std::dynamic_pointer_cast<KXCDLGrade>(grade));
    EXPECT_EQ(grade->name(), QStringLiteral("Day look"));
    // Folder is a real entity of the model but not a grade, so mere existence of the name is not
    // enough to be accepted.
    for (const char* entity : {"Folder", "NoSuchEntity", ""}) {
        const qsizetype count = context->insertedObjects().size();
        try {
            insertNewGradeWithName(context, QStringLiteral("x"), QString::fromLatin1(entity));
            // Reached just when no exception came. It records the failure without leaving the
            // loop, so the remaining names are still tried.
            ADD_FAILURE() << entity << " was accepted";
        } catch (const KPException& e) {
            EXPECT_EQ(e.reason(), QStringLiteral("Entity name %1 is not valid").arg(QString::fromLatin1(entity)));
        }
        EXPECT_EQ(context->insertedObjects().size(), count) << entity;
    }

    const KXCuePointRef cue = insertNewCuePointWithPosition(context, 42, clip);
    EXPECT_EQ(cue->framePosition(), 42);
    EXPECT_TRUE(clip->cuePoints().contains(cue));
    const KXHashInfoRef hash = insertNewHashInfoWithMD5Hash(context, QStringLiteral("abc"), QString());
    EXPECT_EQ(hash->valueForKey(QStringLiteral("md5")).toString(), QStringLiteral("abc"));
    // A null hash text leaves the attribute unset, which reads back as an invalid variant, not as
    // an empty string.
    EXPECT_FALSE(hash->valueForKey(QStringLiteral("sha1")).isValid());
    const auto blob = insertNewInputDeviceCopyOptionsBlobWithData(context, QByteArrayLiteral("opts"), QStringLiteral("com.x.plugin"));
    EXPECT_EQ(blob->data(), QByteArrayLiteral("opts"));
    EXPECT_EQ(blob->importPluginIdentifier(), QStringLiteral("com.x.plugin"));
    KXInsertHeaderInfo header;
    const KXMetadataRef metadata = insertNewMetadataWithHeaderInfo(context, header);
    EXPECT_EQ(metadata->data(), QByteArrayLiteral("header-bytes"));
    // The object passed is a KXInsertHeaderInfo, yet the expected name is that of its base class.
    EXPECT_EQ(metadata->name(), QStringLiteral("XBHeaderInfo"));
    EXPECT_EQ(metadata->headerType(), 9);
    EXPECT_FALSE(metadata->owner());

    // An archive resource copies the facts of one of the clip's files.
    auto file = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    file->setFileSize(1234);
    file->setFileType(QStringLiteral("mov"));
    // The owner must be set before the archive insert, because the clip is the sole link through
    // which the size and type of this file can be found.
    file->setOwner(clip);
    const KXArchiveResourceRef archived = insertNewResourceWithArchive(context, nullptr, true, clip);
    // The flag true gives resource type 0 and false gives 1, the same mapping that
    // insertNewResourceWithPath shows for sequences and single files.
    EXPECT_EQ(archived->resourceType(), 0);
    EXPECT_EQ(archived->fileSize(), 1234);
    EXPECT_EQ(archived->fileType(), QStringLiteral("mov"));
    EXPECT_EQ(archived->owner(), clip);
    EXPECT_EQ(insertNewResourceWithArchive(context, nullptr, false, clip)->resourceType(), 1);
    KPError error;
    EXPECT_TRUE(context->save(&error)) << error.description().toStdString();
}

TEST(KXInserts, ResourcesOfFilesAndSequences)
{
    KXLibraryFixture library;
    KDManagedObjectContext* context = library.context.get();
    const QString media = QDir(library.folder).filePath(QStringLiteral("CARD"));
    ASSERT_TRUE(QDir().mkpath(media));
    // Eleven frames of different sizes, written apart so that their birth times differ.
    qint64 total = 0;
    // Frame sizes run from 101 to 111 bytes, 1166 in total. With unequal sizes, a size taken from
    // one frame times eleven would match just for frame 6, and a missed frame changes the sum.
    for (int frame = 1; frame <= 11; ++frame) {
        kxInsertWriteFile(QDir(media).filePath(QStringLiteral("A001_%1.dpx").arg(frame, 4, 10, QLatin1Char('0'))), 100 + frame);
        total += 100 + frame;
        // Without the pause two neighbouring frames could share a birth time, and the check that
        // tells frame 6 from frame 5 would fail.
        QThread::msleep(15);
    }
    // The identifier carries the frame range 1-11 and four padding marks for the four digits of
    // the names. It describes the sequence; no file of this name is written.
    const QString identifier = QDir(media).filePath(QStringLiteral("A001_1-11####.dpx"));
    const KXVideoResourceRef sequence = insertNewResourceWithPath(context, identifier, true);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->resourceType(), 0);
    EXPECT_EQ(sequence->fileType(), QStringLiteral("dpx"));
    EXPECT_EQ(sequence->fileSize(), total);
    ASSERT_TRUE(sequence->volume());
    // The stored path is the whole identifier relative to the volume, not the path of one of its
    // frames.
    EXPECT_EQ(sequence->relativePath(), sequence->volume()->relativePathForPath(identifier));
    // Frame 6 is the middle of 1 to 11 and supplies the date of the whole sequence. The result is
    // optional, because not every file system records a birth time.
    const auto sixth = KPFileInfo::creationDate(QDir(media).filePath(QStringLiteral("A001_0006.dpx")));
    if (sixth) {
        EXPECT_EQ(sequence->fileCreationDate(), *sixth);
        EXPECT_NE(sequence->fileCreationDate(), KPFileInfo::creationDate(QDir(media).filePath(QStringLiteral("A001_0005.dpx"))));
    } else {
        EXPECT_FALSE(sequence->fileCreationDate().isValid()) << "no birth time here: none, never 1970";
    }

    const QString single = QDir(media).filePath(QStringLiteral("Take.MOV"));
    kxInsertWriteFile(single, 777);
    const KXVideoResourceRef movie = insertNewResourceWithPath(context, single, false);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->resourceType(), 1);
    // The extension is stored in lower case, while the residual's name below keeps the spelling
    // Take.MOV.
    EXPECT_EQ(movie->fileType(), QStringLiteral("mov"));
    EXPECT_EQ(movie->fileSize(), 777);
    // Both files lie on one volume, so the second insert must find the volume record of the first
    // and not add another.
    EXPECT_EQ(movie->volume(), sequence->volume());
    EXPECT_EQ(movie->fileCreationDate().isValid(), KPFileInfo::creationDate(single).has_value());

    auto residualFile = XBFile::fileWithPath<XBResidualFileSingle>(single);
    ASSERT_TRUE(residualFile);
    const KXResidualRef residual = insertNewResidualWithFile(context, *residualFile);
    EXPECT_EQ(residual->name(), QStringLiteral("Take.MOV"));
    // An ASSERT, because first() on the next line needs a non-empty list.
    ASSERT_EQ(residual->videoResources().size(), 1);
    EXPECT_EQ(residual->videoResources().first()->fileSize(), 777);
    EXPECT_TRUE(residual->userInfo());

    auto appender = std::make_shared<KXCollectingAppender>();
    appender->start();
    // This pattern has padding marks but no frame range, so no sequence can be opened from it.
    const QString broken = QDir(media).filePath(QStringLiteral("A001_####.dpx"));
    EXPECT_FALSE(insertNewResourceWithPath(context, broken, true));
    EXPECT_EQ(appender->levelOfMessage(QStringLiteral("Could not initiate file sequence at path %1").arg(broken)), 0);
    const QString missing = QStringLiteral("/nonexistent-korvane/clip.mov");
    EXPECT_FALSE(insertNewResourceWithPath(context, missing, false));
    EXPECT_EQ(appender->levelOfMessage(QStringLiteral("Could not insert new video resource, because volume couldn't be "
                                                      "found: path %1, isSequence: 0")
                                           .arg(missing)),
              0);
    // Saving after the two refusals checks that they left no half-filled resource behind.
    EXPECT_TRUE(context->save());
}
