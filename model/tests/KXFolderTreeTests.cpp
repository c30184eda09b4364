/*
 * Tests how a tree of folders gathers the versions held in its bins and keeps its cached sets up
 * to date. The fixture builds one project with a folder, a media bin and a camera roll; tests add
 * versions to a bin and read the result from the folders above it. Key-value observers count how
 * often a folder announces a change, which shows whether news travels upwards once and only along
 * its own branch. Further tests cover derived sets, tree walks, joined production values, the
 * files of a volume within a project, and the name a grade bin takes from its folder.
 */
#include "model/KXFolder.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXResidual.h"
#include "model/KXSidecar.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// A project "P" under the projects root holding folder "F" with media bin "B", and a camera
// roll in "Camera Rolls".
class KXFolderTree : public ::testing::Test
{
protected:
    // The order matters. The project goes under the projects root, so the fixed folders come
    // first, and the roll needs the camera roll folder that is made along with the project.
    void SetUp() override
    {
        fixed = kxInsertFixedFolders(library.context.get());
        project = insertNewProjectWithName(library.context.get(), QStringLiteral("P"));
        folder = insertNewFolderWithParent(library.context.get(), project, QStringLiteral("F"));
        mediaBin = insertNewMediaBinWithParent(library.context.get(), folder, QStringLiteral("B"));
        roll = insertNewCameraRollWithParent(library.context.get(), project->cameraRollFolder(), QStringLiteral("A001"));
    }
    // Every clip gets a production info, even when no director is given; the director is then a
    // null text.
    KXVideoClipRef clip(const QString& director = {})
    {
        auto c = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        auto info = library.insert<KXProductionInfo>(QStringLiteral("ProductionInfo"));
        info->setDirector(director);
        c->setProductionInfo(info);
        return c;
    }
    // The version reaches the folder through the folder's media bin info, so this works for bins
    // and camera rolls. The owner may be null.
    KXVersionRef versionIn(const KXFolderRef& bin, const KXResourceOwnerRef& owner)
    {
        return insertNewVersionWithResourceOwner(library.context.get(), owner, bin->mediaBinInfo());
    }
    static bool holds(const QList<KXVersionRef>& versions, const KXVersionRef& version)
    {
        return versions.contains(version);
    }
    // Declared first and so destroyed last: the folder references below are released while the
    // library still exists.
    KXLibraryFixture library;
    KXFixedFolders fixed;
    KXFolderRef project, folder, mediaBin, roll;
};

} // namespace

TEST_F(KXFolderTree, AddingAVersionAnnouncesEachAncestorOnceAndTheProjectHoldsIt)
{
    const KXVersionRef first = versionIn(mediaBin, clip());
    // Besides checking the first version, this has the projects root gather its versions before
    // the observers are attached.
    ASSERT_TRUE(holds(fixed.projectsRoot->versions(), first));
    // From the bin up to the projects root, in the order the counters use.
    const QList<KXFolderRef> chain{mediaBin, folder, project, fixed.projectsRoot};
    QList<int> told(chain.size(), 0);
    // Holds the observations, which must stay alive for as long as the counting goes on.
    std::vector<KPKeyValueObservation> observations;
    for (qsizetype i = 0; i < chain.size(); ++i)
        observations.push_back(kpObserve(chain[i].get(), QStringLiteral("versions"), 0,
                                         [&told, i](const QString&, KPObject*, const KPKeyValueChange&) { ++told[i]; }));
    // The camera roll lies on another branch of the same project and must hear nothing.
    int rollTold = 0;
    observations.push_back(kpObserve(roll.get(), QStringLiteral("versions"), 0,
                                     [&](const QString&, KPObject*, const KPKeyValueChange&) { ++rollTold; }));
    const KXVersionRef second = versionIn(mediaBin, clip());
    // Each level is told exactly once, although the news passes through every folder below it.
    EXPECT_EQ(told, QList<int>({1, 1, 1, 1}));
    EXPECT_EQ(rollTold, 0);
    // The change empties the cached sets instead of extending them; they stay empty until somebody
    // reads the versions again.
    for (const KXFolderRef& f : chain)
        EXPECT_FALSE(f->hasCachedVersions()) << f->name().toStdString();
    EXPECT_TRUE(holds(project->versions(), second));
    EXPECT_TRUE(holds(project->versions(), first));
    EXPECT_EQ(project->versions().size(), 2);
    // A second wake without a fault between registers nothing twice.
    mediaBin->initialize();
    project->versions();
    // Sets the counters back, so the next check sees one addition only.
    told = {0, 0, 0, 0};
    versionIn(mediaBin, clip());
    // A second registration in the bin would give 2 here.
    EXPECT_EQ(told, QList<int>({1, 1, 1, 1}));
    EXPECT_TRUE(mediaBin->isObservingSelf());
}

