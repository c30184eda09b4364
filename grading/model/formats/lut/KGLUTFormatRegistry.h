#pragma once

#include <QList>
#include <QString>
#include <memory>

class KG3DLUT;

// One LUT file format: its class, the extension it is read by (empty for a format that is only
// written) and whether it writes.
struct KGLUTFormat
{
    QString className;
    QString extension;
    bool writable = true;
    std::shared_ptr<KG3DLUT> (*create)() = nullptr;
};

// The LUT file formats, listed here and nowhere else.
class KGLUTFormatRegistry
{
public:
    static const QList<KGLUTFormat>& formats();
    // The reader for an extension (compared exactly, without the dot); null for none.
    static const KGLUTFormat* readerForExtension(const QString& extension);
    static const KGLUTFormat* formatNamed(const QString& className);
    // The file read by the reader of its extension; null when none reads it or it does not load.
    static std::shared_ptr<KG3DLUT> lutWithContentsOfPath(const QString& path);
};
