#pragma once

#include "platform/ui/KPPresenter.h"

#include <QString>
#include <QStringList>

// The windows installed with a scripted presenter, both put back when the scope ends.
struct KDWindowsScope
{
    KDWindowsScope();
    ~KDWindowsScope();
    KPScriptedPresenter* presenter = nullptr;
    // The calls of one kind ("alert", "sheet", "open", "save", "reveal"), in order.
    QList<KPScriptedPresenter::Call> calls(const QString& kind) const;
};

// Writes a file, making its folder.
void kdUITestWrite(const QString& path, const QByteArray& contents);

// A library folder with the versioned test models (1 to 6, with their mapping files) and the
// database "Shoot.kxdb" beside them, written by one model version with a few clips.
struct KDVersionedLibrary
{
    QString folder;
    QString momd;
    QString db;
    explicit KDVersionedLibrary(int version, int clips = 4);
    QString modelPath(int version) const;
    // The database written again by a version 7 that no shipped model matches.
    void writeByUnshippedVersion();
    void padTo(qint64 size) const;
};