TEST_F(KXFolderTree, SmartFoldersAndCompanionSidecarsStayOutOfTheirParents)
{
    const KXFolderRef smart = insertNewSmartFolderWithTitle(library.context.get(), QStringLiteral("Night"),
                                                            QStringLiteral("name == 'x'"), project);
    const KXVersionRef chosen = versionIn(mediaBin, clip());
    // The provider decides what a smart folder contains, whatever its predicate says. It is set
    // for the whole class and refers to local variables, so it must be removed before the test
    // ends.
    KXSmartFolderInfo::setVersionsProvider([&](const KXSmartFolderInfo&) { return QList<KXVersionRef>{chosen}; });
    auto sidecar = library.insert<KXSidecar>(QStringLiteral("Sidecar"));
    sidecar->setCompanionSidecar(true);
    auto plainSidecar = library.insert<KXSidecar>(QStringLiteral("Sidecar"));
    auto residual = library.insert<KXResidual>(QStringLiteral("Residual"));
    const KXVersionRef companion = versionIn(roll, sidecar);
    const KXVersionRef plain = versionIn(roll, plainSidecar);
    const KXVersionRef residualVersion = versionIn(roll, residual);
    const KXVersionRef original = versionIn(roll, clip());

    EXPECT_EQ(smart->versions(), QList<KXVersionRef>{chosen});
    const KXFolderRef rolls = project->cameraRollFolder();
    const QList<KXVersionRef> inRolls = rolls->versions();
    EXPECT_FALSE(holds(inRolls, companion));
    EXPECT_TRUE(holds(inRolls, plain));
    EXPECT_TRUE(holds(inRolls, residualVersion));
    // Four versions were put into the roll. The companion sidecar's drops out, which leaves the
    // plain sidecar, the residual and the clip.
    EXPECT_EQ(inRolls.size(), 3);
    // The smart folder's own versions are in the project only through the media bin.
    KXSmartFolderInfo::setVersionsProvider([&](const KXSmartFolderInfo&) { return QList<KXVersionRef>{original}; });
    // The smart folder keeps its last answer, so without this call the new provider would not be
    // asked.
    smart->invalidateCachedVersions();
    EXPECT_EQ(smart->versions(), QList<KXVersionRef>{original});
    // One version from the media bin and three from the camera roll. The smart folder lies in the
    // project too, but it adds nothing of its own.
    EXPECT_EQ(project->versions().size(), 4);
    // Later tests must not call a provider whose captured variables are gone.
    KXSmartFolderInfo::setVersionsProvider({});

    EXPECT_EQ(roll->videoClips().size(), 1);
    // The companion sidecar is missing from the derived set because its version never enters the
    // versions it is built from.
    EXPECT_EQ(roll->sidecars(), QList<KXSidecarRef>{plainSidecar});
    EXPECT_EQ(roll->residuals(), QList<KXResidualRef>{residual});
    EXPECT_EQ(roll->owners().size(), 3);
    // Only the clip's version counts as a video version; those of the sidecar and the residual are
    // plain ones.
    EXPECT_EQ(roll->videoVersions().size(), 1);
    EXPECT_EQ(roll->mediaBinInfo()->videoVersions().size(), 1);
    // The derived sets follow a new version.
    versionIn(roll, clip());
    // The sets were already read above, so this also shows that a new version refreshes a set that
    // was built before.
    EXPECT_EQ(roll->videoClips().size(), 2);
    EXPECT_EQ(roll->mediaBinInfo()->videoVersions().size(), 2);
}

