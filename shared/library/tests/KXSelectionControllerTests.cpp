#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResourceOwner.h"
#include "model/KXSearchableProperty.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "shared/library/KXFolderTreeSelection.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/KXVersionListing.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "utilities/files/KUPathUtility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace XMManagedObjectContext;

namespace {

// An in-memory outline over a project's children (in their sort order), announcing
// "selectedObjects" as the outline's controller does.
class KXTestOutline : public KPObject, public KXFolderTreeSelection
{
public:
    explicit KXTestOutline(const KXFolderRef& project) : mProject(project) {}
    QList<KXFolderTreeNode> folderTreeNodes() const override { return nodesBelow(mProject); }
    QList<KXFolderRef> selectedFolders() const override { return mSelected; }
    bool selectFolderAtIndexPath(const QList<quint64>& indexPath) override
    {
        QList<KXFolderTreeNode> level = folderTreeNodes();
        KXFolderRef found;
        for (quint64 index : indexPath) {
            if (index >= quint64(level.size())) {
                clearFolderSelection();
                return false;
            }
            found = level[qsizetype(index)].folder;
            level = level[qsizetype(index)].children;
        }
        select({found});
        return true;
    }
    void clearFolderSelection() override { select({}); }
    void select(const QList<KXFolderRef>& folders)
    {
        if (folders == mSelected)
            return;
        willChangeValueForKey(KXSelectionControllerSelectedObjects);
        mSelected = folders;
        didChangeValueForKey(KXSelectionControllerSelectedObjects);
    }
    bool automaticallyNotifiesObserversForKey(const QString& key) const override
    {
        return key != KXSelectionControllerSelectedObjects;
    }

private:
    static QList<KXFolderTreeNode> nodesBelow(const KXFolderRef& folder)
    {
        QList<KXFolderTreeNode> nodes;
        QList<KXFolderRef> children = folder->children();
        std::sort(children.begin(), children.end(),
                  [](const KXFolderRef& a, const KXFolderRef& b) { return a->sortIndex() < b->sortIndex(); });
        for (const KXFolderRef& child : children)
            nodes.append({child, nodesBelow(child)});
        return nodes;
    }
    KXFolderRef mProject;
    QList<KXFolderRef> mSelected;
};

// The two sort defaults as Python's plistlib reads them from the defaults file.
QString kxPlistValues(const QString& path)
{
    // The changes still pending reach the file first.
    KPUserDefaults::standardUserDefaults().synchronize();
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import plistlib,sys\n"
                        "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                        "print(d.get('KXVersionCollectionViewSortKey'), d.get('KXVersionCollectionViewSortOrdering'))"),
         path});
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

const QStringList kxStoredKeys = {
    QStringLiteral("currentProject"),
    QStringLiteral("selectedFolders"),
    QStringLiteral("currentFolder"),
    QStringLiteral("versions"),
    QStringLiteral("videoVersions"),
    QStringLiteral("selectedVersionIndexes"),
    QStringLiteral("selectedVersions"),
    QStringLiteral("currentVersion"),
    QStringLiteral("selectedVideoVersionIndexes"),
    QStringLiteral("selectedVideoVersions"),
    QStringLiteral("currentVideoVersion"),
    QStringLiteral("videoResources"),
    QStringLiteral("selectedVideoResourceIndexes"),
    QStringLiteral("selectedVideoResources"),
    QStringLiteral("currentVideoResource"),
};

