#pragma once

#include "model/KXModelForward.h"
#include "reports/generation/KXReportGenerator.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// A shooting day in the tests' shared library, saved: project "<name>", day "Day 1" with the bin
// "A" holding 10 clips (names from the list, else "A001C00<i>"; files of 1,000 × (i + 1) bytes
// below "<mount>/<name>/Day 1/A001/" on the volume "RAID", checksums, labels i % 8, ratings
// i % 6, flags on clips 0 and 1, comments), 2 sidecars and 2 residual documents of 100 bytes,
// and the card "A001" from which clip 0 was copied by a finished copy task. The RAID's mount
// path is a real folder holding files of those sizes.
struct KXReportFixture
{
    explicit KXReportFixture(const QString& projectName, const QStringList& clipNames = {},
                             const QString& comment = QStringLiteral("Good take"));
    KXFolderRef project;
    KXFolderRef day;
    KXFolderRef bin;
    KXVolumeRef raid;
    KXVolumeRef card;
    QList<KXVideoClipRef> clips;
    QList<KXVideoResourceRef> raidFiles;
    QString mountPath;
    bool saved = false;
    QString saveError;
};

// Answers the save panels and records the generator's finish calls; main thread.
class KXRecordingFinish : public KXReportGeneratorDidFinishDelegate
{
public:
    void reportGeneratorDidFinishWithSave(KXReportGenerator* generator, bool saved) override;
    QList<bool> results;
    bool onMainThread = true;
};

// Runs the generator until it has finished (and its session is cleared), up to the seconds;
// false when it did not finish in time.
bool kxRunGenerator(const std::shared_ptr<KXReportGenerator>& generator, KXRecordingFinish& finish, int seconds = 120);
// Runs a tool; its standard output, with the exit code out.
QByteArray kxTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr, const QByteArray& input = {});
bool kxHasTool(const QString& program);