// A rebuilt derived set is the one the per-version answers give, in their order: an owner with
// two versions once, an ownerless version left out, plain and video versions told apart.
TEST_F(KXFolderTree, RebuiltDerivedSetsMatchThePerVersionAnswers)
{
    const KXResourceOwnerRef twice = clip();
    versionIn(mediaBin, twice);
    versionIn(mediaBin, library.insert<KXSidecar>(QStringLiteral("Sidecar")));
    // The second version of the same clip does not directly follow the first, so a check of
    // neighbours alone would not catch the repeat.
    versionIn(mediaBin, twice);
    versionIn(mediaBin, library.insert<KXResidual>(QStringLiteral("Residual")));
    versionIn(mediaBin, nullptr);
    versionIn(mediaBin, clip());
    for (const QString key : {QStringLiteral("owners"), QStringLiteral("videoClips"), QStringLiteral("sidecars"),
                              QStringLiteral("residuals"), QStringLiteral("videoVersions")}) {
        SCOPED_TRACE(key.toStdString());
        QVariantList expected;
        QSet<const KPObject*> seen;
        // Builds the expected list by hand: ask for the answer of each version in turn, skip empty
        // answers, and keep an object only the first time it is met.
        for (const KXVersionRef& version : project->versions()) {
            const QVariant answer = project->cacheObjectForKey(key, kpObjectValue(version));
            const KPObjectRef object = kpObjectFromValue(answer);
            if (object && !seen.contains(object.get())) {
                seen.insert(object.get());
                expected.append(answer);
            }
        }
        // Without this the set built earlier could be returned and the whole rebuild would not be
        // tested.
        project->cache()->invalidateCacheForKey(key);
        const QVariantList rebuilt = project->cache()->cacheForKey(key);
        // Stops the test when the sizes differ, since the loop below indexes both lists.
        ASSERT_EQ(rebuilt.size(), expected.size());
        // Two empty lists would match as well and prove nothing.
        EXPECT_FALSE(rebuilt.isEmpty());
        for (qsizetype i = 0; i < rebuilt.size(); ++i)
            EXPECT_EQ(kpObjectFromValue(rebuilt[i]), kpObjectFromValue(expected[i])) << i;
    }
    // The clip with two versions, the sidecar, the residual and the last clip; the ownerless
    // version adds none.
    EXPECT_EQ(project->owners().size(), 4);
    EXPECT_EQ(project->videoClips().size(), 2);
}

TEST_F(KXFolderTree, AddingToAnUnbuiltCacheLeavesItForAWholeRebuild)
{
    const KXVersionRef existing = versionIn(mediaBin, clip());
    // Belongs to no bin, so it can only turn up in a set by being added to the cache directly.
    auto stray = library.insert<KXVersion>(QStringLiteral("Version"));
    int told = 0;
    auto observation = kpObserve(project.get(), QStringLiteral("versions"), 0,
                                 [&](const QString&, KPObject*, const KPKeyValueChange&) { ++told; });
    // The case under test needs a project whose set has not been built yet.
    ASSERT_FALSE(project->hasCachedVersions());
    mediaBin->addObjectsToCachedVersions({stray});
    // Observers are told even though there is no set to extend.
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(project->hasCachedVersions());
    // The rebuild follows the real relationships, and the stray version has none. Had the addition
    // created a set with the stray alone, that set would now hide the existing version.
    EXPECT_EQ(project->versions(), QList<KXVersionRef>{existing});

    // Built: the union joins the set, once; removing takes it out again.
    mediaBin->versions();
    mediaBin->addObjectsToCachedVersions({stray, stray});
    // The list names the stray twice, but the addition is announced once.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(project->versions().size(), 2);
    mediaBin->addObjectsToCachedVersions({stray});
    // Adding what is already there changes nothing and is not announced.
    EXPECT_EQ(told, 2);
    mediaBin->removeObjectsFromCachedVersions({stray});
    EXPECT_EQ(told, 3);
    EXPECT_EQ(project->versions(), QList<KXVersionRef>{existing});
}

