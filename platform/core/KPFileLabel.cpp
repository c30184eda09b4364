/*
 * Stores a Finder label as a colour name in an extended attribute and reads the text back. The
 * l-variants of the calls act on a link itself, not on its target.
 */
#include "platform/core/KPFileLabel.h"

#include <QFile>
#include <cerrno>
#include <sys/xattr.h>

namespace KPFileLabel {

QString colorNameForFinderLabel(int finderLabel)
{
    static const char* const names[] = {"Grey", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
    if (finderLabel < 1 || finderLabel > 7)
        return QString();
    // Labels start at 1 and the array at 0: label 1 is "Grey", label 7 "Orange".
    return QString::fromLatin1(names[finderLabel - 1]);
}

bool setFinderLabel(const QString& path, int finderLabel)
{
    const QByteArray native = QFile::encodeName(path);
    const QString name = colorNameForFinderLabel(finderLabel);
    if (name.isNull()) {
        // ENODATA means there was no label to remove, which is the state asked for.
        if (::lremovexattr(native.constData(), KPFileLabelAttributeName) == 0 || errno == ENODATA)
            return true;
        return false;
    }
    const QByteArray value = name.toUtf8();
    return ::lsetxattr(native.constData(), KPFileLabelAttributeName, value.constData(), size_t(value.size()), 0) == 0;
}

QString finderLabelTag(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // A value longer than this makes the call fail, and the result is null.
    char buffer[256];
    const ssize_t size = ::lgetxattr(native.constData(), KPFileLabelAttributeName, buffer, sizeof buffer);
    if (size < 0)
        return QString();
    return QString::fromUtf8(buffer, qsizetype(size));
}

} // namespace KPFileLabel
