// The steps from 84 to 88: destination paths in the naming-pattern form, processing infos and
// render presets, file-share volumes merged, and the properties taken out of stored header infos.
#include "mediafiles/XBSidecarHeaderInfo.h"
#include "model/KXManagedObjectContextVolumes.h"
#include "model/KXFolder.h"
#include "model/KXProjectInfo.h"
#include "model/KXVolume.h"
#include "model/migrations/KXPostMigrations85To87.h"
#include "model/migrations/tests/KXMigrationTestSupport.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPUserDefaults.h"
#include "utilities/files/KUPathUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// A clip's header info of the media-file model: the raw geometry from its dictionary.
class KXMigrationTestHeaderInfo : public XBHeaderInfo
{
    KP_OBJECT(KXMigrationTestHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
    qint32 headerType() const override { return 3; }
    QVariant rawPixelWidth() const override { return metadataValue(QStringLiteral("width")); }
    QVariant rawPixelHeight() const override { return metadataValue(QStringLiteral("height")); }
    QVariant rawCropOriginX() const override { return metadataValue(QStringLiteral("x")); }
    QVariant rawCropOriginY() const override { return metadataValue(QStringLiteral("y")); }
};
XB_REGISTER_HEADER_INFO(KXMigrationTestHeaderInfo);

// A sidecar that accompanies one clip and may belong to several.
class KXMigrationTestSidecarHeaderInfo : public XBSidecarHeaderInfo
{
    KP_OBJECT(KXMigrationTestSidecarHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
    bool canReferenceMultipleClips() const override { return true; }
    bool isClipCompanionSidecar() const override { return true; }
};
XB_REGISTER_HEADER_INFO(KXMigrationTestSidecarHeaderInfo);

const QString kKXPostMigrationShareA = QStringLiteral("label=Share_created=2019-05-01_08:00:00_+0000_size=100_fsType=afpfs");
const QString kKXPostMigrationShareB = QStringLiteral("label=Share_created=2020-01-02_09:30:00_+0000_size=200_fsType=afpfs");
const QString kKXPostMigrationSmb =
    QStringLiteral("label=Projects_created=2018-02-03_10:00:00_+0000_size=5_fsType=smbfs_url=smb://dit:s3cret@fileserver/Projects");
const QString kKXPostMigrationLocal = QStringLiteral("label=A001_created=2026-03-14_07:31:07_+0000_size=64_fsType=msdos");

void kxPostMigrationWriteFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(contents);
}

QByteArray kxPostMigrationReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

KPManagedObjectRef kxPostMigrationByKey(const QList<KPManagedObjectRef>& objects, const char* key, const QString& value)
{
    for (const KPManagedObjectRef& object : objects)
        if (object->valueForKey(QLatin1String(key)).toString() == value)
            return object;
    return nullptr;
}

QStringList kxPostMigrationTexts(const QList<KPManagedObjectRef>& objects, const char* key)
{
    QStringList out;
    for (const KPManagedObjectRef& object : objects)
        out.append(object->valueForKey(QLatin1String(key)).toString());
    out.sort();
    return out;
}

KPManagedObjectRef kxPostMigrationMetadata(KDManagedObjectContext& context, const QString& name, const QByteArray& data)
{
    return kxMigrationInsert(context, QStringLiteral("Metadata"), {{QStringLiteral("name"), name}, {QStringLiteral("data"), data}});
}

// A v84 library: two projects with destination paths, three share volumes and a local one,
// clips and sidecars with stored header infos, render presets.
void kxPostMigrationFill(KDManagedObjectContext& context)
{
    QList<KPManagedObjectRef> infos;
    for (const char* name : {"Day 1", "Day 2"}) {
        const auto project = kxMigrationInsert(context, QStringLiteral("Folder"), {{QStringLiteral("name"), QLatin1String(name)},
                                                                                  {QStringLiteral("folderType"), 20003}});
        infos.append(kxMigrationInsert(context, QStringLiteral("ProjectInfo")));
        project->setObjectForKey(infos.last(), QStringLiteral("projectInfo"));
    }
    const auto footage = kxMigrationInsert(context, QStringLiteral("DestinationPath"), {{QStringLiteral("relativePath"), QStringLiteral("/Footage")}});
    const auto custom = kxMigrationInsert(context, QStringLiteral("DestinationPath"),
                                          {{QStringLiteral("relativePath"), QStringLiteral("/Custom")},
                                           {QStringLiteral("attributedRelativePath"), QStringLiteral("Custom")}});
    infos[0]->setObjectsForKey({footage, custom}, QStringLiteral("offloadDestinationPaths"));
    const auto root = kxMigrationInsert(context, QStringLiteral("DestinationPath"), {{QStringLiteral("relativePath"), QString(QLatin1String(""))}});
    infos[0]->setObjectsForKey({root}, QStringLiteral("ingestDestinationPaths"));
    const auto second = kxMigrationInsert(context, QStringLiteral("DestinationPath"), {{QStringLiteral("relativePath"), QStringLiteral("/Backup")}});
    infos[1]->setObjectsForKey({second}, QStringLiteral("offloadDestinationPaths"));

    const QList<std::pair<QString, QString>> volumes = {{QStringLiteral("A-UID"), kKXPostMigrationShareA},
                                                        {QStringLiteral("B-UID"), kKXPostMigrationShareB},
                                                        {QStringLiteral("S-UID"), kKXPostMigrationSmb},
                                                        {QStringLiteral("L-UID"), kKXPostMigrationLocal}};
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        const auto volume = kxMigrationInsert(context, QStringLiteral("Volume"),
                                              {{QStringLiteral("uid"), volumes[i].first}, {QStringLiteral("diskUuid"), volumes[i].second}});
        kxMigrationInsert(context, QStringLiteral("VideoResource"), {{QStringLiteral("relativePath"), QStringLiteral("/clip-%1.mov").arg(volumes[i].first)}})
            ->setObjectForKey(volume, QStringLiteral("volume"));
        if (i < 2) {
            (i == 0 ? footage : second)->setObjectForKey(volume, QStringLiteral("volumeInfo"));
            infos[i]->setObjectsForKey({volume}, QStringLiteral("volumes"));
        }
    }