TEST_F(KXFolderTree, WalksCountsAndNames)
{
    const KXFolderRef rolls = project->cameraRollFolder();
    ASSERT_TRUE(rolls);
    EXPECT_EQ(rolls->folderType(), 20013);
    // The walk upwards starts at the folder itself, so a project is its own project folder. The
    // projects root lies above any project and gets null.
    EXPECT_EQ(mediaBin->projectFolder(), project);
    EXPECT_EQ(project->projectFolder(), project);
    EXPECT_FALSE(fixed.projectsRoot->projectFolder());
    EXPECT_EQ(mediaBin->superFolderOfFolderType(KXFolderTypeSimpleFolder), folder);
    // This walk starts at the parent: the bin does not find itself, and no folder above it is a
    // bin.
    EXPECT_FALSE(mediaBin->superFolderOfFolderType(KXFolderTypeMediaBin));
    // The bin sits inside "F" and not directly in the project, so the search goes down through
    // folders. The camera roll is not reported as a bin.
    EXPECT_EQ(project->mediaBinChildren(), QList<KXFolderRef>{mediaBin});

    // Siblings by sort index: F (1), a folder (2), a bin (3), "Camera Rolls", "Volumes".
    const KXFolderRef second = insertNewFolderWithParent(library.context.get(), project, QStringLiteral("G"));
    insertNewFolderWithParent(library.context.get(), second, QStringLiteral("H"));
    const KXFolderRef third = insertNewMediaBinWithParent(library.context.get(), project, QStringLiteral("C"));
    // New folders and bins share one numbering: "F" has 1, "G" has 2, so the bin gets 3.
    EXPECT_EQ(third->sortIndex(), 3);
    // Taking the element with value(0) gives a null reference instead of a crash if the project
    // had no such folder.
    const KXFolderRef volumes = project->subFoldersOfFolderType(KXFolderTypeVolumes).value(0);
    EXPECT_EQ(folder->nearestSibling(), second);
    // The following sibling is preferred. "Volumes" is the last one, so it falls back to the one
    // before it.
    EXPECT_EQ(volumes->nearestSibling(), rolls);
    EXPECT_FALSE(fixed.projectsRoot->nearestSibling());
    // "B" is alone in its folder, so there is no neighbour to return.
    EXPECT_FALSE(mediaBin->nearestSibling());
    // F, G, H and the camera roll; the roll's "Camera Rolls" folder is no simple folder.
    EXPECT_EQ(project->numberOfFolders({folder, second, roll}), 4);
    // "B" is found inside "F" and "C" directly in the project.
    EXPECT_EQ(project->numberOfBins(project->children()), 2);

    struct Case
    {
        KXFolderRef folder;
        const char* description;
        const char* image;
        bool leaf;
    };
    // Expected description, image name and leaf flag for each kind of folder. The projects root
    // has no image, so its failure message shows an empty text.
    const Case cases[] = {
        {project, "Project", "folderIcon_project", false},
        {mediaBin, "Bin", "folderIcon_bin", true},
        {folder, "Folder", "folderIcon_binFolder", false},
        {roll, "Folder", "folderIcon_cameraRoll", true},
        {rolls, "Folder", "folderIcon_cameraRollFolder", false},
        {volumes, "Folder", "folderIcon_volumes", true},
        {fixed.volumesRoot, "Folder", "folderIcon_globalVolumes", true},
        {fixed.jobs, "Folder", "folderIcon_jobs", true},
        {fixed.projectsRoot, "Folder", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.folder->folderTypeDescription(), QLatin1String(c.description)) << c.image;
        EXPECT_EQ(c.folder->folderImageName(), QLatin1String(c.image)) << c.image;
        EXPECT_EQ(c.folder->isLeaf(), c.leaf) << c.image;
        // Views read the flag by key, so the key must give the same answer as the method.
        EXPECT_EQ(c.folder->valueForKey(QStringLiteral("isLeaf")).toBool(), c.leaf) << c.image;
    }
}

