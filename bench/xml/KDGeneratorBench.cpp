// Generation of random instances of the test model against a bare loop that inserts the same
// kinds of objects with random values and saves as often, measured in one run; and the peak
// memory of a generation at the full count against one at a tenth of it. Each measurement runs in
// a child process of its own, on a fresh store.

#include "datastore/KDRandomModelInstanceGenerator.h"
#include "bench/xml/KDXMLBenchSupport.h"
#include "extensions/strings/KUStringSequenceCompare.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <cstdio>
#include <random>

namespace {

// Given to the generator and used by the bare loop, so that both work with the same batch size.
constexpr quint64 kFlushInterval = 10000;

// The objects one generation pass makes for the picked entity, inserted by hand: a take or a
// sample brings its reel, every reel three takes, every take its audio.
quint64 kdBenchInsertBare(KDManagedObjectContext& context, const QString& picked, std::mt19937& random)
{
    // Raised by insert for every object made, whichever lambda asks for it, so the result covers
    // the whole group and not only the picked entity.
    quint64 count = 0;
    const auto insert = [&](const char* entity) {
        auto object = context.insertNewObjectForEntityForName(QString::fromLatin1(entity));
        for (const KPAttributeDescription* a : object->entity()->attributes()) {
            // A random value might not satisfy the attribute's predicates, so such attributes are
            // left unset.
            if (!a->validationPredicates().isEmpty())
                continue;
            // Drawn for each attribute that gets this far, even where the type below does not use
            // it.
            const quint32 r = random();
            switch (a->attributeType()) {
            case KPAttributeType::Integer16:
            case KPAttributeType::Integer32:
            case KPAttributeType::Integer64:
            case KPAttributeType::Boolean:
                // The lowest bit gives 0 or 1, which fits Boolean as well as every integer width.
                object->setValueForKey(int(r & 1), a->name());
                break;
            case KPAttributeType::Double:
            case KPAttributeType::Float:
                // Spreads the 32 bits over 0 to just under 65536, with fractions: r = 98304 gives
                // 1.5.
                object->setValueForKey(r / 65536.0, a->name());
                break;
            case KPAttributeType::String:
                object->setValueForKey(KUStringSequenceCompare::UUID(), a->name());
                break;
            case KPAttributeType::BinaryData:
                object->setValueForKey(KUStringSequenceCompare::UUID().toUtf8(), a->name());
                break;
            case KPAttributeType::Date:
                object->setValueForKey(QDateTime::currentDateTimeUtc(), a->name());
                break;
            default:
                break;
            }
        }
        ++count;
        return object;
    };
    // Makes a reel with three takes. A take passed in counts as one of them, so the loop then
    // starts at 1 and makes only two more; the given one gets its audio and joins the reel
    // afterwards.
    const auto reelWithTakes = [&](const KPManagedObjectRef& firstTake) {
        auto reel = insert("Reel");
        for (int i = firstTake ? 1 : 0; i < 3; ++i) {
            auto take = insert("Take");
            take->setObjectForKey(insert("Audio"), QStringLiteral("media"));
            reel->addObjectForKey(take, QStringLiteral("takes"));
        }
        if (firstTake) {
            firstTake->setObjectForKey(insert("Audio"), QStringLiteral("media"));
            reel->addObjectForKey(firstTake, QStringLiteral("takes"));
        }
        return reel;
    };
    // A reel makes 7 objects (1 reel, 3 takes, 3 audios), a take also 7 because it is one of the
    // three, a sample 8, and each other entity 1.
    if (picked == QLatin1String("Reel"))
        reelWithTakes(nullptr);
    else if (picked == QLatin1String("Take"))
        reelWithTakes(insert("Take"));
    else if (picked == QLatin1String("Sample"))
        insert("Sample")->setObjectForKey(reelWithTakes(nullptr), QStringLiteral("owner"));
    else
        insert(picked.toLatin1().constData());
    return count;
}

// Runs one measurement and prints its seconds and peak bytes as two fields parted by a space, the
// form kdBenchRun parses. Opening the store is not timed but does count in the peak, which is that
// of the whole process.
int kdBenchChild(const QString& mode, quint64 count)
{
    KDXMLBenchStore store;
    double seconds = 0;
    if (mode == QLatin1String("generate")) {
        KDRandomModelInstanceGenerator generator(count, kFlushInterval, store.manager->managedObjectModel(), store.context);
        // The engine is held by a shared pointer, so copies of the callable go on with one
        // sequence. The fixed seed makes the numbers repeat from run to run.
        auto engine = std::make_shared<std::mt19937>(5);
        generator.setRandomSource([engine] { return quint32((*engine)()); });
        seconds = kdBenchSeconds([&] { generator.startGenerationSimultaneouslyToOtherThreads(true); });
    } else {
        std::mt19937 random(5);
        const QStringList names{"Audio", "Note", "Reel", "Sample", "Tag", "Take", "Video"};
        KDManagedObjectContext& context = *store.context;
        seconds = kdBenchSeconds([&] {
            auto transaction = context.beginTransactionWithName({});
            quint64 created = 0;
            quint64 sinceFlush = 0;
            // Whole groups are inserted, so the total can pass count by up to 7: a sample picked
            // at count - 1 adds 8.
            while (created < count) {
                const quint64 made = kdBenchInsertBare(context, names.at(qsizetype(random() % names.size())), random);
                created += made;
                sinceFlush += made;
                // Checked after each group, so a batch can run slightly over: 9,999 objects and a
                // reel's 7 make 10,006 and flush, while exactly 10,000 do not yet.
                if (sinceFlush > kFlushInterval) {
                    // The transaction holding the batch ends before the context is reset, and a
                    // new one is opened for the next batch.
                    context.endTransaction(transaction);
                    context.reset();
                    transaction = context.beginTransactionWithName({});
                    sinceFlush = 0;
                }
            }
            // Ends the last, mostly partial batch inside the timing, so its cost is counted too.
            context.endTransaction(transaction);
        });
    }
    std::printf("%.6f %lld\n", seconds, kdBenchPeakResidentBytes());
    return 0;
}

// Starts this same program with two arguments, which main takes as a child's call. A process of
// its own is needed because peak memory is a high-water mark: an earlier measurement would
// otherwise show in a later one.
bool kdBenchRun(const QString& mode, quint64 count, double& seconds, double& peak)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, QString::number(count)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    // Only the last line is parsed, so earlier output of the child does no harm. "1.250000
    // 104857600" gives 1.25 seconds and a peak of 100 MiB.
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (fields.size() != 2)
        return false;
    seconds = fields[0].toDouble();
    peak = fields[1].toDouble();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program name counts as an argument: three mean a child with mode and count, two a count
    // given by the user, and one the default of a million.
    if (arguments.size() == 3)
        return kdBenchChild(arguments[1], arguments[2].toULongLong());
    const quint64 count = arguments.size() == 2 ? arguments[1].toULongLong() : 1000000;
    double generated = 0, generatedPeak = 0, bare = 0, barePeak = 0, tenth = 0, tenthPeak = 0;
    // The first failure skips the remaining runs, and no ratio is printed from partial figures.
    if (!kdBenchRun("bare", count, bare, barePeak) || !kdBenchRun("generate", count, generated, generatedPeak) ||
        !kdBenchRun("generate", count / 10, tenth, tenthPeak)) {
        std::printf("a measurement failed\n");
        return 1;
    }
    std::printf("objects %llu, flush interval %llu\n", static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(kFlushInterval));
    kdBenchPrintRatio("generation time against the bare insert loop", generated, bare, 1.5, "s");
    // Ten times the objects may raise the peak by at most a fifth, which holds only if memory
    // hardly grows with the count.
    kdBenchPrintRatio("peak memory of the full generation against a tenth of it", generatedPeak / 1048576.0,
                      tenthPeak / 1048576.0, 1.2, "MiB");
    return 0;
}