    const auto geometry = XBHeaderInfo::headerInfoWithDictionary<KXMigrationTestHeaderInfo>(
        {{QStringLiteral("width"), 4096}, {QStringLiteral("height"), 2160}, {QStringLiteral("x"), 8}, {QStringLiteral("y"), 4}});
    const auto bolex = kxMigrationInsert(context, QStringLiteral("VideoClip"),
                                         {{QStringLiteral("name"), QStringLiteral("bolex")},
                                          {QStringLiteral("importPluginIdentifier"), QStringLiteral("com.korvane.importPlugin.bolex.digitalbolex")}});
    bolex->setObjectForKey(kxPostMigrationMetadata(context, KXMigrationTestHeaderInfo::subclassName(), geometry->data()),
                           QStringLiteral("metadata"));
    kxMigrationInsert(context, QStringLiteral("VideoClip"), {{QStringLiteral("name"), QStringLiteral("arri")},
                                                             {QStringLiteral("importPluginIdentifier"), QStringLiteral("com.korvane.importPlugin.arri")}});
    const auto companion = XBHeaderInfo::headerInfoWithDictionary<KXMigrationTestSidecarHeaderInfo>({{QStringLiteral("file"), QStringLiteral("a.ale")}});
    kxMigrationInsert(context, QStringLiteral("Sidecar"), {{QStringLiteral("name"), QStringLiteral("companion")}})
        ->setObjectForKey(kxPostMigrationMetadata(context, KXMigrationTestSidecarHeaderInfo::subclassName(), companion->data()),
                          QStringLiteral("metadata"));
    // A class merely named in the file is never looked up: the base header info reads the data.
    const auto plain = XBHeaderInfo::headerInfoWithDictionary({{QStringLiteral("file"), QStringLiteral("b.txt")}});
    kxMigrationInsert(context, QStringLiteral("Sidecar"), {{QStringLiteral("name"), QStringLiteral("unknown class")}})
        ->setObjectForKey(kxPostMigrationMetadata(context, QStringLiteral("NoSuchHeaderInfo"), plain->data()), QStringLiteral("metadata"));
    kxMigrationInsert(context, QStringLiteral("Sidecar"), {{QStringLiteral("name"), QStringLiteral("damaged")}})
        ->setObjectForKey(kxPostMigrationMetadata(context, KXMigrationTestSidecarHeaderInfo::subclassName(), QByteArrayLiteral("not a plist")),
                          QStringLiteral("metadata"));