TEST_F(KXFolderTree, AggregatedProductionValuesAreDistinctInCreationOrder)
{
    const KXVideoClipRef b = clip(QStringLiteral("B"));
    const KXVideoClipRef a1 = clip(QStringLiteral("A"));
    const KXVideoClipRef a2 = clip(QStringLiteral("A"));
    const KXVideoClipRef none = clip();
    // The dates run against the order in which the clips were made and filed. "B" comes first
    // there but gets the latest date, so only sorting by date can give the expected text.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    a1->setCreationDate(base);
    a2->setCreationDate(base.addSecs(1));
    none->setCreationDate(base.addSecs(2));
    b->setCreationDate(base.addSecs(3));
    for (const KXVideoClipRef& c : {b, a1, a2, none})
        versionIn(mediaBin, c);
    // By date the directors are "A", "A", none and "B". The repeat and the missing value are left
    // out, giving "A, B".
    EXPECT_EQ(project->aggregatedProductionInfoForKey(QStringLiteral("director")), QStringLiteral("A, B"));
    EXPECT_EQ(folder->aggregatedProductionInfoForKey(QStringLiteral("producer")), QString());
    // The roll holds no versions at all, which gives an empty text as well.
    EXPECT_EQ(roll->aggregatedProductionInfoForKey(QStringLiteral("director")), QString());
}

TEST_F(KXFolderTree, VolumeResourcesOfAFolderAreThoseOfItsProject)
{
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    auto otherVolume = library.insert<KXVolume>(QStringLiteral("Volume"));
    // Creates a file that lies on the given volume and belongs to the given owner.
    auto fileOn = [&](const KXResourceOwnerRef& owner, const KXVolumeRef& on) {
        auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
        resource->setVolume(on);
        resource->setOwner(owner);
        return resource;
    };
    const KXVideoClipRef ours = clip();
    auto sidecar = library.insert<KXSidecar>(QStringLiteral("Sidecar"));
    // The sidecar has no version of its own; its file can count towards the project only through
    // the clip.
    ours->addSidecarsObject(sidecar);
    const KXVideoResourceRef clipFile = fileOn(ours, volume);
    const KXVideoResourceRef sidecarFile = fileOn(sidecar, volume);
    // A file of the same clip on another volume, which must not show up in the answers for the
    // first one.
    fileOn(ours, otherVolume);
    versionIn(mediaBin, ours);
    const KXFolderRef elsewhere = insertNewProjectWithName(library.context.get(), QStringLiteral("Q"));
    const KXFolderRef theirBin = insertNewMediaBinWithParent(library.context.get(), elsewhere, QStringLiteral("B"));
    const KXVideoClipRef theirs = clip();
    const KXVideoResourceRef theirFile = fileOn(theirs, volume);
    versionIn(theirBin, theirs);

    const QList<KXVideoResourceRef> inProject = volume->videoResourcesInFolder(mediaBin);
    // Asked about a bin, the volume answers for the whole project. The lists are compared as sets
    // because their order is not fixed.
    EXPECT_EQ(QSet<KXVideoResourceRef>(inProject.begin(), inProject.end()), (QSet<KXVideoResourceRef>{clipFile, sidecarFile}));
    // The global volumes folder belongs to no project, so the files are not filtered: the clip's,
    // the sidecar's and the one from project "Q".
    EXPECT_EQ(volume->videoResourcesInFolder(fixed.volumesRoot).size(), 3);
    EXPECT_TRUE(volume->hasVideoResoucesInFolder(project));
    // The projects root has no project above it either, yet it gets no files, unlike the global
    // volumes folder.
    EXPECT_FALSE(volume->hasVideoResoucesInFolder(fixed.projectsRoot));
    EXPECT_TRUE(volume->hasVideoResoucesInFolder(theirBin));
    EXPECT_EQ(volume->videoResourcesInFolder(theirBin), QList<KXVideoResourceRef>{theirFile});

    // The key without a folder: an empty list, announced whenever the volume's files change.
    int told = 0;
    auto observation = kpObserve(volume.get(), QStringLiteral("videoResourcesInFolder"), 0,
                                 [&](const QString&, KPObject*, const KPKeyValueChange&) { ++told; });
    const QVariant none = volume->valueForKey(QStringLiteral("videoResourcesInFolder"));
    // Checks the type as well, because an invalid variant would also convert to an empty list.
    EXPECT_EQ(none.typeId(), QMetaType::QVariantList);
    EXPECT_TRUE(none.toList().isEmpty());
    fileOn(theirs, volume);
    // The helper sets the volume and then the owner; only the first of these changes the volume's
    // files, so one announcement is right.
    EXPECT_EQ(told, 1);
    volume->removeVideoResourcesObject(theirFile);
    EXPECT_EQ(told, 2);
}

