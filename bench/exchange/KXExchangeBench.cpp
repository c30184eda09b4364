// The exchange writers over 5,000 versions against hand-written loops that fetch the same
// records by permanent identifier and read the same values: the FCP 7 XML writer (one pass over
// the template per clip) and the ALE writer with every column group (38 values per row through
// the model's key lookup).
#include "app/exchange/formats/KXALEExporter.h"
#include "app/exchange/formats/KXExchangeText.h"
#include "app/exchange/formats/KXFCP7XMLExporter.h"
#include "app/exchange/formats/KXFCPFilterStringProducers.h"
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDManagedObjectContext.h"
#include "datastore/KDModelManager.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kExchangeBenchVersions = 5000;

QList<KPManagedObjectRef> kxBenchFetch(KDManagedObjectContext& context, const QList<KPManagedObjectID>& ids)
{
    QList<KPManagedObjectRef> objects;
    objects.reserve(ids.size());
    for (const KPManagedObjectID& id : ids)
        objects.append(context.existingObjectWithPermanentID(id));
    return objects;
}

// The FCP 7 values of a version in template order, escaped and appended.
qsizetype kxBenchHandWrittenFCP(KDManagedObjectContext& context, const QList<KPManagedObjectID>& versionIDs,
                                const QList<KPManagedObjectID>& resourceIDs)
{
    const QList<KPManagedObjectRef> versions = kxBenchFetch(context, versionIDs);
    const QList<KPManagedObjectRef> resources = kxBenchFetch(context, resourceIDs);
    QString out;
    const auto add = [&out](const QString& value) { out += KXExchangeText::xmlEscaped(value); };
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const auto version = std::static_pointer_cast<KXVideoVersion>(versions[i]);
        const auto resource = std::static_pointer_cast<KXVideoResource>(resources[i]);
        const KXVideoClipRef clip = version->videoClip();
        const KXTimecodeRangeRef range = clip->timecodeRange();
        add(clip->condensedName());
        add(version->uid());
        add(clip->name());
        add(QString::number(clip->duration().value_or(0)));
        add(QString::number(clip->roundedFps()));
        add(QString::number(range->startFrame().value_or(0)));
        add(range->reelName());
        add(resource->relativePath().section(QLatin1Char('/'), -1));
        add(QString::fromUtf8(QUrl::fromLocalFile(resource->absolutePath()).toEncoded()));
        add(QString::number(version->inPoint().value_or(-1)));
        add(QString::number(version->outPointInclusive().value_or(-1)));
        add(KXExchangeText::cNumber(clip->fps().value_or(0), 3));
        add(clip->colorSpaceString());
        add(clip->comment());
        add(clip->scene());
        add(clip->take());
        add(clip->comment());
        add(clip->labelString());
        add(clip->ratingString());
        QList<KXCuePointRef> points = clip->cuePoints();
        std::sort(points.begin(), points.end(), [](const KXCuePointRef& a, const KXCuePointRef& b) {
            return a->framePosition().value_or(0) < b->framePosition().value_or(0);
        });
        for (const KXCuePointRef& point : points) {
            add(point->name());
            add(QString::number(point->framePosition().value_or(0) + 1));
        }
        out += KXKorvaneAlexaLumbrelFilterStringProducer().filterStringForVideoVersion(*version).value_or(QString());
    }
    return out.size();
}