    for (const char* name : {"Old ProRes", "Old DNxHD"})
        kxMigrationInsert(context, QStringLiteral("RenderPreset"), {{QStringLiteral("name"), QLatin1String(name)}})
            ->setObjectForKey(infos[0], QStringLiteral("project"));
    kxMigrationInsert(context, QStringLiteral("RenderConfiguration"))->setObjectForKey(infos[0], QStringLiteral("project"));
}

// The configurator inserts one preset per project; the deletion of volumes removes their icon.
struct KXPostMigrationFakes
{
    QStringList deletedVolumes;
    KXPostMigrationFakes()
    {
        KXTestConfigurator::presets.clear();
        KXTestConfigurator::insertPresets = [](const KXFolderRef& project) {
            const KPManagedObjectRef preset = project->managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("RenderPreset"));
            preset->setValueForKey(QStringLiteral("Default ") + project->name(), QStringLiteral("name"));
            preset->setObjectForKey(project->projectInfo(), QStringLiteral("project"));
        };
        XMManagedObjectContext::setDeleteVolumeHook([this](KDManagedObjectContext* context, const KXVolumeRef& volume) {
            deletedVolumes.append(volume->uid());
            QFile::remove(KUPathUtility::cacheImagePathWithVolumeUUID(volume->uid()));
            context->deleteObject(volume);
        });
    }
    ~KXPostMigrationFakes()
    {
        KXTestConfigurator::insertPresets = nullptr;
        XMManagedObjectContext::setDeleteVolumeHook(nullptr);
    }
};
} // namespace

TEST(KXPostMigrations, DestinationPathsTakeTheNamingPatternOnceAndTheHashModeBecomesMHL)
{
    KXMigrationLibrary library({84, 85, 86, 87, 88});
    const KXPostMigrationFakes fakes;
    QStringList executed;
    const auto store = library.migrated(kxPostMigrationFill, &executed);
    ASSERT_TRUE(store->context);
    // One each, in the order of the steps that reach their versions.
    EXPECT_EQ(executed.join(QLatin1Char(' ')),
              QStringLiteral("KDMigrateDestinationPathsToWildcardsPostMigration KDAddProcessingInfoPostMigration "
                             "KDVolumeIdentifierOfFileSharesPostMigration KDExplicitHeaderInfoPropertiesPostMigration"));
    const auto check = [&](KDManagedObjectContext& context) {
        const QList<KPManagedObjectRef> paths = kxMigrationObjects(context, QStringLiteral("DestinationPath"));
        const KPManagedObjectRef footage = kxPostMigrationByKey(paths, "relativePath", QStringLiteral("/Footage/$sourceFolderName%u%$/$sourceFolderStructure$/"));
        ASSERT_TRUE(footage) << qPrintable(kxPostMigrationTexts(paths, "relativePath").join(QLatin1Char(',')));
        KPAttributedString display = footage->valueForKey(QStringLiteral("attributedRelativePath")).value<KPAttributedString>();
        EXPECT_EQ(display.string(), QStringLiteral("/Footage   (Preserving Folder Structure)"));
        const auto fontRun = [](qsizetype location, qsizetype length, double size) {
            KPTextAttributes attributes;
            attributes.font = KPTextFont{QStringLiteral("LucidaGrande"), size};
            return KPAttributedString::Run{location, length, attributes};
        };
        EXPECT_EQ(display.runs(), (QList<KPAttributedString::Run>{fontRun(0, 8, 12), fontRun(8, 32, 10)}));
        // The volume root, a path of the second project; a path with a display text stays.
        EXPECT_EQ(kxPostMigrationTexts(paths, "relativePath"),
                  (QStringList{QStringLiteral("$sourceFolderName%u%$/$sourceFolderStructure$/"), QStringLiteral("/Backup/$sourceFolderName%u%$/$sourceFolderStructure$/"),
                               QStringLiteral("/Custom"), QStringLiteral("/Footage/$sourceFolderName%u%$/$sourceFolderStructure$/")}));
    };
    check(*store->context);
    // A second pass changes nothing: every path has its display text now.
    KDMigrateDestinationPathsToWildcardsPostMigration().migrateWithContext(*store->context);
    check(*store->context);

    ASSERT_TRUE(KPUserDefaults::standardUserDefaults().synchronize());
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import plistlib, sys\n"
                                                            "print(plistlib.load(open(sys.argv[1], 'rb'))['copyHashModeIdentifier'])\n"),
                                             KPUserDefaults::standardUserDefaults().filePath()});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("com.korvane.copyOption.hashMode.mhl"))
        << python.readAllStandardError().constData();
}

