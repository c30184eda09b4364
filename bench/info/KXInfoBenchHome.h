#pragma once

#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"

#include <QTemporaryDir>
#include <QtGlobal>

// Points the benchmark's home and XDG folders at the temporary folder, and draws offscreen
// unless a platform is chosen.
inline void kxInfoBenchHome(const QTemporaryDir& home)
{
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The media bin "Bin" of a new project "P", where the benchmarks put their versions.
inline KXFolderRef kxInfoBenchBin(KDManagedObjectContext* context)
{
    return XMManagedObjectContext::insertNewMediaBinWithParent(
        context, XMManagedObjectContext::insertNewProjectWithName(context, QStringLiteral("P")), QStringLiteral("Bin"));
}
