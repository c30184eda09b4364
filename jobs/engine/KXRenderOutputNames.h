#pragma once

#include <QHash>
#include <QString>

// The output names of one naming pass of a render job, by destination folder. A folder's taken
// names are its movie files ("mov", case-sensitive) when it is first asked for, then every name
// given out in the pass. A name is unique as uniqueStringWithRivals makes it (letter case and
// leading white space not significant): the name itself when no taken name equals it or
// continues it with a space, else the name, a space and one more than the highest number
// following it. Each folder keeps, per prefix of a taken name, that highest number, so a name
// costs the same however many outputs the folder already has.
class KXRenderOutputNames
{
public:
    // The unique name for the folder, taken from now on.
    QString takeUniqueName(const QString& folder, const QString& name);
    // Marks a name as taken in the folder (listing the folder first when it is new).
    void addTakenName(const QString& folder, const QString& name);

private:
    struct Rival
    {
        qint64 highest = 0;
    };
    using FolderNames = QHash<QString, Rival>;

    FolderNames& namesOfFolder(const QString& folder);
    static void addTaken(FolderNames& names, const QString& name);
    static void addTakenFolded(FolderNames& names, const QString& folded, qsizetype until);

    QHash<QString, FolderNames> mFolders;
};
