// Path labels for 2,000 destination paths on 20 volumes, as the job views label every task,
// against building the same label texts without icons; and the workspace look-ups the labels
// make: one per volume and folder.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPNotFound.h"
#include "platform/core/KPPathString.h"
#include "utilities/files/KUPath.h"
#include "utilities/files/ui/KUPathIconCache.h"
#include "utilities/files/ui/KUPathLabels.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kVolumes = 20;
constexpr int kPathsPerVolume = 100;
constexpr int kDays = 5;

// The label texts alone: the same parts and separators, no icons.
QList<KPAttributedString> plainLabels(const KUPathShortener& shortener)
{
    KPTextAttributes font;
    font.font = KPTextFont{QString(), 13.0};
    const QString separator = KUPathLabels::separator();
    QList<KPAttributedString> labels;
    labels.reserve(shortener.paths().size());
    for (qsizetype i = 0; i < shortener.paths().size(); ++i) {
        const KUPath& path = *shortener.paths()[i];
        const quint64 k = shortener.uniquePathComponentIndices()[i];
        const QStringList components = kpPathComponents(path.relativeFilePath());
        KPAttributedString label;
        label.append(path.volumeInfo()->name() + separator, font);
        if (k != quint64(KPNotFound) && quint64(components.size()) != k + 1)
            label.append(components[qsizetype(k)] + separator, font);
        label.append(kpLastPathComponent(path.relativeFilePath()), font);
        labels.append(label);
    }
    return labels;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir root;
    QList<KUPathRef> paths;
    QSet<QString> folders;
    for (int v = 0; v < kVolumes; ++v) {
        const QString mount = root.filePath(QStringLiteral("CARD_%1").arg(v, 2, 10, QLatin1Char('0')));
        QDir().mkpath(mount);
        const auto volume = std::make_shared<KUVolumeInfo>(mount, QFileInfo(mount).fileName());
        for (int i = 0; i < kPathsPerVolume; ++i) {
            // Each clip name stands in every day's folder: the day tells the copies apart.
            const int day = i % kDays;
            QDir(mount).mkpath(QStringLiteral("Shoot/Day%1/Clips").arg(day));
            paths << KUPath::pathWithVolumeInfo(volume,
                                                QStringLiteral("Shoot/Day%1/Clips/A%2C%3.mov")
                                                    .arg(day)
                                                    .arg(v, 3, 10, QLatin1Char('0'))
                                                    .arg(i / kDays, 3, 10, QLatin1Char('0')),
                                                false);
        }
    }
    const KUPathShortener shortener(paths, true, true, true);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const quint64 k = shortener.uniquePathComponentIndices()[i];
        const QStringList components = kpPathComponents(paths[i]->relativeFilePath());
        if (k != quint64(KPNotFound) && quint64(components.size()) != k + 1) {
            QString folder = paths[i]->volumeMountPath();
            for (quint64 c = 0; c <= k; ++c)
                folder = kpStringByAppendingPathComponent(folder, components[qsizetype(c)]);
            folders.insert(folder);
        }
    }

    // The first labels look the icons up; the cache keeps them for the process, as the job
    // views label their tasks again and again.
    KUPathIconCache icons;
    QList<KPAttributedString> labels;
    const double cold = korvaneBenchFastest(1, [&] { labels = KUPathLabels::createBeautifiedPaths(shortener, icons); });
    const int lookups = icons.lookupCount();
    const double labelled = korvaneBenchFastest(5, [&] { labels = KUPathLabels::createBeautifiedPaths(shortener, icons); });
    QList<KPAttributedString> texts;
    const double plain = korvaneBenchFastest(5, [&] { texts = plainLabels(shortener); });
    if (labels.size() != texts.size())
        std::puts("the two label lists differ in length");
    std::printf("labels of %lld paths on %d volumes: %.2f ms (%.2f ms the first time, with the look-ups), texts without "
                "icons %.2f ms; %d look-ups for %lld volumes and folders\n",
                qlonglong(paths.size()), kVolumes, labelled * 1e3, cold * 1e3, plain * 1e3, lookups,
                qlonglong(kVolumes + folders.size()));
    bool ok = korvaneBenchGoal("path labels / label texts without icons", labelled / plain, "<=", 3.0);
    // The items are clips of one kind: one more look-up for their icon.
    ok &= korvaneBenchGoal("icon look-ups per volume and folder", double(lookups - 1) / double(kVolumes + folders.size()),
                           "<=", 1.0);
    return ok ? 0 : 1;
}