TEST(KXPostMigrations, ClipsGetProcessingInfosAndTheLibraryTheConfiguratorsPresets)
{
    KXMigrationLibrary library({84, 85, 86, 87, 88});
    const KXPostMigrationFakes fakes;
    const auto store = library.migrated(kxPostMigrationFill);
    ASSERT_TRUE(store->context);
    KDManagedObjectContext& context = *store->context;
    const QList<KPManagedObjectRef> clips = kxMigrationObjects(context, QStringLiteral("VideoClip"));
    for (const KPManagedObjectRef& clip : clips)
        EXPECT_TRUE(clip->objectForKey(QStringLiteral("processingInfo")));
    EXPECT_EQ(kxMigrationObjects(context, QStringLiteral("ProcessingInfo")).size(), clips.size());
    EXPECT_EQ(kxPostMigrationTexts(clips, "importPluginIdentifier"),
              (QStringList{QStringLiteral("com.korvane.importPlugin.arri"), QStringLiteral("com.korvane.importPlugin.dng.bolex.digitalbolex")}));
    EXPECT_EQ(kxPostMigrationTexts(kxMigrationObjects(context, QStringLiteral("RenderPreset")), "name"),
              (QStringList{QStringLiteral("Default Day 1"), QStringLiteral("Default Day 2")}));
    EXPECT_TRUE(kxMigrationObjects(context, QStringLiteral("RenderConfiguration")).isEmpty());
}

TEST(KXPostMigrations, ShareVolumesDifferingInDateAndSizeBecomeOneWithEverythingOfBoth)
{
    KXMigrationLibrary library({84, 85, 86, 87, 88});
    for (const QString& identity : {kKXPostMigrationShareA, kKXPostMigrationShareB, kKXPostMigrationLocal})
        kxPostMigrationWriteFile(KUPathUtility::cacheImagePathWithVolumeUUID(identity), identity.left(13).toUtf8());
    // An identity holding "/" would name a file in other folders: its icon is never moved.
    const QString escaping = KUPathUtility::cacheImagePathWithVolumeUUID(kKXPostMigrationSmb);
    kxPostMigrationWriteFile(escaping, "smb");
    KXPostMigrationFakes fakes;
    const auto store = library.migrated(kxPostMigrationFill);
    ASSERT_TRUE(store->context);
    KDManagedObjectContext& context = *store->context;

    const QList<KPManagedObjectRef> volumes = kxMigrationObjects(context, QStringLiteral("Volume"));
    EXPECT_EQ(kxPostMigrationTexts(volumes, "diskUuid"),
              (QStringList{QStringLiteral("label=A001_created=2026-03-14_07:31:07_+0000_size=64_fsType=msdos"),
                           QStringLiteral("label=Projects_created=none_size=none_fsType=smbfs_url=smb://dit@fileserver/Projects"),
                           QStringLiteral("label=Share_created=none_size=none_fsType=afpfs")}));
    EXPECT_EQ(fakes.deletedVolumes, QStringList{QStringLiteral("B-UID")});
    const KPManagedObjectRef share = kxPostMigrationByKey(volumes, "uid", QStringLiteral("A-UID"));
    ASSERT_TRUE(share);
    EXPECT_EQ(kxPostMigrationTexts(share->objectsForKey(QStringLiteral("videoResources")), "relativePath"),
              (QStringList{QStringLiteral("/clip-A-UID.mov"), QStringLiteral("/clip-B-UID.mov")}));
    EXPECT_EQ(kxPostMigrationTexts(share->objectsForKey(QStringLiteral("usedByDestinationPaths")), "relativePath"),
              (QStringList{QStringLiteral("/Backup/$sourceFolderName%u%$/$sourceFolderStructure$/"),
                           QStringLiteral("/Footage/$sourceFolderName%u%$/$sourceFolderStructure$/")}));
    EXPECT_EQ(share->objectsForKey(QStringLiteral("projects")).size(), 2);
    // The SMB share alone keeps its objects.
    EXPECT_EQ(kxPostMigrationByKey(volumes, "uid", QStringLiteral("S-UID"))->objectsForKey(QStringLiteral("videoResources")).size(), 1);

    // Icons: found under the uid; the merged volume's went with it; none moved out of an identity with "/".
    EXPECT_EQ(kxPostMigrationReadFile(KUPathUtility::cacheImagePathWithVolumeUUID(QStringLiteral("A-UID"))), kKXPostMigrationShareA.left(13).toUtf8());
    EXPECT_EQ(kxPostMigrationReadFile(KUPathUtility::cacheImagePathWithVolumeUUID(QStringLiteral("L-UID"))), kKXPostMigrationLocal.left(13).toUtf8());
    EXPECT_FALSE(QFileInfo::exists(KUPathUtility::cacheImagePathWithVolumeUUID(kKXPostMigrationShareA)));
    EXPECT_FALSE(QFileInfo::exists(KUPathUtility::cacheImagePathWithVolumeUUID(QStringLiteral("B-UID"))));
    EXPECT_EQ(kxPostMigrationReadFile(escaping), QByteArray("smb"));
    EXPECT_FALSE(QFileInfo::exists(KUPathUtility::cacheImagePathWithVolumeUUID(QStringLiteral("S-UID"))));
}

