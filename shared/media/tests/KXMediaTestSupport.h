#pragma once

#include "model/KXModelForward.h"
#include "model/tests/KXModelTestSupport.h"

#include <QByteArray>
#include <QString>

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
