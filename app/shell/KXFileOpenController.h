#pragma once

#include <QStringList>

// Files given to the application: copy bundles ("kvncopy") open their copy job, anything else
// starts an offload. Answers 0 success, 1 cancelled, 2 failure.
class KXFileOpenController
{
public:
    int openFiles(const QStringList& paths);
    // The copy job of a bundle and the offload of files come with their windows; until then
    // both answer failure.
    virtual int openCopyBundle(const QString& path);
    virtual int openFilesForOffload(const QStringList& paths);
    virtual ~KXFileOpenController() = default;
};
