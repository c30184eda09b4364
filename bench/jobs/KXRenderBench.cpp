// The render job's output naming and its FCP X XML, each against a baseline in the same run:
// naming 10,000 outputs of one clip name into one folder against 10,000 distinct names, and the
// document of 5,000 tasks against the same lines built with plain appends.
#include "bench/KorvaneBenchGoal.h"
#include "jobs/engine/KXRenderOutputNames.h"
#include "jobs/engine/fcpxml/KXFCPXExtensions.h"
#include "jobs/engine/fcpxml/KXGeneralFCPXXMLExporter.h"
#include "jobs/engine/tests/KXRenderTestSupport.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderTask.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

namespace {

// Two ratios decide the exit code, one for naming and one for the XML, and main returns 0 only
// when both stay within their limits. Names, clips and tasks are built before the clock runs, so
// the timings cover just the naming and the building of text. The exporter and the plain appends
// read the same task list, which ties the baseline to the shape main gives it: each task has one
// version and one configuration.
constexpr int kRenderBenchOutputs = 10000;
constexpr int kRenderBenchTasks = 5000;

// The clip names of the outputs, made before the clock runs.
QStringList renderBenchClipNames(bool oneName)
{
    QStringList names;
    // The number is padded to four digits, so k = 7 gives A0007C001 and the last, k = 9999, gives
    // A9999C001. No two of the distinct names are equal.
    for (int k = 0; k < kRenderBenchOutputs; ++k)
        names.append(oneName ? QStringLiteral("A001C001") : QStringLiteral("A%1C001").arg(k, 4, 10, QLatin1Char('0')));
    return names;
}

qsizetype renderBenchNaming(const QString& folder, const QStringList& clipNames)
{
    // Each pass starts with its own object, so names taken in one pass are not held in it for the
    // next. Sharing one would make the repeated passes of a measurement do different work.
    KXRenderOutputNames names;
    qsizetype length = 0;
    for (const QString& name : clipNames)
        length += names.takeUniqueName(folder, name).size();
    return length;
}

void renderBenchAppendLine(QString& text, int tabs, const QString& line)
{
    text += QString(tabs, QLatin1Char('\t'));
    text += line;
    text += QLatin1Char('\n');
}

// The baseline: the same reads and the same lines, appended in one pass into the two texts.
qsizetype renderBenchPlainAppends(const QList<KXRenderTaskRef>& tasks)
{
    using namespace KXFCPXExtensions;
    // Both texts grow in the same loop but must come out one after the other, so the clips are
    // kept apart until the end.
    QString resources;
    QString clips;
    const qsizetype count = tasks.size();
    // The ids follow one numbering: r1 is the format, assets start at r2 and media follow the last
    // asset. With 5,000 tasks the assets are r2 to r5001 and the media r5002 to r10001. The
    // offsets in both loops must agree, or a ref would point at another element.
    renderBenchAppendLine(resources, 2, QStringLiteral("<format id=\"r1\" name=\"FFVideoFormat1080p25\" frameDuration=\"100/2500s\" width=\"1920\" height=\"1080\"/>"));
    // The assets have a loop of their own so that all their lines stand before the first media
    // line.
    for (qsizetype i = 0; i < count; ++i) {
        // Calling first() needs a list that is not empty, so a task without a version or a
        // configuration must not be passed in.
        const KXVideoVersionRef version = tasks[i]->sourceVersions().first();
        const KXVideoClipRef clip = version->videoClip();
        const QString start = fcpxStartFrame(*clip->timecodeRange());
        const QString duration = fcpxTcDuration(*clip->timecodeRange());
        renderBenchAppendLine(resources, 2, QStringLiteral("<asset id=\"r") + QString::number(i + 2) + QStringLiteral("\" name=\"") + clip->name()
                                                + QStringLiteral("\" uid=\"") + version->uid() + QStringLiteral("\" src=\"file://")
                                                + tasks[i]->renderConfigurations().first()->uid() + QStringLiteral("\" start=\"") + start
                                                + QStringLiteral("\" duration=\"") + duration + QStringLiteral("\" hasVideo=\"1\"/>"));
    }
    for (qsizetype i = 0; i < count; ++i) {
        const KXVideoVersionRef version = tasks[i]->sourceVersions().first();
        const KXVideoClipRef clip = version->videoClip();
        const QString start = fcpxStartFrame(*clip->timecodeRange());
        const QString duration = fcpxTcDuration(*clip->timecodeRange());
        // The slate info is read once per task, and the joined name then serves the media, the
        // clip and the ref-clip.
        const QString name = slateInfoString(*clip) + QLatin1Char(' ') + clip->name();
        const QString asset = QStringLiteral("r") + QString::number(i + 2);
        const QString media = QStringLiteral("r") + QString::number(count + i + 2);
        // A new uid is made for each media element, so the text differs from run to run, but a
        // UUID without braces always has 36 characters and the size stays the same.
        renderBenchAppendLine(resources, 2, QStringLiteral("<media id=\"") + media + QStringLiteral("\" name=\"") + name + QStringLiteral("\" uid=\"")
                                                + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("\">"));
        renderBenchAppendLine(resources, 3, QStringLiteral("<sequence duration=\"") + duration + QStringLiteral("\" format=\"r1\" tcStart=\"") + start
                                                + QStringLiteral("\" tcFormat=\"NDF\" audioLayout=\"surround\">"));
        renderBenchAppendLine(resources, 4, QStringLiteral("<spine>"));
        renderBenchAppendLine(resources, 5, QStringLiteral("<clip name=\"") + name + QStringLiteral("\" duration=\"") + duration + QStringLiteral("\" start=\"")
                                                + start + QStringLiteral("\" format=\"r1\" tcFormat=\"NDF\">"));
        renderBenchAppendLine(resources, 6, QStringLiteral("<note>") + version->caption() + clip->comment() + QStringLiteral("</note>"));
        renderBenchAppendLine(resources, 6, QStringLiteral("<video offset=\"") + start + QStringLiteral("\" ref=\"") + asset + QStringLiteral("\" duration=\"")
                                                + duration + QStringLiteral("\" start=\"") + start + QStringLiteral("\">"));
        renderBenchAppendLine(resources, 7, QStringLiteral("<audio lane=\"-1\" offset=\"") + start + QStringLiteral("\" ref=\"") + asset
                                                + QStringLiteral("\" duration=\"") + duration + QStringLiteral("\" start=\"") + start
                                                + QStringLiteral("\" role=\"dialogue\" outCh=\"L, R\"/>"));
        renderBenchAppendLine(resources, 6, QStringLiteral("</video>"));
        renderBenchAppendLine(resources, 6, QStringLiteral("<metadata>"));
        // Each of the four values gets its line even when it is empty, so the number of lines per
        // task is fixed.
        for (const QString& value : {clip->reelName(), clip->scene(), clip->camera(), clip->take()})
            renderBenchAppendLine(resources, 6, QStringLiteral("<md key=\"com.apple.proapps.studio.reel\" value=\"") + value + QStringLiteral("\"/>"));
        renderBenchAppendLine(resources, 6, QStringLiteral("</metadata>"));
        renderBenchAppendLine(resources, 5, QStringLiteral("</clip>"));
        renderBenchAppendLine(resources, 4, QStringLiteral("</spine>"));
        renderBenchAppendLine(resources, 3, QStringLiteral("</sequence>"));
        renderBenchAppendLine(resources, 2, QStringLiteral("</media>"));
        // This goes into the other text and refers back to the media element by its id.
        renderBenchAppendLine(clips, 2, QStringLiteral("<ref-clip ref=\"") + media + QStringLiteral("\" name=\"") + name + QStringLiteral("\" duration=\"")
                                            + duration + QStringLiteral("\">"));
        renderBenchAppendLine(clips, 3, QStringLiteral("<note>") + version->caption() + clip->comment() + QStringLiteral("</note>"));
        renderBenchAppendLine(clips, 3, QStringLiteral("<rating start=\"") + start + QStringLiteral("\" duration=\"") + duration
                                            + QStringLiteral("\" value=\"favorite\"/>"));
        renderBenchAppendLine(clips, 2, QStringLiteral("</ref-clip>"));
    }
    QString document = KXGeneralFCPXXMLExporter::templateText();
    document += resources;
    document += clips;
    return document.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QStringList sameNames = renderBenchClipNames(true);
    const QStringList distinctNames = renderBenchClipNames(false);
    // An untimed pass comes first, so that first-use costs do not fall on the side measured first.
    renderBenchNaming(folder.path(), sameNames);
    const double oneName = korvaneBenchFastest(5, [&] { renderBenchNaming(folder.path(), sameNames); });
    const double distinct = korvaneBenchFastest(5, [&] { renderBenchNaming(folder.path(), distinctNames); });
    std::printf("naming %d outputs: one clip name %.1f ms, distinct names %.1f ms\n", kRenderBenchOutputs, oneName * 1e3,
                distinct * 1e3);
    // Trying suffixes from the start for each repeated name would take about 50 million tries for
    // 10,000 outputs (10,000 × 9,999 / 2), far beyond a ratio of 2. Times of 12 ms and 8 ms give
    // 1.5 and pass.
    bool ok = korvaneBenchGoal("naming one clip name / distinct names", oneName / distinct, "<=", 2.0, "x");

    KXRenderLibrary library;
    KXRenderConfigurationRef configuration = library.makeConfiguration(QStringLiteral("ProRes"), QStringLiteral("/Out"));
    QList<KXRenderTaskRef> tasks;
    const QDateTime now = QDateTime::currentDateTime();
    // The tasks share one configuration but each has its own clip and version. Their dates lie one
    // second apart, from now to 4,999 seconds later.
    for (int k = 0; k < kRenderBenchTasks; ++k) {
        KXVideoClipRef clip = library.makeClip(QStringLiteral("A%1C001").arg(k, 4, 10, QLatin1Char('0')));
        clip->setScene(QStringLiteral("12"));
        // The baseline writes a rating line for every task without reading this flag.
        clip->setFlag(true);
        tasks.append(library.makeTask({library.makeVersion(clip)}, {configuration}, now.addSecs(k)));
    }
    // The baseline always puts the slate info before the clip name and always writes the metadata
    // lines, so these options belong to the comparison and should change only together with it.
    const QVariantMap options{{KXFCPXXMLExporterAddSlateInfoToClipName, 1}, {KXFCPXXMLExporterAddMetadata, true}};
    qsizetype exportedSize = 0;
    qsizetype plainSize = 0;
    // In turns, so that both sides meet the same load of a shared machine, on one thread each.
    double exported = 1e9;
    double plain = 1e9;
    for (int run = 0; run < 7; ++run) {
        // An export that yields no value counts as 0 characters, which shows in the printed line
        // beside the baseline's size.
        exported = std::min(exported, korvaneBenchFastest(1, [&] {
            exportedSize = KXGeneralFCPXXMLExporter::fcpXmlForRenderTasks(tasks, configuration, library.sourceFolder, options)
                               .value_or(QString())
                               .size();
        }));
        plain = std::min(plain, korvaneBenchFastest(1, [&] { plainSize = renderBenchPlainAppends(tasks); }));
    }
    std::printf("FCP X XML of %d tasks: exporter %.1f ms (%lld characters), plain appends %.1f ms (%lld characters)\n",
                kRenderBenchTasks, exported * 1e3, qlonglong(exportedSize), plain * 1e3, qlonglong(plainSize));
    // The goal is called before ok is tested, so the second result is still measured against its
    // limit when the first has failed. With the operands swapped, && would skip the call.
    ok = korvaneBenchGoal("FCP X XML exporter / plain appends", exported / plain, "<=", 1.5, "x") && ok;
    return ok ? 0 : 1;
}