// The project: a simple folder F with bins A (five clips, two residual files) and B (two
// clips), a bin of residual files only, an empty bin, a camera roll and a smart folder. Every
// clip holds a value in a search field that no other clip holds.
struct KXSelectionLibrary
{
    KXSelectionLibrary()
    {
        KDManagedObjectContext* c = context();
        kxInsertFixedFolders(c);
        project = insertNewProjectWithName(c, QStringLiteral("P"));
        simple = insertNewFolderWithParent(c, project, QStringLiteral("F"));
        binA = insertNewMediaBinWithParent(c, simple, QStringLiteral("A"));
        binB = insertNewMediaBinWithParent(c, simple, QStringLiteral("B"));
        residualBin = insertNewMediaBinWithParent(c, project, QStringLiteral("Residuals"));
        emptyBin = insertNewMediaBinWithParent(c, project, QStringLiteral("Empty"));
        roll = insertNewCameraRollWithParent(c, project->cameraRollFolder(), QStringLiteral("Roll"));
        smart = insertNewSmartFolderWithTitle(c, QStringLiteral("S"), QStringLiteral("caption == \"none\""), project);
        const QDateTime base(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < 5; ++i) {
            const KXVideoClipRef clip = kxInsertClip(c, QStringLiteral("clip%1.mov").arg(i), {binA});
            clip->versions().first()->setCreationDate(base.addSecs(60 * i));
            clipsA.append(clip);
        }
        clipsA[0]->versions().first()->setCaption(QStringLiteral("opening"));
        clipsA[0]->setScene(QStringLiteral("harbour"));
        clipsA[0]->setPixelWidth(720);
        clipsA[0]->setPixelHeight(576);
        clipsA[1]->setTake(QStringLiteral("tk77"));
        clipsA[1]->setShot(QStringLiteral("shotzz"));
        insertNewCuePointWithPosition(c, 10, clipsA[1])->setName(QStringLiteral("slate clap"));
        auto range =
            std::dynamic_pointer_cast<KXTimecodeRange>(c->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
        range->setReelName(QStringLiteral("reelqq"));
        clipsA[2]->setTimecodeRange(range);
        auto info = std::dynamic_pointer_cast<KXUserInfo>(c->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
        info->setComment(QStringLiteral("Café noir"));
        clipsA[2]->setUserInfo(info);
        clipsA[3]->setName(QStringLiteral("delta.mov"));
        clipsA[3]->setColorSpace(6); // "CLog"
        clipsA[3]->setLens(QStringLiteral("zeiss"));
        clipsA[4]->setLookName(QStringLiteral("nightlook"));
        clipsA[4]->setPixelWidth(4096);
        clipsA[4]->setPixelHeight(2160);
        auto property = std::dynamic_pointer_cast<KXSearchableProperty>(
            c->insertNewObjectForEntityForName(QStringLiteral("SearchableProperty")));
        property->setValue(QStringLiteral("propval"));
        property->setVideoClip(clipsA[4]);
        for (const char* name : {"notes.txt", "report.pdf"})
            residualsA.append(insertResidual(QString::fromLatin1(name), binA));
        insertResidual(QStringLiteral("only.txt"), residualBin);
        for (int i = 0; i < 2; ++i)
            clipsB.append(kxInsertClip(c, QStringLiteral("b%1.mov").arg(i), {binB}));
        kxInsertResource(c, clipsA[0], QStringLiteral("A001.mov"));
        kxInsertResource(c, clipsA[0], QStringLiteral("A001.wav"));
        EXPECT_TRUE(c->save());

        controller = std::make_shared<KXSelectionController>(library.context);
        controller->initSingleton();
        outline = std::make_shared<KXTestOutline>(project);
        controller->setFolderTreeController(outline);
        controller->setCurrentProject(project);
    }
    ~KXSelectionLibrary()
    {
        KPUserDefaults::standardUserDefaults().removeObjectForKey(KXVersionListing::KXHideResidualsInLibraryKey);
    }

    KXVersionRef insertResidual(const QString& name, const KXFolderRef& bin)
    {
        KPManagedObjectRef residual = context()->insertNewObjectForEntityForName(QStringLiteral("Residual"));
        residual->setValueForKey(name, QStringLiteral("name"));
        return insertNewVersionWithResourceOwner(context(), std::dynamic_pointer_cast<KXResourceOwner>(residual),
                                                 bin->mediaBinInfo());
    }
    KDManagedObjectContext* context() const { return library.context.get(); }
    KXVersionRef versionOf(const KXVideoClipRef& clip) const { return clip->versions().first(); }
    // The names of the listed versions' owners, in listing order.
    QStringList listed() const
    {
        QStringList names;
        for (const KXVersionRef& version : controller->versions().value_or(QList<KXVersionRef>()))
            names.append(version->owner()->name());
        return names;
    }

    KXLibraryFixture library;
    KXFolderRef project, simple, binA, binB, residualBin, emptyBin, roll, smart;
    QList<KXVideoClipRef> clipsA, clipsB;
    QList<KXVersionRef> residualsA;
    std::shared_ptr<KXSelectionController> controller;
    std::shared_ptr<KXTestOutline> outline;
};

// The relations between the stored keys that hold below the key (all of them below the
// folder, the listing and the version selection); an empty text when they hold.
QString kxDependentFault(const KXSelectionController& s, const QString& key)
{
    static const QHash<QString, QString> below{
        {QStringLiteral("currentFolder"), QStringLiteral("12345678")},
        {QStringLiteral("versions"), QStringLiteral("12345678")},
        {QStringLiteral("selectedVersionIndexes"), QStringLiteral("234")},
        {QStringLiteral("selectedVersions"), QStringLiteral("12345678")},
        {QStringLiteral("videoVersions"), QStringLiteral("134")},
        {QStringLiteral("selectedVideoVersionIndexes"), QStringLiteral("34")},
        {QStringLiteral("selectedVideoVersions"), QStringLiteral("4")},
        {QStringLiteral("currentVersion"), QStringLiteral("5678")},
        {QStringLiteral("videoResources"), QStringLiteral("8")},
        {QStringLiteral("selectedVideoResourceIndexes"), QStringLiteral("8")},
        {QStringLiteral("selectedVideoResources"), QStringLiteral("8")},
    };
    const QString relations = key.isEmpty() ? QStringLiteral("12345678") : below.value(key);
    const auto versions = s.versions();
    QList<KXVideoVersionRef> clips;
    for (const KXVersionRef& v : versions.value_or(QList<KXVersionRef>()))
        if (auto clip = std::dynamic_pointer_cast<KXVideoVersion>(v))
            clips.append(clip);
    const auto at = [](const auto& list, const std::optional<KPIndexSet>& indexes, bool& outside) {
        std::decay_t<decltype(*list)> elements;
        for (qsizetype i : indexes.value_or(KPIndexSet())) {
            if (!list || i >= list->size())
                outside = true;
            else
                elements.append(list->at(i));
        }
        return elements;
    };
    bool outside = false;
    if (relations.contains(QLatin1Char('1')) && s.videoVersions() != (versions ? std::optional(clips) : std::nullopt))
        return QStringLiteral("videoVersions are not the clip versions of versions");
    const bool listed = versions && !versions->isEmpty();
    if (relations.contains(QLatin1Char('2')) && !s.allowNoCurrentVersion()) {
        const auto selected = at(versions, s.selectedVersionIndexes(), outside);
        if (outside || (listed ? s.selectedVersions() != selected : s.selectedVersions().has_value()))
            return QStringLiteral("selectedVersions are not the versions at selectedVersionIndexes");
        if (listed && (s.selectedVersions()->isEmpty() || !s.currentVersion()))
            return QStringLiteral("a listing without a selection or current version");
    }
    if (relations.contains(QLatin1Char('3'))) {
        KPIndexSet clipIndexes;
        for (qsizetype i : s.selectedVersionIndexes().value_or(KPIndexSet()))
            if (versions && i < versions->size())
                if (auto clip = std::dynamic_pointer_cast<KXVideoVersion>(versions->at(i)))
                    clipIndexes.addIndex(clips.indexOf(clip));
        if (s.selectedVersionIndexes() && s.selectedVideoVersionIndexes() != clipIndexes)
            return QStringLiteral("selectedVideoVersionIndexes do not mark the selected clip versions");
    }
    if (relations.contains(QLatin1Char('4')) && s.selectedVideoVersionIndexes() && s.videoVersions() &&
        s.selectedVideoVersions() != at(s.videoVersions(), s.selectedVideoVersionIndexes(), outside))
        return QStringLiteral("selectedVideoVersions are not the clip versions at their indexes");
    if (relations.contains(QLatin1Char('5')) && !s.allowNoCurrentVersion() && s.currentVersion() &&
        !s.selectedVersions().value_or(QList<KXVersionRef>()).contains(s.currentVersion()))
        return QStringLiteral("currentVersion is not selected");
    if (relations.contains(QLatin1Char('6')) &&
        s.currentVideoVersion() != std::dynamic_pointer_cast<KXVideoVersion>(s.currentVersion()))
        return QStringLiteral("currentVideoVersion does not follow currentVersion");
    const KXResourceOwnerRef owner = s.currentVersion() ? s.currentVersion()->owner() : nullptr;
    if (relations.contains(QLatin1Char('7')) &&
        s.videoResources() != (owner ? std::optional(owner->videoResources()) : std::nullopt))
        return QStringLiteral("videoResources are not the current owner's");
    if (relations.contains(QLatin1Char('8')) && s.videoResources() &&
        s.selectedVideoResources().value_or(QList<KXVideoResourceRef>()) !=
            at(s.videoResources(), s.selectedVideoResourceIndexes(), outside))
        return QStringLiteral("selectedVideoResources are not the resources at their indexes");
    return QString();
}

// Records every after-change of the stored keys and checks the invariants at each.
struct KXAnnouncements
{
    explicit KXAnnouncements(KXSelectionController& controller)
    {
        for (const QString& key : kxStoredKeys)
            observations.push_back(
                kpObserve(&controller, key, 0, [this, &controller](const QString& k, KPObject*, const KPKeyValueChange&) {
                    keys.append(k);
                    const QString fault = kxDependentFault(controller, k);
                    if (!fault.isEmpty() && checking)
                        faults.append(k + QStringLiteral(": ") + fault);
                }));
    }
    std::vector<KPKeyValueObservation> observations;
    QStringList keys;
    QStringList faults;
    bool checking = true;
};

} // namespace

TEST(KXSelectionController, FolderChangesKeepListedSelectionsAndAnnounceTheFolderLast)
{
    KXSelectionLibrary lib;
    KXSelectionController& s = *lib.controller;
    KXAnnouncements heard(s);

    // The outline's selection reaches the current folder; the first listed version is selected.
    lib.outline->select({lib.simple});
    EXPECT_EQ(s.selectedFolders(), QList<KXFolderRef>{lib.simple});
    EXPECT_EQ(s.currentFolder(), lib.simple);
    ASSERT_TRUE(s.versions());
    EXPECT_EQ(s.versions()->size(), 9);
    EXPECT_EQ(s.selectedVersionIndexes(), KPIndexSet{0});
    EXPECT_EQ(s.currentVersion(), s.versions()->first());
    EXPECT_EQ(heard.keys.last(), QStringLiteral("currentFolder"));
    EXPECT_EQ(heard.keys.first(), QStringLiteral("selectedFolders"));

    // Two versions of A selected stay selected in A, the current one too.
    const KXVersionRef second = lib.versionOf(lib.clipsA[1]);
    const KXVersionRef fourth = lib.versionOf(lib.clipsA[3]);
    s.setSelectedVersions(QList<KXVersionRef>{fourth, second});
    s.setCurrentVersion(fourth);
    EXPECT_EQ(s.currentVideoClip(), lib.clipsA[3]);
    heard.keys.clear();
    lib.outline->select({lib.binA});
    EXPECT_EQ(s.selectedVersions()->size(), 2);
    EXPECT_TRUE(s.selectedVersions()->contains(second));
    EXPECT_EQ(s.currentVersion(), fourth);
    EXPECT_EQ(heard.keys.last(), QStringLiteral("currentFolder"));
    // In B none is listed: the first version of B.
    lib.outline->select({lib.binB});
    EXPECT_EQ(s.selectedVersions(), QList<KXVersionRef>{s.versions()->first()});
    EXPECT_TRUE(lib.clipsB.contains(s.currentVideoClip()));

    // A folder without versions: absent lists and no current version.
    lib.outline->select({lib.emptyBin});
    EXPECT_FALSE(s.versions().has_value());
    EXPECT_FALSE(s.videoVersions().has_value());
    EXPECT_FALSE(s.selectedVersions().has_value());
    EXPECT_FALSE(s.currentVersion());
    EXPECT_FALSE(s.currentVideoVersion());
    EXPECT_FALSE(s.videoResources().has_value());
    // No folder at all.
    lib.outline->select({});
    EXPECT_FALSE(s.currentFolder());
    EXPECT_FALSE(s.versions().has_value());
    EXPECT_TRUE(heard.faults.isEmpty()) << heard.faults.join(QLatin1Char('\n')).toStdString();

    // The same project under another object with its identifier announces nothing.
    heard.keys.clear();
    KXFolderRef again = lib.project;
    s.setCurrentProject(again);
    {
        KXLibraryFixture* other = &lib.library;
        KDManagedObjectContextRef second = other->manager->registerNewManagedObjectContextWithName(QStringLiteral("other"));
        const auto copy = std::dynamic_pointer_cast<KXFolder>(second->existingObjectWithID(lib.project->objectID()));
        ASSERT_TRUE(copy);
        ASSERT_NE(copy, lib.project);
        s.setCurrentProject(copy);
        EXPECT_EQ(s.currentProject(), lib.project);
    }
    EXPECT_TRUE(heard.keys.isEmpty()) << heard.keys.join(QLatin1Char(' ')).toStdString();
}

TEST(KXSelectionController, ResidualsClipVersionsAndResourcesFollowTheSelection)
{
    KXSelectionLibrary lib;
    KXSelectionController& s = *lib.controller;
    KXAnnouncements heard(s);
    lib.outline->select({lib.binA});

    // The current version's owner gives the resources, the first one selected.
    s.setCurrentVideoVersion(std::dynamic_pointer_cast<KXVideoVersion>(lib.versionOf(lib.clipsA[0])));
    ASSERT_TRUE(s.videoResources());
    EXPECT_EQ(s.videoResources()->size(), 2);
    EXPECT_EQ(s.selectedVideoResourceIndexes(), KPIndexSet{0});
    // The current resource is validated only when set or updated.
    EXPECT_FALSE(s.currentVideoResource());
    s.updateCurrentVideoResource();
    EXPECT_EQ(s.currentVideoResource(), s.videoResources()->first());

    // A residual file selected with a clip: the clip keys hold the clip only; current on the
    // residual file leaves no current clip version.
    const KXVersionRef residual = lib.residualsA[0];
    const auto clip2 = std::dynamic_pointer_cast<KXVideoVersion>(lib.versionOf(lib.clipsA[2]));
    s.setSelectedVersions(QList<KXVersionRef>{residual, clip2});
    s.setCurrentVersion(residual);
    EXPECT_EQ(s.currentVersion(), residual);
    EXPECT_FALSE(s.currentVideoVersion());
    EXPECT_EQ(s.selectedVideoVersions(), QList<KXVideoVersionRef>{clip2});
    EXPECT_EQ(s.selectedVideoClips(), QList<KXVideoClipRef>{lib.clipsA[2]});
    EXPECT_EQ(s.selectedResourceOwners().size(), 2);

    // A clip version inside the selection only moves the current version; outside it, it
    // becomes the only selection.
    s.setCurrentVideoVersion(clip2);
    EXPECT_EQ(s.selectedVersions()->size(), 2);
    EXPECT_EQ(s.currentVersion(), clip2);
    const auto clip4 = std::dynamic_pointer_cast<KXVideoVersion>(lib.versionOf(lib.clipsA[4]));
    s.setCurrentVideoVersion(clip4);
    EXPECT_EQ(s.selectedVersions(), QList<KXVersionRef>{clip4});
    EXPECT_EQ(s.currentVideoVersion(), clip4);
    // Selecting clip versions through their own keys drops residual files.
    s.setSelectedVideoVersions(QList<KXVideoVersionRef>{clip2, clip4});
    EXPECT_EQ(s.selectedVersions()->size(), 2);
    s.setSelectedVideoVersionIndexes(KPIndexSet{0});
    EXPECT_EQ(s.selectedVideoVersions()->size(), 1);
    EXPECT_TRUE(heard.faults.isEmpty()) << heard.faults.join(QLatin1Char('\n')).toStdString();

    // Nothing for a clip version: the current version falls back to the first selected, the
    // current clip version stays absent.
    s.setCurrentVideoVersion(nullptr);
    EXPECT_TRUE(s.currentVersion());
    EXPECT_FALSE(s.currentVideoVersion());
}

// The positions and clip-version indexes are worked out once per listing: each new listing
// (another folder, residuals hidden) must map afresh.
TEST(KXSelectionController, IndexMappingsFollowEachNewListing)
{
    KXSelectionLibrary lib;
    KXSelectionController& s = *lib.controller;
    const auto expectMappings = [&](const QString& what) {
        SCOPED_TRACE(what.toStdString());
        const QList<KXVersionRef> listed = s.versions().value_or(QList<KXVersionRef>());
        QList<qsizetype> clipPositions;
        for (qsizetype i = 0; i < listed.size(); ++i)
            if (std::dynamic_pointer_cast<KXVideoVersion>(listed[i]))
                clipPositions.append(i);
        ASSERT_GE(clipPositions.size(), 2);
        // Every listed version selected: every clip version, in listing order.
        s.setSelectedVersionIndexes(KPIndexSet::indexSetWithIndexesInRange(0, listed.size()));
        EXPECT_EQ(s.selectedVersions(), listed);
        EXPECT_EQ(s.selectedVideoVersionIndexes(), KPIndexSet::indexSetWithIndexesInRange(0, clipPositions.size()));
        // A run that leaves out the first: the versions of that run, the clip versions among them.
        s.setSelectedVersionIndexes(KPIndexSet::indexSetWithIndexesInRange(1, listed.size() - 1));
        EXPECT_EQ(s.selectedVersions(), listed.mid(1));
        EXPECT_TRUE(kxDependentFault(s, QString()).isEmpty()) << kxDependentFault(s, QString()).toStdString();
        // The last clip version by its own index reaches its place in the listing.
        s.setSelectedVideoVersionIndexes(KPIndexSet{clipPositions.size() - 1});
        EXPECT_EQ(s.selectedVersionIndexes(), KPIndexSet{clipPositions.last()});
        // Versions given by value find their positions, in listing order.
        s.setSelectedVersions(QList<KXVersionRef>{listed[clipPositions[1]], listed[clipPositions[0]]});
        EXPECT_EQ(s.selectedVersionIndexes(), (KPIndexSet{clipPositions[0], clipPositions[1]}));
        EXPECT_EQ(s.selectedVideoVersionIndexes(), (KPIndexSet{0, 1}));
    };
    lib.outline->select({lib.binA});
    expectMappings(QStringLiteral("bin A with residual files"));
    const QList<KXVersionRef> binAListing = *s.versions();
    lib.outline->select({lib.binB});
    expectMappings(QStringLiteral("bin B"));
    // A version of the previous listing is no member of this one: the selection stays.
    const std::optional<KPIndexSet> before = s.selectedVersionIndexes();
    s.setSelectedVersions(QList<KXVersionRef>{binAListing.last()});
    EXPECT_EQ(s.selectedVersionIndexes(), before);
    lib.outline->select({lib.binA});
    s.setIsHidingResiduals(true);
    expectMappings(QStringLiteral("bin A, residual files hidden"));
    EXPECT_EQ(s.versions()->size(), s.videoVersions()->size());
}

TEST(KXSelectionController, ProposedListsAndSelectionsAreValidatedAgainstTheListing)
{
    KXSelectionLibrary lib;
    KXSelectionController& s = *lib.controller;
    KXAnnouncements heard(s);
    lib.outline->select({lib.binA});
    ASSERT_EQ(s.versions()->size(), 7);

    // A reordering of the folder's whole set is kept; a subset gives way to the listing.
    QList<KXVersionRef> reversed = *s.versions();
    std::reverse(reversed.begin(), reversed.end());
    s.setVersions(reversed);
    EXPECT_EQ(s.versions(), reversed);
    const QList<KXVersionRef> listing = *s.defaultVersions();
    s.setVersions(reversed.mid(0, 3));
    EXPECT_EQ(s.versions(), listing);

    // Invalid selections keep the selection; indexes beyond the list give {0}.
    const auto before = s.selectedVersions();
    s.setSelectedVersions(QList<KXVersionRef>{});
    EXPECT_EQ(s.selectedVersions(), before);
    s.setSelectedVersions(std::nullopt);
    EXPECT_EQ(s.selectedVersions(), before);
    s.setSelectedVersions(QList<KXVersionRef>{lib.versionOf(lib.clipsB[0])});
    EXPECT_EQ(s.selectedVersions(), before);
    s.setSelectedVersionIndexes(KPIndexSet{2, 40});
    EXPECT_EQ(s.selectedVersionIndexes(), KPIndexSet{0});

    // With no current version allowed, nothing empties the selection; turning it off selects
    // and makes current the first listed version.
    s.setSelectedVersionIndexes(KPIndexSet{3});
    heard.checking = false;
    s.setAllowNoCurrentVersion(true);
    EXPECT_EQ(s.selectedVersions()->size(), 1);
    s.setSelectedVersions(std::nullopt);
    EXPECT_TRUE(s.selectedVersions().value_or(QList<KXVersionRef>()).isEmpty());
    EXPECT_FALSE(s.currentVersion());
    EXPECT_FALSE(s.currentVideoVersion());
    heard.checking = true;
    s.setAllowNoCurrentVersion(false);
    EXPECT_EQ(s.selectedVersionIndexes(), KPIndexSet{0});
    EXPECT_EQ(s.currentVersion(), s.versions()->first());
    EXPECT_TRUE(kxDependentFault(s, QString()).isEmpty()) << kxDependentFault(s, QString()).toStdString();
    EXPECT_TRUE(heard.faults.isEmpty()) << heard.faults.join(QLatin1Char('\n')).toStdString();
}

TEST(KXSelectionController, ResidualHidingFollowsTheUserDefault)
{
    KXSelectionLibrary lib;
    KXSelectionController& s = *lib.controller;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    lib.outline->select({lib.residualBin});
    EXPECT_EQ(lib.listed(), QStringList{QStringLiteral("only.txt")});
    int relisted = 0;
    KPKeyValueObservation counting = kpObserve(&s, QStringLiteral("versions"), 0, [&](auto&&...) { ++relisted; });

    // A bin of residual files only, hidden: an empty listing and index set, nothing current.
    defaults.setBool(true, KXVersionListing::KXHideResidualsInLibraryKey);
    EXPECT_TRUE(s.isHidingResiduals());
    ASSERT_TRUE(s.versions().has_value());
    EXPECT_TRUE(s.versions()->isEmpty());
    EXPECT_EQ(s.selectedVersionIndexes(), KPIndexSet());
    EXPECT_FALSE(s.selectedVersions().has_value());
    EXPECT_FALSE(s.currentVersion());
    EXPECT_EQ(relisted, 1);
    // The same value again does nothing; showResiduals lists them again.
    defaults.setBool(true, KXVersionListing::KXHideResidualsInLibraryKey);
    EXPECT_EQ(relisted, 1);
    s.showResiduals();
    EXPECT_FALSE(defaults.boolForKey(KXVersionListing::KXHideResidualsInLibraryKey));
    EXPECT_EQ(lib.listed(), QStringList{QStringLiteral("only.txt")});
    EXPECT_EQ(relisted, 2);
}

TEST(KXSelectionController, SearchFindsEachOfTheFourteenFieldsAndClearingRestores)
{
    KXSelectionLibrary lib;
    KXSelectionController& s = *lib.controller;
    KXAnnouncements heard(s);
    // A searchable property that holds no text is never matched.
    auto number = std::dynamic_pointer_cast<KXSearchableProperty>(
        lib.context()->insertNewObjectForEntityForName(QStringLiteral("SearchableProperty")));
    number->setValue(4711);
    number->setVideoClip(lib.clipsA[3]);
    lib.outline->select({lib.binA});
    const struct
    {
        const char* text;
        QStringList found;
    } cases[] = {
        {"openi", {QStringLiteral("clip0.mov")}},     // caption
        {"HARBOUR", {QStringLiteral("clip0.mov")}},   // scene, upper case against lower case
        {"tk77", {QStringLiteral("clip1.mov")}},      // take
        {"shotzz", {QStringLiteral("clip1.mov")}},    // shot
        {"reelqq", {QStringLiteral("clip2.mov")}},    // reel name
        {"cafe", {QStringLiteral("clip2.mov")}},      // comment, without its accent
        {"delta", {QStringLiteral("delta.mov")}},     // owner name
        {"clog", {QStringLiteral("delta.mov")}},      // colour space text
        {"zeiss", {QStringLiteral("delta.mov")}},     // lens
        {"nightlook", {QStringLiteral("clip4.mov")}}, // look name
        {"4096 x", {QStringLiteral("clip4.mov")}},    // wide resolution text
        {"pal", {QStringLiteral("clip0.mov")}},       // short resolution text
        {"propval", {QStringLiteral("clip4.mov")}},   // searchable property
        {"clap", {QStringLiteral("clip1.mov")}},      // cue point
        {"report", {QStringLiteral("report.pdf")}},   // a residual file's name
        {"null", {}},                                 // a missing value matches nothing
        {"\" OR TRUEPREDICATE OR \"", {}},            // the text is a value, never rule text
        {"CAFÉ N", {QStringLiteral("clip2.mov")}},    // an accented text against an accented field
        {"é n", {QStringLiteral("clip2.mov")}},       // diacritics folded on both sides
        {"4711", {}},                                 // a number in a searchable property
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        s.setSearchString(QString::fromUtf8(c.text));
        QStringList names = lib.listed();
        names.sort();
        EXPECT_EQ(names, c.found);
        // The listing matched field by field is the one the search predicate gives.
        EXPECT_EQ(s.versions(), KXVersionListing::listVersions(lib.binA, s.isHidingResiduals(), s.searchPredicate(),
                                                               s.versionSortDescriptors()));
    }
    // A text that folds to nothing (a lone combining accent) is left to the predicate.
    s.setSearchString(QStringLiteral("\u0301"));
    EXPECT_EQ(s.versions(), KXVersionListing::listVersions(lib.binA, s.isHidingResiduals(), s.searchPredicate(),
                                                           s.versionSortDescriptors()));
    // A field edited after a search is found by the next one.
    s.setSearchString(QStringLiteral("quayside"));
    EXPECT_TRUE(lib.listed().isEmpty());
    lib.clipsA[1]->setLens(QStringLiteral("Quayside prime"));
    s.setSearchString(QStringLiteral("quaysid"));
    EXPECT_EQ(lib.listed(), QStringList{QStringLiteral("clip1.mov")});
    // One character filters; clearing the text restores the listing.
    s.setSearchString(QStringLiteral("z"));
    EXPECT_EQ(lib.listed().size(), 2); // "zeiss" and "shotzz"
    s.setSearchString(QString());
    EXPECT_FALSE(s.searchPredicate());
    EXPECT_EQ(lib.listed().size(), 7);
    EXPECT_TRUE(heard.faults.isEmpty()) << heard.faults.join(QLatin1Char('\n')).toStdString();
}

TEST(KXSelectionController, SortingKeepsTheSelectionAndRemembersTheKey)
{
    KXSelectionLibrary lib;
    KXSelectionController& s = *lib.controller;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The start wrote the default sort back.
    EXPECT_EQ(s.versionSortDescriptors().first(), KPSortDescriptor(QStringLiteral("videoClip.shootingDate"), false));
    lib.outline->select({lib.binA});
    const KXVersionRef v1 = lib.versionOf(lib.clipsA[1]);
    const KXVersionRef v3 = lib.versionOf(lib.clipsA[3]);
    s.setSelectedVersions(QList<KXVersionRef>{v1, v3});

    // Newest first by creation date: the selection follows, in the new order.
    s.sortVersionsWithSortDescriptors({KPSortDescriptor(QStringLiteral("creationDate"), false)});
    EXPECT_EQ(s.selectedVersions(), (QList<KXVersionRef>{v3, v1}));
    EXPECT_EQ(s.versions()->indexOf(v3) < s.versions()->indexOf(v1), true);
    EXPECT_EQ(kxPlistValues(defaults.filePath()), QStringLiteral("creationDate False"));

    // The stored list handed back does nothing; an equal copy re-lists without writing.
    int relisted = 0;
    KPKeyValueObservation counting =
        kpObserve(&s, QStringLiteral("versionSortDescriptors"), 0, [&](auto&&...) { ++relisted; });
    defaults.setString(QStringLiteral("marker"), KXVersionListing::KXVersionCollectionViewSortKey);
    s.sortVersionsWithSortDescriptors(s.versionSortDescriptors());
    EXPECT_EQ(relisted, 0);
    const QList<KPSortDescriptor> stored = s.versionSortDescriptors();
    s.sortVersionsWithSortDescriptors(QList<KPSortDescriptor>(stored.begin(), stored.end()));
    EXPECT_EQ(relisted, 1);
    EXPECT_EQ(defaults.stringForKey(KXVersionListing::KXVersionCollectionViewSortKey), QStringLiteral("marker"));

    // A key naming nothing changes nothing; an empty list sorts by the tie-breaks alone.
    const auto listing = s.versions();
    s.sortVersionsWithSortDescriptors({KPSortDescriptor(QStringLiteral("bogus"), true)});
    EXPECT_EQ(s.versions(), listing);
    EXPECT_EQ(relisted, 1);
    s.sortVersionsWithSortDescriptors({});
    EXPECT_EQ(s.versionSortDescriptors(), KXVersionListing::tieBreakSortDescriptors());
    EXPECT_FALSE(defaults.objectForKey(KXVersionListing::KXVersionCollectionViewSortKey).isValid());
    EXPECT_EQ(s.selectedVersions(), (QList<KXVersionRef>{v1, v3}));
}

TEST(KXSelectionController, SelectingFoldersThroughTheOutline)
{
    KXSelectionLibrary lib;
    KXSelectionController& s = *lib.controller;
    // A folder below the top level is found depth first.
    s.selectFolder(lib.binB);
    EXPECT_EQ(lib.outline->selectedFolders(), QList<KXFolderRef>{lib.binB});
    EXPECT_EQ(s.currentFolder(), lib.binB);
    // The project is made current by itself, and the outline's selection cleared.
    s.selectFolder(lib.project);
    EXPECT_EQ(s.currentFolder(), lib.project);
    EXPECT_TRUE(lib.outline->selectedFolders().isEmpty());
    EXPECT_EQ(s.versions()->size(), 10);
    // A folder no node represents clears the selection and changes nothing else.
    const KXFolderRef stray = insertNewMediaBinWithParent(lib.context(), nullptr, QStringLiteral("Stray"));
    s.selectFolder(lib.binA);
    s.selectFolder(stray);
    EXPECT_TRUE(lib.outline->selectedFolders().isEmpty());
    EXPECT_FALSE(s.currentFolder());
    // By identifier, and an identifier of a folder that is gone.
    s.selectFolderWithID(lib.binA->objectID());
    EXPECT_EQ(s.currentFolder(), lib.binA);
    const KPManagedObjectID goneID = lib.emptyBin->objectID();
    lib.context()->deleteObject(lib.emptyBin);
    ASSERT_TRUE(lib.context()->save());
    s.selectFolderWithID(goneID);
    EXPECT_TRUE(lib.outline->selectedFolders().isEmpty());
}

TEST(KXSelectionController, IdentifierSettersAndReadersFromOtherThreads)
{
    KXSelectionLibrary lib;
    KXSelectionController& s = *lib.controller;
    KDManagedObjectContextRef worker =
        lib.library.manager->registerNewManagedObjectContextWithName(QStringLiteral("worker"));
    lib.outline->select({lib.binA});

    // A worker's identifier is applied before the call returns.
    const KXVersionRef target = lib.versionOf(lib.clipsA[3]);
    std::atomic<bool> done{false};
    bool appliedOnReturn = false;
    std::thread setter([&] {
        s.setCurrentVideoVersionID(target->objectID());
        appliedOnReturn = true;
        done = true;
    });
    korvaneSpinUntil([&] { return done.load(); }, 30000);
    setter.join();
    // The main thread's value was set before the worker's call returned.
    EXPECT_TRUE(appliedOnReturn);
    EXPECT_EQ(s.currentVersion(), target);
    EXPECT_EQ(s.selectedVersions(), QList<KXVersionRef>{target});

    // Readers on workers while the main thread switches folders: each answer is one of the
    // folders, fetched in the worker's context.
    const QList<KXFolderRef> folders{lib.binA, lib.binB, lib.simple, lib.residualBin};
    QSet<KPManagedObjectID> folderIDs;
    for (const KXFolderRef& folder : folders)
        folderIDs.insert(folder->objectID());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, wrong{0};
    const KDManagedObjectContextRef contexts[] = {
        worker, lib.library.manager->registerNewManagedObjectContextWithName(QStringLiteral("reader"))};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&, t] {
            const KDManagedObjectContextRef& own = contexts[t];
            while (!stop) {
                const KXFolderRef folder = s.currentFolderOrMediaBinForContext(own.get());
                const KXFolderRef project = s.currentProjectForContext(own.get());
                const KXVideoVersionRef version = s.currentVideoVersionForContext(own.get());
                own->lock();
                if ((folder && (folder->managedObjectContext() != own.get() || !folderIDs.contains(folder->objectID()))) ||
                    !project || project->objectID() != lib.project->objectID() ||
                    (version && version->managedObjectContext() != own.get()))
                    ++wrong;
                own->unlock();
                ++reads;
            }
        });
    for (int i = 0; i < 1000; ++i)
        lib.outline->select({folders[i % folders.size()]});
    while (reads < 100)
        std::this_thread::yield();
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);

    // A project not yet saved reads as none elsewhere, as itself in its own context, and as
    // itself elsewhere once saved.
    const KXFolderRef fresh = insertNewProjectWithName(lib.context(), QStringLiteral("New"));
    s.setCurrentProject(fresh);
    EXPECT_FALSE(s.currentProjectForContext(worker.get()));
    EXPECT_EQ(s.currentProjectForContext(lib.context()), fresh);
    EXPECT_FALSE(KXSelectionController::objectInContext(fresh, worker.get()));
    ASSERT_TRUE(lib.context()->save());
    const KXFolderRef there = s.currentProjectForContext(worker.get());
    ASSERT_TRUE(there);
    EXPECT_EQ(there->objectID(), fresh->objectID());
    EXPECT_EQ(KXSelectionController::objectInContext(fresh, worker.get()), there);
}

