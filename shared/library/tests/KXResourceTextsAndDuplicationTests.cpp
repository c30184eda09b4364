/*
 * Checks the size texts of video resources and the duplication of folders and versions. The size
 * test builds clips, sidecars and files on two volumes, then compares the display functions with
 * the values read by key. The duplication tests follow the returned map from a source object to
 * its copy, check names, bins, grades and owners, and confirm that the copies are already saved.
 * The last one also resets the context, so its final checks read the stored library.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXSidecar.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "shared/library/KXLibraryHelper.h"
#include "shared/library/KXVideoResourceDisplay.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// Two volumes and resources of a given size on them; single files unless a sequence.
struct KXSizeLibrary
{
    KXSizeLibrary()
    {
        cardA = library.insert<KXVolume>(QStringLiteral("Volume"));
        cardB = library.insert<KXVolume>(QStringLiteral("Volume"));
    }
    KDManagedObjectContext* context() const { return library.context.get(); }
    // The age is in seconds and is subtracted from a fixed date, so a larger value means an older
    // file. A null volume stands for a resource on neither card.
    KXVideoResourceRef file(const KXResourceOwnerRef& owner, qint64 bytes, const KXVolumeRef& volume,
                            const QString& path = QStringLiteral("/A001.mov"), qint64 age = 0)
    {
        KXVideoResourceRef resource = kxInsertResource(context(), owner, path);
        // A '#' in the path marks an image sequence, type 0; other paths are single files, type 1.
        resource->setResourceType(path.contains(QLatin1Char('#')) ? 0 : 1);
        resource->setFileSize(bytes);
        resource->setVolume(volume);
        resource->setCreationDate(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC).addSecs(-age));
        return resource;
    }
    // The plugin identifier is what varies between the clips, and the wording of the size text
    // follows it: R3D, Companion or MXF.
    KXVideoClipRef clip(const QString& plugin)
    {
        KXVideoClipRef clip = kxInsertClip(context(), QStringLiteral("clip"), {});
        clip->setImportPluginIdentifier(plugin);
        return clip;
    }
    // The companion flag decides whether the sidecar's files are added to the clip's size.
    KXSidecarRef sidecar(const KXVideoClipRef& clip, bool companion)
    {
        auto sidecar = library.insert<KXSidecar>(QStringLiteral("Sidecar"));
        sidecar->setCompanionSidecar(companion);
        clip->addSidecarsObject(sidecar);
        return sidecar;
    }
    // Declared before the volumes, so it is constructed first and destroyed last; the volumes are
    // inserted into it.
    KXLibraryFixture library;
    KXVolumeRef cardA, cardB;
};

} // namespace

TEST(KXVideoResourceDisplay, SizeTextsOfClipsCompanionsSidecarsAndSequences)
{
    KXSizeLibrary l;
    const KXVideoClipRef red = l.clip(QStringLiteral("com.korvane.importPlugin.r3d"));
    const KXVideoResourceRef redFile = l.file(red, 2000000, l.cardA);

    // The resource on card B counts its own size and the companion's file on card B; card A's
    // resource the companion's file on card A; a plain sidecar counts nothing.
    const KXVideoClipRef arri = l.clip(QStringLiteral("com.korvane.importPlugin.arri"));
    const KXVideoResourceRef onA = l.file(arri, 1000000, l.cardA);
    const KXVideoResourceRef onB = l.file(arri, 7000000, l.cardB);
    const KXSidecarRef companion = l.sidecar(arri, true);
    l.file(companion, 9000000, l.cardB, QStringLiteral("/A001.wav"), 0);
    // Made 60 seconds older than the copy on card B. That makes it the one counted for a resource
    // on neither card, giving 1000000 + 500000 = 1500000 bytes.
    l.file(companion, 500000, l.cardA, QStringLiteral("/A001.wav"), 60);
    l.file(l.sidecar(arri, false), 4000000, l.cardA, QStringLiteral("/A001.xml"));
    // Elsewhere the oldest copy of the companion counts.
    const KXVideoResourceRef elsewhere = l.file(arri, 1000000, nullptr);

    const KXVideoClipRef canon = l.clip(QStringLiteral("com.korvane.importPlugin.canon.c300"));
    const KXVideoResourceRef canonFile = l.file(canon, 3000000, l.cardA);
    // Two separate companions of 1 MB each: 3 + 1 + 1 = 5 MB in three files.
    l.file(l.sidecar(canon, true), 1000000, l.cardA, QStringLiteral("/A.xml"));
    l.file(l.sidecar(canon, true), 1000000, l.cardA, QStringLiteral("/B.xml"));

    // This owner is not a clip, so its resources get the plain file or sequence texts instead of a
    // companion sum.
    auto residualOwner = l.library.insert<KXResourceOwner>(QStringLiteral("Residual"));
    const KXVideoResourceRef sidecarFile = l.file(residualOwner, 1234567, l.cardA, QStringLiteral("/A001.ale"));
    // The file count comes from the range in the name, 1 to 40. The size given is that of the
    // whole sequence and is not multiplied by it.
    const KXVideoResourceRef sequence = l.file(residualOwner, 123000000, l.cardA, QStringLiteral("/RES/R_1-40####.dpx"));

    // Megabytes are counted as 1000000 bytes. The texts of the clips begin with a space, which is
    // part of the expected value. On card B the sum is 7 + 9 = 16 MB, because the copy on the same
    // card is preferred to the older one on card A.
    const struct
    {
        const char* name;
        KXVideoResourceRef resource;
        QString text;
        quint64 bytes;
    } cases[] = {
        {"red", redFile, QStringLiteral(" 2.0 MB in one R3D files"), 2000000},
        {"companion on A", onA, QStringLiteral(" 1.5 MB in two Companion files"), 1500000},
        {"companion on B", onB, QStringLiteral(" 16.0 MB in two Companion files"), 16000000},
        {"companion elsewhere", elsewhere, QStringLiteral(" 1.5 MB in two Companion files"), 1500000},
        {"mxf", canonFile, QStringLiteral(" 5.0 MB in three MXF files"), 5000000},
        {"sidecar file", sidecarFile, QStringLiteral("1.2 MB (1.234.567 bytes)"), 1234567},
        {"sequence", sequence, QStringLiteral("About 123.0 MB in 40 files"), 123000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KXVideoResourceDisplay::fileSizeSummary(*c.resource), c.text) << c.name;
        // The same value is read by key, so the property must stay registered under this name and
        // agree with the direct call.
        EXPECT_EQ(c.resource->valueForKey(QStringLiteral("fileSizeSummary")).toString(), c.text) << c.name;
        EXPECT_EQ(KXVideoResourceDisplay::companionsIncludedFileSize(*c.resource), c.bytes) << c.name;
        EXPECT_EQ(c.resource->valueForKey(QStringLiteral("companionsIncludedFileSize")).toULongLong(), c.bytes) << c.name;
    }
    // A text that does not apply to the resource is a null string, which callers can tell from a
    // text that is present.
    EXPECT_TRUE(KXVideoResourceDisplay::companionsIncludedFileSizeSummary(*sidecarFile).isNull());
    EXPECT_TRUE(KXVideoResourceDisplay::sequenceFileSizeSummary(*sidecarFile).isNull());
    EXPECT_TRUE(KXVideoResourceDisplay::singleFileSizeSummary(*sequence).isNull());
    // The single file text remains available for a clip's resource, although its summary uses the
    // R3D wording.
    EXPECT_EQ(KXVideoResourceDisplay::singleFileSizeSummary(*redFile), QStringLiteral("2.0 MB (2.000.000 bytes)"));
}

TEST(KXLibraryHelper, FoldersAreDuplicatedUnderUniqueNames)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    kxInsertFixedFolders(c);
    const KXFolderRef project = insertNewProjectWithName(c, QStringLiteral("P"));
    const KXFolderRef day = insertNewMediaBinWithParent(c, project, QStringLiteral("Day 1"));
    insertNewMediaBinWithParent(c, project, QStringLiteral("Day 2"));
    kxInsertClip(c, QStringLiteral("c1"), {day});
    ASSERT_TRUE(c->save());

    // The result is optional and, when set, maps each source to its copy, so the new folder is
    // looked up by the old one.
    const auto first = KXLibraryHelper::duplicateFolder(day);
    ASSERT_TRUE(first);
    const auto copy = std::dynamic_pointer_cast<KXFolder>(first->at(day));
    ASSERT_TRUE(copy && copy != day);
    // The number is added to the full name and does not raise the number already in it: "Day 1"
    // gives "Day 1 1", and then "Day 1 2" because the first is taken.
    EXPECT_EQ(copy->name(), QStringLiteral("Day 1 1"));
    EXPECT_EQ(copy->parent(), project);
    EXPECT_EQ(copy->folderType(), day->folderType());
    EXPECT_FALSE(copy->hasChanges()); // saved by its transaction
    const auto second = KXLibraryHelper::duplicateFolder(day);
    ASSERT_TRUE(second);
    EXPECT_EQ(std::dynamic_pointer_cast<KXFolder>(second->at(day))->name(), QStringLiteral("Day 1 2"));

    // Counted after both copies exist, so that the refused project can be shown to add no folder
    // at all.
    const int folders = int(c->countForFetchRequest(KPFetchRequest(QStringLiteral("Folder"))));
    // A project is not duplicated; the result is empty.
    EXPECT_FALSE(KXLibraryHelper::duplicateFolder(project));
    EXPECT_EQ(int(c->countForFetchRequest(KPFetchRequest(QStringLiteral("Folder")))), folders);
}

TEST(KXLibraryHelper, VersionCopiesHaveEmptyCaptionsAndTheMapHoldsWhatTheyOwn)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    kxInsertFixedFolders(c);
    const KXFolderRef bin =
        insertNewMediaBinWithParent(c, insertNewProjectWithName(c, QStringLiteral("P")), QStringLiteral("B"));
    QList<KXVersionRef> versions;
    QList<KXGradeRef> grades;
    for (const char* name : {"c1", "c2"}) {
        const KXVideoClipRef clip = kxInsertClip(c, QString::fromLatin1(name), {bin});
        const auto version = std::dynamic_pointer_cast<KXVideoVersion>(clip->versions().first());
        version->setCaption(QStringLiteral("take"));
        const KXGradeRef grade = insertNewGradeWithName(c, QStringLiteral("G"), QStringLiteral("CDLGrade"));
        // Each version has a grade of its own, so the map must hold the copied grades beside the
        // copied versions.
        version->setVersionGrade(grade);
        versions.append(version);
        grades.append(grade);
    }
    ASSERT_TRUE(c->save());

    const KXLibraryHelper::CopyMap map = KXLibraryHelper::duplicateVersions(versions);
    for (qsizetype i = 0; i < versions.size(); ++i) {
        ASSERT_TRUE(map.count(versions[i]));
        const auto copy = std::dynamic_pointer_cast<KXVideoVersion>(map.at(versions[i]));
        ASSERT_TRUE(copy && copy != versions[i]);
        EXPECT_EQ(copy->caption(), QString(QLatin1String("")));
        EXPECT_EQ(versions[i]->caption(), QStringLiteral("take"));
        // The copy is another version of the same clip; the clip itself is not duplicated.
        EXPECT_EQ(copy->owner(), versions[i]->owner());
        ASSERT_TRUE(map.count(grades[i]));
        // The copy must point to the copied grade. Sharing the source's grade would let a change
        // to one version show in the other.
        EXPECT_EQ(copy->versionGrade(), map.at(grades[i]));
        EXPECT_NE(copy->versionGrade(), grades[i]);
        // With no target bin given, the copy joins the bin of its source.
        EXPECT_EQ(copy->mediaBin(), bin->mediaBinInfo());
    }
    // The duplication saves its own changes, so the context is clean on return.
    EXPECT_FALSE(c->hasChanges());

    // Into another bin: the copies join only that one; the sources' bin and versions stay as they were.
    const KXFolderRef dailies = insertNewMediaBinWithParent(c, bin->parent(), QStringLiteral("Dailies"));
    ASSERT_TRUE(c->save());
    // Taken after the first duplication, so it covers the two sources and their two copies, 4 in
    // all.
    const qsizetype inBin = bin->mediaBinInfo()->versions().size();
    const KXLibraryHelper::CopyMap into = KXLibraryHelper::duplicateVersions(versions, dailies->mediaBinInfo());
    QList<KXVersionRef> copies;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        ASSERT_TRUE(into.count(versions[i]));
        const auto copy = std::dynamic_pointer_cast<KXVideoVersion>(into.at(versions[i]));
        ASSERT_TRUE(copy && copy != versions[i]);
        EXPECT_EQ(copy->mediaBin(), dailies->mediaBinInfo());
        EXPECT_EQ(versions[i]->mediaBin(), bin->mediaBinInfo());
        EXPECT_EQ(copy->owner(), versions[i]->owner());
        EXPECT_EQ(copy->caption(), QString(QLatin1String("")));
        ASSERT_TRUE(into.count(grades[i]));
        EXPECT_EQ(copy->versionGrade(), into.at(grades[i]));
        copies.append(copy);
    }
    EXPECT_FALSE(c->hasChanges());
    EXPECT_EQ(bin->mediaBinInfo()->versions().size(), inBin);
    const QList<KXVersionRef> inDailies = dailies->mediaBinInfo()->versions();
    // Compared as sets because the order of the versions does not matter; equality also rules out
    // any version besides the copies.
    EXPECT_EQ(QSet<KXVersionRef>(inDailies.cbegin(), inDailies.cend()), QSet<KXVersionRef>(copies.cbegin(), copies.cend()));
    // As stored: a fresh context reads the same memberships.
    c->reset();
    KPFetchRequest request(QStringLiteral("Version"));
    // Two sources and two rounds of copies make 2 * 3 = 6 versions in the store.
    EXPECT_EQ(int(c->countForFetchRequest(request)), int(versions.size() * 3));
    // Looked up again by ID, so the memberships come from the store and not from the objects
    // changed above.
    const auto stored = std::dynamic_pointer_cast<KXFolder>(c->existingObjectWithPermanentID(dailies->objectID()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mediaBinInfo()->versions().size(), versions.size());
    const auto source = std::dynamic_pointer_cast<KXFolder>(c->existingObjectWithPermanentID(bin->objectID()));
    ASSERT_TRUE(source);
    // The source bin still holds its 4 versions, so the copies made for the other bin were not
    // stored here too.
    EXPECT_EQ(source->mediaBinInfo()->versions().size(), inBin);
}