TEST_F(KXFolderTree, GradeBinNameFollowsItsFolder)
{
    const KXFolderRef bin = insertNewGradeBinWithParent(library.context.get(), project, QStringLiteral("Looks"));
    ASSERT_TRUE(bin && bin->gradeBinInfo());
    const KXGradeBinInfoRef info = bin->gradeBinInfo();
    // Records the name as read inside the callback, so a notification sent before the new name can
    // be read would leave the old one here.
    QStringList heard;
    auto observation = kpObserve(info.get(), QStringLiteral("name"), 0, [&](const QString&, KPObject*, const KPKeyValueChange&) {
        heard.append(info->valueForKey(QStringLiteral("name")).toString());
    });
    EXPECT_EQ(info->name(), QStringLiteral("Looks"));
    bin->setName(QStringLiteral("Day 1 Looks"));
    // One rename gives exactly one entry.
    EXPECT_EQ(heard, QStringList{QStringLiteral("Day 1 Looks")});
    // Moved to another folder (heard through "folder" and "folder.name" alike): the new folder's
    // renames are heard, the old folder's no longer are.
    const KXFolderRef other = insertNewFolderWithParent(library.context.get(), project, QStringLiteral("Other"));
    heard.clear();
    info->setFolder(other);
    ASSERT_FALSE(heard.isEmpty());
    // Only the last entry is compared, because the move may be heard more than once; what counts
    // is the name the observer ends up with.
    EXPECT_EQ(heard.last(), QStringLiteral("Other"));
    heard.clear();
    bin->setName(QStringLiteral("Unheard"));
    // The old folder's rename must leave the list empty, which shows that its observation was
    // dropped in the move.
    EXPECT_TRUE(heard.isEmpty());
    other->setName(QStringLiteral("Night Looks"));
    EXPECT_EQ(heard, QStringList{QStringLiteral("Night Looks")});
    heard.clear();
    info->setFolder(nullptr);
    ASSERT_FALSE(heard.isEmpty());
    // Losing the folder is announced too, and the name read at that moment is already empty.
    EXPECT_EQ(heard.last(), QString());
    EXPECT_EQ(info->name(), QString());
}