// The icon folder is read once and its volumes fetched a slice of names at a time: an icon named
// after the first slice is found as well, and files of no volume stay where they are.
TEST(KXPostMigrations, VolumeIconsAreFoundAmongManyCachedFiles)
{
    KXMigrationLibrary library({87});
    const QString late = QStringLiteral("zz-label=Late_created=x_size=1_fsType=msdos");
    library.writeStore(87, [&](KDManagedObjectContext& context) {
        kxMigrationInsert(context, QStringLiteral("Volume"), {{QStringLiteral("uid"), QStringLiteral("LATE-UID")}, {QStringLiteral("diskUuid"), late}});
        kxMigrationInsert(context, QStringLiteral("Volume"),
                          {{QStringLiteral("uid"), QStringLiteral("LOCAL-UID")}, {QStringLiteral("diskUuid"), kKXPostMigrationLocal}});
    });
    for (int i = 0; i < 450; ++i)
        kxPostMigrationWriteFile(KUPathUtility::cacheImagePathWithVolumeUUID(QStringLiteral("other-%1").arg(i, 3, 10, QLatin1Char('0'))), "x");
    kxPostMigrationWriteFile(KUPathUtility::cacheImagePathWithVolumeUUID(late), "late");
    kxPostMigrationWriteFile(KUPathUtility::cacheImagePathWithVolumeUUID(kKXPostMigrationLocal), "local");
    const QString notAnIcon = QDir(KUPathUtility::volumeIconCachesFolder()).filePath(kKXPostMigrationLocal + QStringLiteral(".png"));
    kxPostMigrationWriteFile(notAnIcon, "png");
    const auto store = library.open(87);
    ASSERT_TRUE(store->context);
    KDVolumeIdentifierOfFileSharesPostMigration().renameVolumeIconsWithContext(*store->context);

    EXPECT_EQ(kxPostMigrationReadFile(KUPathUtility::cacheImagePathWithVolumeUUID(QStringLiteral("LATE-UID"))), QByteArray("late"));
    EXPECT_EQ(kxPostMigrationReadFile(KUPathUtility::cacheImagePathWithVolumeUUID(QStringLiteral("LOCAL-UID"))), QByteArray("local"));
    EXPECT_FALSE(QFileInfo::exists(KUPathUtility::cacheImagePathWithVolumeUUID(late)));
    EXPECT_EQ(kxPostMigrationReadFile(notAnIcon), QByteArray("png"));
    EXPECT_EQ(kxPostMigrationReadFile(KUPathUtility::cacheImagePathWithVolumeUUID(QStringLiteral("other-449"))), QByteArray("x"));
    QDir(KUPathUtility::volumeIconCachesFolder()).removeRecursively();
}

