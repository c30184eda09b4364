// The report export's CSV goals: the clip-list CSV of 5,000 versions with 20 columns against a
// hand-written loop that reads the same key paths and joins quoted cells, and the volume CSV of
// 50,000 files against a hand-written loop over the same files (both sort by relative path).
#include "bench/KorvaneBenchGoal.h"

#include "app/exchange/formats/KXGenericCSVArchiver.h"
#include "app/exchange/formats/KXVersionsCSVExporterObject.h"
#include "app/exchange/formats/KXVolumeCSVText.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPDateFormatter.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPValue.h"
#include "reports/tests/KXReportTestSupport.h"
#include "utilities/text/KUStringFileSize.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>

namespace {

// The hand-written side's cell: inner quotes are doubled and the whole is wrapped in quotes, so
// say "hi" becomes "say ""hi""". An invalid or null value gives an empty pair of quotes, tested
// first so that no description of a null gets into the cell.
QString kxCSVBenchQuoted(const QVariant& value)
{
    QString text = (!value.isValid() || kpIsNull(value)) ? QString() : kpDescription(value);
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Reads one cell by key path. A KPException becomes an invalid value, which kxCSVBenchQuoted
// writes as an empty cell, so one unreadable column does not end the run. Other exceptions pass
// through.
QVariant kxCSVBenchValue(const QVariant& object, const QString& keyPath)
{
    try {
        return kpValueForKeyPath(object, keyPath);
    } catch (const KPException&) {
        return {};
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Sizes may be given smaller for a look at a run: [versions [files]].
    const int kxCSVBenchVersions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    // atoi gives 0 for text that is no number, and max raises that to 1. The versions need the
    // same lower limit, because the files pick their owner with a remainder by that count.
    const int kxCSVBenchFiles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50000;
    bool holds = true;
    const KDManagedObjectContextRef context = KXReportTestModelManager::mainContext();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(context.get(), QStringLiteral("Bench"));
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(context.get(), project, QStringLiteral("Day"));
    // versions holds QVariants because both csvText and the key path reader take them in that
    // form; clips keeps the typed objects for use as file owners.
    QVariantList versions;
    QList<KXVideoResourceRef> files;
    QList<KXVideoClipRef> clips;
    const QDateTime created = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kxCSVBenchVersions; ++i) {
        const auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        // The number is split into two padded parts: i = 1234 gives A012C034.
        clip->setName(QStringLiteral("A%1C%2").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i % 100, 3, 10, QLatin1Char('0')));
        clip->setDuration(100 + i);
        clip->setFps(25);
        clip->setScene(QString::number(i % 40));
        clip->setTake(QString::number(i % 7));
        const auto info =
            std::dynamic_pointer_cast<KXUserInfo>(context->insertNewObjectForEntityForName(QStringLiteral("UserInfo")));
        info->setLabel(i % 8);
        // One comment in fifty starts with an equals sign, which is 100 of 5,000, so the text
        // includes cells that a spreadsheet could read as a formula. The hand-written loop quotes
        // them like the others.
        info->setComment(i % 50 == 0 ? QStringLiteral("=take %1").arg(i) : QStringLiteral("take %1").arg(i));
        clip->setUserInfo(info);
        const KPObjectRef version =
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context.get(), clip, bin->mediaBinInfo());
        versions.append(QVariant::fromValue(version));
        clips.append(clip);
    }
    for (int i = 0; i < kxCSVBenchFiles; ++i) {
        const auto file = std::dynamic_pointer_cast<KXVideoResource>(
            context->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
        file->setFileSize(1000 + i);
        file->setCreationDate(created);
        // Unsorted paths, so that both sides sort.
        file->setRelativePath(QStringLiteral("/Bench/F%1/%2.mov").arg((i * 7919) % 200).arg((i * 104729) % kxCSVBenchFiles));
        // The remainder spreads the files over the clips: with the default sizes clip 0 owns files
        // 0, 5000, 10000 and so on, ten in all.
        file->setOwner(clips[i % kxCSVBenchVersions]);
        files.append(file);
    }
    // Saving here keeps the cost of the inserts out of the timed parts on both sides.
    context->save();

    // Clip list: 20 columns as the clip table may show them.
    const QStringList identifiers{"owner.name",
                                  "caption",
                                  "owner.userInfo.label",
                                  "owner.userInfo.comment",
                                  "videoClip.scene",
                                  "videoClip.take",
                                  "videoClip.durationInSeconds",
                                  "owner.fileSize",
                                  "videoClip.colorSpace",
                                  "videoClip.fps",
                                  "owner.userInfo.rating",
                                  "owner.userInfo.flag",
                                  "owner.creationDate",
                                  "videoClip.shootingDate",
                                  "videoClip.shot",
                                  "videoClip.reel",
                                  "videoClip.cameraInfo.identifier",
                                  "videoClip.processingInfo.flip",
                                  "videoClip.processingInfo.anamorphic",
                                  "uid"};
    QList<KXClipTableColumn> columns;
    for (const QString& identifier : identifiers)
        columns.append({identifier, identifier, false, QString()});
    // The identifiers are turned into key paths once, outside the timers. mapExporterObjects
    // changes the list in place, so keyPath is read after it; the hand-written loop then uses the
    // mapped paths, while csvText gets the plain columns.
    QList<KXVersionsCSVExporterObject> objects = KXVersionsCSVText::exporterObjectsForColumns(columns);
    KXVersionsCSVText::mapExporterObjects(objects);
    QStringList keyPaths;
    for (const KXVersionsCSVExporterObject& object : objects)
        keyPaths.append(object.keyPath);
    // The timed lambdas add their output length here, so their results are used and the total can
    // be printed at the end.
    qsizetype sizes = 0;
    const double clipCSV = korvaneBenchFastest(
        3, [&] { sizes += KXVersionsCSVText::csvText(versions, columns, KXGenericCSVArchiver::Comma, true).size(); });
    // Builds the whole text in memory: a header of the bare identifiers, then one line of quoted
    // cells for each version. The header can go unquoted since no identifier holds a comma or a
    // quote.
    const double clipHand = korvaneBenchFastest(3, [&] {
        QString out = identifiers.join(QLatin1Char(',')) + QLatin1Char('\n');
        for (const QVariant& version : versions) {
            QStringList cells;
            for (const QString& keyPath : keyPaths)
                cells.append(kxCSVBenchQuoted(kxCSVBenchValue(version, keyPath)));
            out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
        }
        sizes += out.size();
    });
    // The goal is a ratio, so machine speed largely cancels out: 150 ms against 100 ms is just
    // within 1.5. The call comes before "&& holds" so that it runs whatever the earlier result
    // was.
    holds = korvaneBenchGoal("clip-list CSV of 5000 versions x 20 columns against a hand-written loop", clipCSV / clipHand,
                             "<=", 1.5, "x") &&
            holds;

    const double volumeCSV = korvaneBenchFastest(3, [&] { sizes += KXVolumeCSVText::csvText(files, true).size(); });
    const double volumeHand = korvaneBenchFastest(3, [&] {
        // A fresh copy in each round keeps files unsorted; otherwise later rounds would sort a
        // list already in order. Sorting detaches the implicitly shared list, so the copying is
        // timed as well.
        QList<KXVideoResourceRef> sorted = files;
        // A stable sort leaves files with equal paths in the order of their insertion.
        std::stable_sort(sorted.begin(), sorted.end(), [](const KXVideoResourceRef& a, const KXVideoResourceRef& b) {
            return a->relativePath() < b->relativePath();
        });
        QString out = QStringLiteral("Path,Size,Clip,Creation Date,Size (in bytes)\n");
        for (const KXVideoResourceRef& file : sorted) {
            // A file without a size counts as 0 bytes. The number is used twice below, once as
            // readable text and once as plain digits for the last column.
            const quint64 bytes = quint64(file->fileSize().value_or(0));
            const KXResourceOwnerRef owner = file->owner();
            // The cells must follow the order of the header above. A file with no owner passes an
            // invalid QVariant, which comes out as an empty quoted cell and keeps the five columns
            // in place.
            out += kxCSVBenchQuoted(file->relativePath()) + QLatin1Char(',') +
                   kxCSVBenchQuoted(KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes)) + QLatin1Char(',') +
                   kxCSVBenchQuoted(owner ? owner->valueForKey(QStringLiteral("name")) : QVariant()) + QLatin1Char(',') +
                   kxCSVBenchQuoted(KPDateFormatter::stringWithStyles(file->creationDate(), KPDateFormatterStyle::Short,
                                                                      KPDateFormatterStyle::Short)) +
                   QLatin1Char(',') + kxCSVBenchQuoted(QString::number(bytes)) + QLatin1Char('\n');
        }
        sizes += out.size();
    });
    holds = korvaneBenchGoal("volume CSV of 50000 files against a hand-written loop", volumeCSV / volumeHand, "<=", 1.5, "x") &&
            holds;
    // The sum runs over the rounds of all four measurements, so it is a multiple of the size of
    // the texts and not the length of one file.
    std::printf("(%lld characters written)\n", static_cast<long long>(sizes));
    // A missed goal makes the exit code 1, so a script can tell without reading the output.
    return holds ? 0 : 1;
}