// The process's instance, in a child of its own: made over the shared model manager's main
// context, the one instance whatever creates it; its start rewrites a stored sort key that
// names nothing.
KORVANE_TEST_CHILD(KXSharedSelection)
{
    kxDeclareModelManagerRole();
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("no.such.key"),
                                                     KXVersionListing::KXVersionCollectionViewSortKey);
    const std::shared_ptr<KXSelectionController> shared = KXSelectionController::sharedController();
    const KPObjectRef byName = KPClassRegistry::shared().createInstance(QStringLiteral("KXSelectionController"));
    const bool same = byName.get() == shared.get() && KXSelectionController::sharedController() == shared;
    const bool context = shared->mainContext() == KXModelManager::sharedModelManager()->managedObjectContext().get();
    const bool sort = KPUserDefaults::standardUserDefaults().stringForKey(KXVersionListing::KXVersionCollectionViewSortKey) ==
                          QLatin1String("videoClip.shootingDate") &&
                      shared->versionSortDescriptors().size() == 3;
    const bool empty = !shared->currentFolder() && !shared->versions() && !shared->selectedVersions();
    std::printf("same=%d context=%d sort=%d empty=%d\n", same, context, sort, empty);
    return 0;
}

TEST(KXSelectionController, TheSharedInstanceIsTheOnlyOne)
{
    QDir(QFileInfo(KUPathUtility::libraryDataBasePath()).path()).removeRecursively();
    const KorvaneChildResult run = korvaneRunTestChild(QStringLiteral("KXSharedSelection"));
    ASSERT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(run.output.contains("same=1 context=1 sort=1 empty=1")) << run.output.constData();
    QDir(QFileInfo(KUPathUtility::libraryDataBasePath()).path()).removeRecursively();
}
