#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>

// What is said to Compressor's command line, and the runs themselves: the cluster listing of
// "-show", the job's argument vector for "-jobpath", the output file name. Programs are started
// from argument vectors through KPTask, never through a shell.
namespace KXCompressorCommandLine {

// The clusters of a "-show" listing as dictionaries with "clusterName" and "clusterAddress", in
// the listing's order; a repeated address keeps its first line; lines without the
// `<cluster name="…" address="…" kind="…` shape are skipped.
QList<QVariantMap> clustersFromListing(const QByteArray& output);
// "high" for 0, "medium" for 1, "low" for 2, "high" for any other index.
QString priorityForIndex(qint64 index);
// "<clip>_<preset>.<extension>" with "/", ":" and NUL in the names replaced by "_", so the file
// stays inside its folder.
QString outputFileName(const QString& clipName, const QString& presetName, const QString& extension);
// "-jobpath", source, "-settingpath", preset, "-destinationpath", output, "-batchname", batch,
// "-clusterid", address, "-priority", priority, "-timeout", "1".
QStringList jobArguments(const QString& source, const QString& presetPath, const QString& outputPath,
                         const QString& batchName, const QString& clusterAddress, const QString& priority);

struct RunResult
{
    bool launched = false;
    bool timedOut = false;
    int status = -1;     // the exit status (128 + signal for a killed child)
    QByteArray output;   // standard output and error, joined
    QString launchError; // why it could not start
    // The last line of the output that is not blank.
    QString lastOutputLine() const;
};
// Runs the program and waits for it; after timeoutSeconds (negative: no limit) it is killed and
// the result marked timed out.
RunResult run(const QString& program, const QStringList& arguments, double timeoutSeconds = -1);

} // namespace KXCompressorCommandLine
