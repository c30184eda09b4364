#pragma once

#include "model/KXModelForward.h"
#include "model/tests/KXModelTestSupport.h"

#include <QByteArray>
#include <QString>
#include <QList>
#include <QStringList>
#include <utility>

// A library with a project, its camera roll "R" and a media bin "B"; the clip "c" has a version
// in each (its camera-roll version is the original), and the thumbnails folder exists, empty.
struct KXMediaLibrary
{
    KXMediaLibrary();
    ~KXMediaLibrary();
    KDManagedObjectContext* context() const { return library.context.get(); }
    // A grade of the entity ("TarnwickGrade" by default), for the clip when one is given.
    KXGradeRef insertGrade(const KXVideoClipRef& clip = nullptr, const QString& entity = QStringLiteral("TarnwickGrade"));

    KXLibraryFixture library;
    KXFolderRef project, roll, bin;
    KXVideoClipRef clip;
    KXVersionRef rollVersion, binVersion;
};

// The file's bytes, empty when it cannot be read.
QByteArray kxReadFile(const QString& path);
// Writes the bytes, making the folder; false on failure.
bool kxWriteFile(const QString& path, const QByteArray& bytes);

class KPTask;

// Collects the output of a launched task and waits for it: its exit status, -1 once it has run
// past two minutes (it is killed then).
int kxWaitForTool(KPTask& task, QByteArray* output = nullptr, QByteArray* errors = nullptr);
// Runs a program through the platform's child-process layer (no shell) and answers its exit
// status, -1 when it could not start or ran past two minutes; its output and error streams go
// where asked.
int kxRunTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
              QByteArray* errors = nullptr);
// Runs the program once for each argument list, all at once (each run is mostly ffmpeg's start):
// the exit statuses in the same order, each run's error stream in errors when asked.
QList<int> kxRunTools(const QString& program, const QList<QStringList>& argumentLists, QList<QByteArray>* errors = nullptr);
// ffmpeg's PSNR of two picture files (the average over its planes), 0 when it cannot tell; of
// several pairs at once.
double kxPsnr(const QString& a, const QString& b);
QList<double> kxPsnrs(const QList<std::pair<QString, QString>>& pairs);
