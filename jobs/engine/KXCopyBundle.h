#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class KPError;

// A temporary folder with the extension "kvncopy" beside a destination, into which the copy tool
// writes; detaching moves its contents into the folder that holds it and removes it, so that no
// half-copied file ever shows under its final name. A bundle object is a light handle: several
// may name one folder, and one may name a folder that does not exist yet.
class KXCopyBundle : public KPObject
{
    KP_OBJECT(KXCopyBundle)

public:
    // A null path raises "path must not be nil", another extension "path extension must be
    // kvncopy" (invalid-argument exceptions: programming errors).
    explicit KXCopyBundle(const QString& bundlePath);

    static std::shared_ptr<KXCopyBundle> bundleWithPath(const QString& bundlePath);
    // One new bundle per path, in order.
    static QList<std::shared_ptr<KXCopyBundle>> copyBundlesWithPaths(const QStringList& bundlePaths);
    // The path up to and including its first component (from the root) with the extension
    // "kvncopy"; null when there is none.
    static QString bundlePathForFilePath(const QString& path);
    // The folder name of a task's bundles: the identifier cut or padded with "X" to 8
    // characters, then ".kvncopy".
    static QString bundleNameForIdentifier(const QString& identifier);

    QString bundlePath() const { return mBundlePath; }
    // The same checks as the constructor.
    void setBundlePath(const QString& bundlePath);
    // The folder that holds the bundle and receives its contents.
    QString destinationPath() const;
    // Names of the entries directly inside; empty when the folder cannot be opened.
    QStringList contents() const;
    // The path relative to the bundle (a string prefix test); null outside it or for the
    // bundle itself.
    QString attachedRelativePathForFilePath(const QString& path) const;
    // The same relative to the destination folder.
    QString detachedRelativePathForFilePath(const QString& path) const;

    // True when the folder exists afterwards (an existing one is left as it is).
    bool createBundle(KPError* error);
    // Moves every entry to the same place in the destination folder (replacing an existing
    // file only with overwrite) and removes the emptied bundle. On failure the bundle keeps
    // what was not moved.
    bool detachBundle(KPError* error, bool overwrite);
    // True when no bundle folder exists afterwards.
    bool deleteBundle(KPError* error);
    // A folder (not a file) is at the path.
    bool bundleExists() const;

private:
    QString mBundlePath;
};

using KXCopyBundleRef = std::shared_ptr<KXCopyBundle>;

inline const QString KXCopyBundleExtension = QStringLiteral("kvncopy");