// The 38 ALE values of every row through the key lookup, joined by tabs.
qsizetype kxBenchHandWrittenALE(KDManagedObjectContext& context, const QList<KPManagedObjectID>& versionIDs,
                                const QList<KPManagedObjectID>& resourceIDs, const QStringList& keyPaths)
{
    const QList<KPManagedObjectRef> versions = kxBenchFetch(context, versionIDs);
    const QList<KPManagedObjectRef> resources = kxBenchFetch(context, resourceIDs);
    QString out;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const QVariant row = QVariantMap{{QStringLiteral("videoVersion"), kpObjectValue(versions[i])},
                                         {QStringLiteral("videoResource"), kpObjectValue(resources[i])}};
        for (const QString& keyPath : keyPaths) {
            QVariant value;
            try {
                value = kpValueForKeyPath(row, keyPath);
            } catch (...) {
            }
            out += value.toString() + QLatin1Char('\t');
        }
        out += QLatin1Char('\n');
    }
    return out.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString folderPath = KPFolders::makeTemporaryFolder(QStringLiteral("exchangebench"));
    bool holds = true;
    {
        KDModelManager manager(QDir(folderPath).filePath(QStringLiteral("Library.kxdb")),
                               KPManagedObjectModel::installedModelFilePaths().last());
        const KDManagedObjectContextRef context = manager.registerNewManagedObjectContextWithName(QStringLiteral("main"));
        KDManagedObjectContext* main = context.get();
        const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(main, QStringLiteral("Feature"));
        const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(main, project, QStringLiteral("Day 1"));
        auto volume = std::dynamic_pointer_cast<KXVolume>(main->insertNewObjectForEntityForName(QStringLiteral("Volume")));
        volume->setLabel(QStringLiteral("SHUTTLE A"));
        volume->setMountPath(folderPath);
        QList<KPManagedObjectRef> versions;
        QList<KPManagedObjectRef> resources;
        for (int i = 0; i < kExchangeBenchVersions; ++i) {
            auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(main->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
            clip->setName(
                QStringLiteral("A%1C%2 & take").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i % 100, 3, 10, QLatin1Char('0')));
            clip->setFps(24.0);
            clip->setDuration(240);
            clip->setColorSpace(i % 2);
            clip->setScene(QString::number(i / 20));
            clip->setTake(QString::number(i % 20));
            auto info =
                std::dynamic_pointer_cast<KXUserInfo>(main->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
            info->setComment(QStringLiteral("Focus soft <check> & retake"));
            info->setRating(i % 6);
            clip->setUserInfo(info);
            auto range = std::dynamic_pointer_cast<KXTimecodeRange>(
                main->insertNewObjectForEntityForName(QStringLiteral("TimecodeRange")));
            range->setStartFrame(86400 + 240 * i);
            range->setEndFrameInclusive(86400 + 240 * i + 239);
            range->setFps(24.0);
            range->setReelName(QStringLiteral("A%1").arg(i / 100));
            clip->setTimecodeRange(range);
            XMManagedObjectContext::insertNewCuePointWithPosition(main, 10, clip);
            XMManagedObjectContext::insertNewCuePointWithPosition(main, 0, clip);
            auto resource = std::dynamic_pointer_cast<KXVideoResource>(
                main->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
            resource->setResourceType(1);
            resource->setVolume(volume);
            resource->setRelativePath(QStringLiteral("/Day 1/%1.mov").arg(clip->name()));
            resource->setFileSize(100000 + i);
            resource->setOwner(clip);
            versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(main, clip, bin->mediaBinInfo()));
            resources.append(resource);
        }
        main->save();
        QList<KPManagedObjectID> versionIDs;
        QList<KPManagedObjectID> resourceIDs;
        for (qsizetype i = 0; i < versions.size(); ++i) {
            versionIDs.append(KUManagedObjectCopying::permanentObjectID(versions[i]));
            resourceIDs.append(KUManagedObjectCopying::permanentObjectID(resources[i]));
        }
        const KPManagedObjectID binID = KUManagedObjectCopying::permanentObjectID(bin);
        const QVariantMap options{{QStringLiteral("exportCuePoints"), true}, {QStringLiteral("logToVideoConversion"), true}};

        KXFCP7XMLExporter fcp;
        fcp.setManagedObjectContext(main);
        // Loaded: both once before timing.
        kxBenchHandWrittenFCP(*main, versionIDs, resourceIDs);
        fcp.fcpXmlForVideoVersionIDs(versionIDs, resourceIDs, binID, options);
        const double fcpHand = korvaneBenchFastest(3, [&] { kxBenchHandWrittenFCP(*main, versionIDs, resourceIDs); });
        const double fcpWriter =
            korvaneBenchFastest(3, [&] { fcp.fcpXmlForVideoVersionIDs(versionIDs, resourceIDs, binID, options); });
        std::printf("FCP 7 XML: hand-written %.1f ms, writer %.1f ms\n", fcpHand * 1000, fcpWriter * 1000);
        holds = korvaneBenchGoal("FCP 7 XML of 5,000 versions vs hand-written loop", fcpWriter / fcpHand, "<=", 1.5, "x") &&
                holds;

        KXALEExporter ale;
        ale.setManagedObjectContext(main);
        ale.includeMasterInfo = ale.includeExposureInfo = ale.includeFormatInfo = ale.includeUserInfo = ale.includeFileInfo =
            true;
        const QStringList keyPaths = ale.visibleColumns().values();
        kxBenchHandWrittenALE(*main, versionIDs, resourceIDs, keyPaths);
        ale.aleForVideoVersionIDs(versionIDs, resourceIDs, binID);
        const double aleHand =
            korvaneBenchFastest(3, [&] { kxBenchHandWrittenALE(*main, versionIDs, resourceIDs, keyPaths); });
        const double aleWriter = korvaneBenchFastest(3, [&] { ale.aleForVideoVersionIDs(versionIDs, resourceIDs, binID); });
        std::printf("ALE (%lld columns): hand-written %.1f ms, writer %.1f ms\n", static_cast<long long>(keyPaths.size()),
                    aleHand * 1000, aleWriter * 1000);
        holds = korvaneBenchGoal("ALE of 5,000 versions with every group vs hand-written loop", aleWriter / aleHand,
                                 "<=", 1.5, "x") &&
                holds;
    }
    QDir(folderPath).removeRecursively();
    return holds ? 0 : 1;
}
