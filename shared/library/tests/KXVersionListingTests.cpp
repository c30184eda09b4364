/*
 * Checks how the versions of a folder are listed: what a search text finds, what hiding does to
 * residual files, which sort keys are accepted and stored, and how equal keys are ordered. Each
 * test builds its own KXListingLibrary, and its names() passes a search through listVersions and
 * returns the owners' names alphabetically. The order of a listing therefore shows only in the
 * last test, which reads listVersions directly. The sort key and ordering are kept in the standard
 * user defaults, which outlast a test, so the library carries a scope object that restores them.
 */
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXVersionListing.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <gtest/gtest.h>

using namespace XMManagedObjectContext;
using namespace KXVersionListing;

namespace {

// A bin of three clips (each value in one field only), a clip with a cue point, and two
// residual files.
// The sort key and ordering a listing stores are the program's until it ends: each test puts back
// what was there.
struct KXStoredSortScope
{
    // Members are initialised in the order of their declaration, so the reference has to stand
    // before the two values read through it.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QVariant key = defaults.objectForKey(KXVersionCollectionViewSortKey);
    const QVariant ordering = defaults.objectForKey(KXVersionCollectionViewSortOrdering);
    // Runs on every way out of a test, including the early return of a failed ASSERT.
    ~KXStoredSortScope()
    {
        defaults.setObject(key, KXVersionCollectionViewSortKey);
        defaults.setObject(ordering, KXVersionCollectionViewSortOrdering);
    }
};

// Bin A holds alpha with a scene, bravo with a lens, charlie with an accented comment and delta
// with a named cue point; the second bin holds two residual files. Each of those four texts
// belongs to one clip, so a hit tells which field the search reached.
struct KXListingLibrary
{
    // Stands first so that the stored values are read before anything else is built and, as
    // members are destroyed in reverse order, are put back after the library is gone.
    KXStoredSortScope storedSort;
    KXListingLibrary()
    {
        KDManagedObjectContext* c = context();
        kxInsertFixedFolders(c);
        project = insertNewProjectWithName(c, QStringLiteral("P"));
        bin = insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        residualBin = insertNewMediaBinWithParent(c, project, QStringLiteral("Residuals"));
        // The prefix occurs in no clip name, so a search for "v-bra" can find bravo through its
        // caption only. first() needs a clip that already has a version.
        const auto clip = [&](const QString& name) {
            const KXVideoClipRef made = kxInsertClip(c, name, {bin});
            made->versions().first()->setCaption(QStringLiteral("v-") + name);
            return made;
        };
        clip(QStringLiteral("alpha"))->setScene(QStringLiteral("harbour"));
        clip(QStringLiteral("bravo"))->setLens(QStringLiteral("zeiss 35"));
        const KXVideoClipRef charlie = clip(QStringLiteral("charlie"));
        auto info = std::dynamic_pointer_cast<KXUserInfo>(c->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
        info->setComment(QStringLiteral("Café scene"));
        charlie->setUserInfo(info);
        const KXVideoClipRef delta = clip(QStringLiteral("delta"));
        insertNewCuePointWithPosition(c, 10, delta)->setName(QStringLiteral("slate clap"));
        // A residual gets its name by key and then a version in the residual bin. The listing
        // returns versions, so without that second step neither file would appear.
        for (const char* name : {"notes.txt", "report.pdf"}) {
            KPManagedObjectRef residual = c->insertNewObjectForEntityForName(QStringLiteral("Residual"));
            residual->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
            insertNewVersionWithResourceOwner(c, std::dynamic_pointer_cast<KXResourceOwner>(residual),
                                              residualBin->mediaBinInfo());
        }
    }
    KDManagedObjectContext* context() const { return library.context.get(); }
    const KPManagedObjectModel& model() const { return *library.manager->managedObjectModel(); }
    // value_or turns a listing without a value into an empty list, so a test that must tell an
    // absent folder from an empty one calls listVersions itself.
    QStringList names(const KXFolderRef& folder, bool hiding, const QString& search)
    {
        QStringList out;
        for (const KXVersionRef& version :
             listVersions(folder, hiding, searchPredicate(search), tieBreakSortDescriptors()).value_or(QList<KXVersionRef>()))
            out.append(version->owner()->name());
        out.sort();
        return out;
    }
    // Declared before the folder references, so these are released while the context still exists.
    KXLibraryFixture library;
    KXFolderRef project, bin, residualBin;
};

} // namespace

TEST(KXVersionListing, SearchFindsEachFieldFoldedAndAsAnArgument)
{
    KXListingLibrary library;
    // The names in found must be in alphabetical order, as names() sorts its result. The
    // comparison is for equality, so one clip too many fails a row just as a missing one does.
    const struct
    {
        const char* text;
        QStringList found;
    } cases[] = {
        {"HARBOUR", {QStringLiteral("alpha")}}, // scene, upper case against lower case
        {"zeiss", {QStringLiteral("bravo")}},   // lens
        {"cafe", {QStringLiteral("charlie")}},  // comment with an accent
        {"clap", {QStringLiteral("delta")}},    // cue point name
        {"v-bra", {QStringLiteral("bravo")}},   // caption
        {"charl", {QStringLiteral("charlie")}}, // owner name
        {"a", {QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie"), QStringLiteral("delta")}},
        {"' OR TRUEPREDICATE OR '", {}}, // the text is a value, never rule text
        {"nowhere", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(library.names(library.bin, false, QString::fromUtf8(c.text)), c.found);
    }
    // An empty search text yields no predicate at all, and the bin then lists the versions of all
    // four clips.
    EXPECT_EQ(library.names(library.bin, false, QString()).size(), 4);
    EXPECT_FALSE(searchPredicate(QString()));
}

TEST(KXVersionListing, ResidualHidingAndAbsentFolders)
{
    KXListingLibrary library;
    EXPECT_EQ(library.names(library.residualBin, false, QString()),
              (QStringList{QStringLiteral("notes.txt"), QStringLiteral("report.pdf")}));
    // Called without names() because the two results differ: hiding leaves a list that is present
    // but empty, while a null folder gives no list.
    const auto hidden = listVersions(library.residualBin, true, nullptr, tieBreakSortDescriptors());
    ASSERT_TRUE(hidden.has_value());
    EXPECT_TRUE(hidden->isEmpty());
    EXPECT_FALSE(listVersions(nullptr, false, nullptr, {}).has_value());
}

TEST(KXVersionListing, SortKeysAreCheckedAndRemembered)
{
    KXListingLibrary library;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    for (const char* good : {"videoClip.shootingDate", "isOriginal", "creationDate", "caption", "owner.name", "mediaBin"})
        EXPECT_TRUE(isValidSortKeyPath(library.model(), QString::fromLatin1(good))) << good;
    // The paths fail at different places: nothing to look up, an unknown first step, an unknown
    // step after a good one, and further steps behind the caption.
    for (const char* bad : {"", "noSuchKey", "videoClip.noSuchKey", "caption.length.more"})
        EXPECT_FALSE(isValidSortKeyPath(library.model(), QString::fromLatin1(bad))) << bad;

    // A proposal of one key stores it and gets the tie-breaks; handed back it changes nothing.
    const auto sorted = sortDescriptorsForProposal(library.model(), {KPSortDescriptor(QStringLiteral("caption"), true)});
    ASSERT_TRUE(sorted.has_value());
    // The proposed descriptor stays in front, and the tie-breaks follow it.
    EXPECT_EQ(*sorted, QList<KPSortDescriptor>{KPSortDescriptor(QStringLiteral("caption"), true)} + tieBreakSortDescriptors());
    EXPECT_EQ(defaults.stringForKey(KXVersionCollectionViewSortKey), QStringLiteral("caption"));
    EXPECT_TRUE(defaults.boolForKey(KXVersionCollectionViewSortOrdering));
    // The marker would be overwritten with "caption" if the finished list were stored a second
    // time.
    defaults.setString(QStringLiteral("marker"), KXVersionCollectionViewSortKey);
    EXPECT_EQ(sortDescriptorsForProposal(library.model(), *sorted), sorted);
    EXPECT_EQ(defaults.stringForKey(KXVersionCollectionViewSortKey), QStringLiteral("marker"));
    // A bad key from a view changes nothing.
    EXPECT_FALSE(sortDescriptorsForProposal(library.model(), {KPSortDescriptor(QStringLiteral("bogus"), true)}).has_value());
    EXPECT_EQ(defaults.stringForKey(KXVersionCollectionViewSortKey), QStringLiteral("marker"));
    // An empty proposal sorts by the tie-breaks and forgets the key.
    EXPECT_EQ(sortDescriptorsForProposal(library.model(), {}), tieBreakSortDescriptors());
    EXPECT_FALSE(defaults.objectForKey(KXVersionCollectionViewSortKey).isValid());
    EXPECT_FALSE(defaults.boolForKey(KXVersionCollectionViewSortOrdering));

    // A stored key that names nothing falls back and is written back, so every later start
    // works again.
    defaults.setString(QStringLiteral("no.such.path"), KXVersionCollectionViewSortKey);
    EXPECT_EQ(storedSortDescriptors(library.model()).first(),
              KPSortDescriptor(QStringLiteral("videoClip.shootingDate"), false));
    EXPECT_EQ(defaults.stringForKey(KXVersionCollectionViewSortKey), QStringLiteral("videoClip.shootingDate"));
    // Key and ordering are stored apart but read together, so true and "caption" come back as one
    // descriptor.
    defaults.setBool(true, KXVersionCollectionViewSortOrdering);
    defaults.setString(QStringLiteral("caption"), KXVersionCollectionViewSortKey);
    EXPECT_EQ(storedSortDescriptors(library.model()).first(), KPSortDescriptor(QStringLiteral("caption"), true));
}

TEST(KXVersionListing, EqualKeysListBinVersionsBeforeOriginalsThenOldestFirst)
{
    KXListingLibrary library;
    KDManagedObjectContext* c = library.context();
    // The roll hangs under the project's camera roll folder and the bin inside a plain folder, so
    // listing the project has to reach versions below its direct children.
    const KXFolderRef roll = insertNewCameraRollWithParent(c, library.project->cameraRollFolder(), QStringLiteral("R"));
    const KXFolderRef simple = insertNewFolderWithParent(c, library.project, QStringLiteral("F"));
    const KXFolderRef bin = insertNewMediaBinWithParent(c, simple, QStringLiteral("B"));
    const QDateTime base(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    // The first argument becomes the clip's name, by which the result is read, while every version
    // gets the same caption. Sorting by caption thus ties and leaves the order to the tie-breaks.
    const auto version = [&](const QString& caption, const KXFolderRef& in, int minutes) {
        const KXVideoClipRef clip = kxInsertClip(c, caption, {in});
        const KXVersionRef made = clip->versions().first();
        made->setCaption(QStringLiteral("same"));
        made->setCreationDate(base.addSecs(60 * minutes));
        return clip;
    };
    // By date alone the order would be minutes 1, 2, 5, 6, beginning with roll-old. The expected
    // order is 2, 5 from the bin and then 1, 6 from the roll, which also differs from the order of
    // insertion.
    version(QStringLiteral("roll-old"), roll, 1);
    version(QStringLiteral("bin-new"), bin, 5);
    version(QStringLiteral("roll-new"), roll, 6);
    version(QStringLiteral("bin-old"), bin, 2);
    const auto sort = sortDescriptorsForProposal(library.model(), {KPSortDescriptor(QStringLiteral("caption"), true)});
    ASSERT_TRUE(sort.has_value());
    QStringList all;
    // The project also contains the clips of bin A, whose captions begin with "v-", so they are
    // filtered out here.
    for (const KXVersionRef& v : listVersions(library.project, false, nullptr, *sort).value_or(QList<KXVersionRef>()))
        if (v->caption() == QLatin1String("same"))
            all.append(v->owner()->name());
    EXPECT_EQ(all, (QStringList{QStringLiteral("bin-old"), QStringLiteral("bin-new"), QStringLiteral("roll-old"),
                                QStringLiteral("roll-new")}));
}
