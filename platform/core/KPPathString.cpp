/*
 * Splits, joins and edits path text. Most edits first pass through one slash cleaner, so the
 * searches for the last slash or dot need not deal with doubled or trailing slashes, only with a
 * lone "/". The extension functions build on the last component, and standardizing builds on tilde
 * expansion, the one step that consults the environment and the user database.
 */
#include "platform/core/KPPathString.h"

#include <QByteArray>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Removes repeated "/" and a trailing "/" (a lone "/" stays).
QString cleanSlashes(const QString& path)
{
    // Doubled slashes become one and a trailing slash goes (except for "/"); a clean path is
    // handed back shared, without a copy.
    const qsizetype size = path.size();
    if (size == 0) {
        QString empty; // as the copying form always gave it
        empty.reserve(0);
        return empty;
    }
    const char16_t* in = reinterpret_cast<const char16_t*>(path.constData());
    qsizetype first = 0;
    while (first + 1 < size && !(in[first] == u'/' && in[first + 1] == u'/'))
        ++first;
    // No doubled slash was found, so at most one trailing slash has to go.
    if (first + 1 >= size)
        return size > 1 && in[size - 1] == u'/' ? path.left(size - 1) : path;
    // Cleaning never lengthens a path, so a buffer of the input's size is enough. For "/a//b/" the
    // loop writes "/a/b/" (n = 5), and dropping the trailing slash leaves "/a/b" (n = 4).
    QString out(size, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == u'/' && n > 0 && o[n - 1] == u'/')
            continue;
        o[n++] = in[i];
    }
    if (n > 1 && o[n - 1] == u'/')
        --n;
    out.truncate(n);
    return out;
}

QString homeFolderOfUser(const QString& user)
{
    // For the current user $HOME wins; the user database is asked only when it is unset or empty.
    if (user.isEmpty()) {
        const QByteArray home = qgetenv("HOME");
        if (!home.isEmpty())
            return QString::fromLocal8Bit(home);
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    const QByteArray name = user.toLocal8Bit();
    const int r = user.isEmpty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)
                                 : getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found);
    // An unknown user is reported as success with a null result, so both have to be checked. The
    // null string tells the tilde expansion to leave the path as it is.
    if (r != 0 || !found || !found->pw_dir)
        return QString();
    // pw_dir points into the local buffer, so the text is copied out before that goes.
    return QString::fromLocal8Bit(found->pw_dir);
}

} // namespace

QStringList kpPathComponents(const QString& path)
{
    QStringList components;
    if (path.isEmpty())
        return components;
    if (path.startsWith(u'/'))
        components.append(QStringLiteral("/"));
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts))
        components.append(part);
    if (path.size() > 1 && path.endsWith(u'/') && components.size() > 1)
        components.append(QStringLiteral("/"));
    return components;
}

QString kpPathWithComponents(const QStringList& components)
{
    QString path;
    // Each step cleans its result, so a final "/" component is lost: "/", "a", "/" joins to "/a".
    for (const QString& component : components)
        path = kpStringByAppendingPathComponent(path, component);
    return path;
}

QString kpLastPathComponent(const QString& path)
{
    const QString clean = cleanSlashes(path);
    if (clean == QLatin1String("/"))
        return clean;
    const qsizetype slash = clean.lastIndexOf(u'/');
    return slash < 0 ? clean : clean.mid(slash + 1);
}

QString kpStringByDeletingLastPathComponent(const QString& path)
{
    const QString clean = cleanSlashes(path);
    if (clean == QLatin1String("/"))
        return clean;
    const qsizetype slash = clean.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral("");
    // The parent is the root here; taking the text left of the slash would give an empty string.
    if (slash == 0)
        return QStringLiteral("/");
    return clean.left(slash);
}

QString kpStringByAppendingPathComponent(const QString& path, const QString& component)
{
    if (path.isEmpty())
        return cleanSlashes(component);
    if (component.isEmpty())
        return cleanSlashes(path);
    return cleanSlashes(path + u'/' + component);
}

QString kpPathExtension(const QString& path)
{
    const QString last = kpLastPathComponent(path);
    const qsizetype dot = last.lastIndexOf(u'.');
    // Covers both no dot (-1) and a name that only starts with one (0).
    if (dot <= 0)
        return QStringLiteral("");
    return last.mid(dot + 1);
}

QString kpStringByDeletingPathExtension(const QString& path)
{
    const QString clean = cleanSlashes(path);
    const QString extension = kpPathExtension(clean);
    // The extension is also empty for a name ending in a dot, such as "name.", and that dot still
    // has to be removed.
    if (extension.isEmpty() && !kpLastPathComponent(clean).endsWith(u'.'))
        return clean;
    // The extra 1 is the dot: "/tmp/a.tiff" has 11 characters, and 11 - 4 - 1 leaves "/tmp/a".
    return clean.left(clean.size() - extension.size() - 1);
}

QString kpStringByAppendingPathExtension(const QString& path, const QString& extension)
{
    return cleanSlashes(path) + u'.' + extension;
}

bool kpIsAbsolutePath(const QString& path)
{
    // A path starting with a tilde counts as absolute even before it is expanded.
    return path.startsWith(u'/') || path.startsWith(u'~');
}

QString kpStringByExpandingTildeInPath(const QString& path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // For "~user/x" the slash is at 5, so 4 characters are taken; "~/x" gives an empty name,
    // meaning the current user. Without a slash, -1 takes the rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString home = homeFolderOfUser(user);
    if (home.isEmpty())
        return path;
    return kpStringByAppendingPathComponent(home, slash < 0 ? QString() : path.mid(slash + 1));
}

QString kpStringByStandardizingPath(const QString& path)
{
    const QString expanded = kpStringByExpandingTildeInPath(path);
    const bool absolute = expanded.startsWith(u'/');
    QStringList kept;
    for (const QString& part : expanded.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        // "/a/../../b" becomes "/b", as a ".." with nothing left to remove is dropped. In a
        // relative path ".." is kept like any other part.
        if (part == QLatin1String("..") && absolute) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    const QString joined = kept.join(u'/');
    return absolute ? u'/' + joined : joined;
}