TEST(KXPostMigrations, IdentitiesLoseCreationDateSizeAndPasswordOnlyWhereBothMarkersAreInOrder)
{
    const struct
    {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"label=Share_created=2019-05-01_size=100_fsType=afpfs", "label=Share_created=none_size=none_fsType=afpfs"},
        {"label=P_created=x_size=5_fsType=smbfs_url=smb://dit:s3cret@server/P", "label=P_created=none_size=none_fsType=smbfs_url=smb://dit@server/P"},
        {"label=P_created=x_size=5_fsType=afpfs_url=afp://server/P", "label=P_created=none_size=none_fsType=afpfs_url=afp://server/P"},
        // Without "_created=" before "_fsType=" nothing is cut.
        {"label=Share_fsType=afpfs", "label=Share_fsType=afpfs"},
        {"label=Share_fsType=afpfs_created=1_size=2", "label=Share_fsType=afpfs_created=1_size=2"},
        {"label=Share_created=1_size=2", "label=Share_created=1_size=2"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KDVolumeIdentifierOfFileSharesPostMigration::diskUUIDByRemovingCreationDateAndSizeFromDiskUUID(QLatin1String(c.stored)),
                  QLatin1String(c.expected))
            << c.stored;
}

TEST(KXPostMigrations, SidecarFlagsRawGeometryAndHeaderTypesComeFromTheStoredHeaderInfos)
{
    KXMigrationLibrary library({84, 85, 86, 87, 88});
    const KXPostMigrationFakes fakes;
    const auto store = library.migrated(kxPostMigrationFill);
    ASSERT_TRUE(store->context);
    KDManagedObjectContext& context = *store->context;

    const QList<KPManagedObjectRef> sidecars = kxMigrationObjects(context, QStringLiteral("Sidecar"));
    const KPManagedObjectRef companion = kxPostMigrationByKey(sidecars, "name", QStringLiteral("companion"));
    ASSERT_TRUE(companion);
    EXPECT_EQ(companion->valueForKey(QStringLiteral("companionSidecar")), QVariant(true));
    EXPECT_EQ(companion->valueForKey(QStringLiteral("referenceMultipleClips")), QVariant(true));
    for (const char* name : {"unknown class", "damaged"}) {
        const KPManagedObjectRef sidecar = kxPostMigrationByKey(sidecars, "name", QLatin1String(name));
        ASSERT_TRUE(sidecar) << name;
        EXPECT_TRUE(sidecar->valueForKey(QStringLiteral("companionSidecar")).isNull()) << name;
        EXPECT_TRUE(sidecar->valueForKey(QStringLiteral("referenceMultipleClips")).isNull()) << name;
    }

    const QList<KPManagedObjectRef> clips = kxMigrationObjects(context, QStringLiteral("VideoClip"));
    const KPManagedObjectRef bolex = kxPostMigrationByKey(clips, "name", QStringLiteral("bolex"));
    const KPManagedObjectRef arri = kxPostMigrationByKey(clips, "name", QStringLiteral("arri"));
    ASSERT_TRUE(bolex && arri);
    const QList<std::pair<const char*, int>> geometry = {{"rawPixelWidth", 4096}, {"rawPixelHeight", 2160}, {"rawCropOriginX", 8}, {"rawCropOriginY", 4}};
    for (const auto& [key, value] : geometry) {
        EXPECT_EQ(bolex->valueForKey(QLatin1String(key)).toInt(), value) << key;
        EXPECT_TRUE(arri->valueForKey(QLatin1String(key)).isNull()) << key;
    }
    EXPECT_TRUE(bolex->valueForKey(QStringLiteral("keyFrameInterval")).isNull());

    // Header types: the clip's class, the sidecar's and the base class's 9; none for unreadable data.
    QStringList types;
    for (const KPManagedObjectRef& metadata : kxMigrationObjects(context, QStringLiteral("Metadata"))) {
        const QVariant type = metadata->valueForKey(QStringLiteral("headerType"));
        types.append(metadata->valueForKey(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                     (type.isNull() ? QStringLiteral("none") : type.toString()));
    }
    types.sort();
    EXPECT_EQ(types, (QStringList{QStringLiteral("KXMigrationTestHeaderInfo 3"), QStringLiteral("KXMigrationTestSidecarHeaderInfo 9"),
                                  QStringLiteral("KXMigrationTestSidecarHeaderInfo none"), QStringLiteral("NoSuchHeaderInfo 9")}));
}
