/*
 * Takes paths apart and rebuilds them as plain text, without looking at the file system. Most
 * functions split a path into components, drop or add some at one end, and join the rest. The two
 * conversions between relative and absolute paths expand a leading tilde first, so that components
 * can be compared or appended.
 */
#include "extensions/strings/KUStringPathHelper.h"

#include "platform/core/KPPathString.h"

#include <QStringList>

namespace KUStringPathHelper {

std::optional<QString> firstPathComponent(const QString& path)
{
    const QStringList components = kpPathComponents(path);
    if (components.isEmpty())
        return std::nullopt;
    return components.first();
}

QString stringByReplacingOccurencesOfFileSystemPathSeparators(const QString& string)
{
    QString result = string;
    // Each character is replaced one for one, so the length stays the same: "a/b:c" becomes
    // "a_b_c".
    for (char16_t c : {u'/', u':', u'\\', u'~', u'#'})
        result.replace(QChar(c), u'_');
    return result;
}

QString stringByReplacingColons(const QString& string)
{
    QString result = string;
    return result.replace(u':', u';');
}

QString stringByReplacingColonsInString(const QString& string)
{
    return stringByReplacingColons(string);
}

// Keeps the last component and up to n of its parents. For "/a/b/c/d.txt" and n = 2 the prefix
// grows from "c" to "b/c", and the result is "b/c/d.txt".
QString relativePathByPreservingPathDepth(const QString& path, quint64 n)
{
    const QString last = kpLastPathComponent(path);
    QString rest = kpStringByDeletingLastPathComponent(path);
    QString prefix;
    for (quint64 i = 0; i < n && !rest.isEmpty(); ++i) {
        prefix = kpStringByAppendingPathComponent(kpLastPathComponent(rest), prefix);
        rest = kpStringByDeletingLastPathComponent(rest);
    }
    return kpStringByAppendingPathComponent(prefix, last);
}

QString stringByDeletingLastPathComponents(const QString& path, quint64 n)
{
    QString result = path;
    for (quint64 i = 0; i < n; ++i) {
        // The root counts as one more component to delete. It is emptied here so that the loop can
        // end: "/a/b" becomes "/a", then "/", then empty.
        if (result == QLatin1String("/"))
            result.clear();
        result = kpStringByDeletingLastPathComponent(result);
        if (result.isEmpty())
            break;
    }
    return result.isNull() ? QStringLiteral("") : result;
}

namespace {

QStringList componentsWithoutTrailingSlash(const QString& path)
{
    QStringList components = kpPathComponents(path);
    // The size test keeps the path "/" itself, whose only component is the slash.
    if (components.size() > 1 && components.last() == QLatin1String("/"))
        components.removeLast();
    return components;
}

} // namespace

QString stringByPreservingLastPathComponents(const QString& path, quint64 n)
{
    const QStringList components = componentsWithoutTrailingSlash(path);
    // Checked before the subtraction below, which would otherwise give a negative start. A path
    // with too few components comes back exactly as given, trailing slash included.
    if (n > quint64(components.size()))
        return path;
    return kpPathWithComponents(components.mid(components.size() - qsizetype(n)));
}

QString stringByDeletingFirstPathComponents(const QString& path, quint64 n)
{
    const quint64 count = quint64(componentsWithoutTrailingSlash(path).size());
    if (n >= count)
        return QStringLiteral("");
    // The count comes from the same trimmed list that the called function uses, so both agree.
    // "/a/b/c" has four components with the root, and n = 2 leaves "b/c". The test above keeps the
    // unsigned subtraction from wrapping.
    return stringByPreservingLastPathComponents(path, count - n);
}

std::optional<QString> absolutePathFromBaseDirPath(const QString& path, const QString& base)
{
    if (path.startsWith(u'~'))
        return kpStringByExpandingTildeInPath(path);
    const QString expandedBase = kpStringByExpandingTildeInPath(base);
    // Only a path that begins with a dot is walked component by component. In others a later ".."
    // is appended as it stands.
    if (!path.startsWith(u'.'))
        return kpStringByAppendingPathComponent(expandedBase, path);
    QStringList result = kpPathComponents(expandedBase);
    for (const QString& component : kpPathComponents(path)) {
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            // The first base component is never removed. From "/a", one ".." leaves the root and a
            // second one gives no result.
            if (result.size() <= 1)
                return std::nullopt;
            result.removeLast();
            continue;
        }
        result.append(component);
    }
    return kpPathWithComponents(result);
}

QString relativePathFromBaseDirPath(const QString& path, const QString& base)
{
    QStringList components = kpPathComponents(kpStringByExpandingTildeInPath(path));
    QStringList baseComponents = kpPathComponents(kpStringByExpandingTildeInPath(base));
    // Strips the shared leading components, compared whole and exactly. For "/a/b/c" against
    // "/a/d" this leaves "b", "c" and "d"; the one remaining base component becomes one "..",
    // giving "../b/c".
    while (!components.isEmpty() && !baseComponents.isEmpty() && components.first() == baseComponents.first()) {
        components.removeFirst();
        baseComponents.removeFirst();
    }
    for (qsizetype i = 0; i < baseComponents.size(); ++i)
        components.prepend(QStringLiteral(".."));
    // Both lists ran out together, so the path is the base itself.
    if (components.isEmpty())
        return QStringLiteral(".");
    return kpPathWithComponents(components);
}

QString stringWithTrailingSlash(const QString& path)
{
    // An empty path becomes "/", which is the root and no longer a relative path.
    return path.endsWith(u'/') ? path : path + u'/';
}

} // namespace KUStringPathHelper
