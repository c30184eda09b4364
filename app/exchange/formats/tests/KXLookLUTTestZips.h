#pragma once

// Zip archives of look LUTs made with python's zipfile, as a LUT service might send them.
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"

#include <QDirIterator>

// Writes the archive at the path from the entries the python expression lists; each entry is
// (name, data) or (name, data, kind) with kind "link" or "big" (a 100 MiB entry). "CUBE" stands
// for a valid 33-point LUT text titled by the title, "BROKEN" for a ".cube" that does not read;
// the spec "HTML" writes an error page in place of an archive.
inline const char* const kxZipScript = R"(
import sys, zipfile, stat
path, spec = sys.argv[1], sys.argv[2]
size = 33
title = sys.argv[3] if len(sys.argv) > 3 else 'look'
cube = 'TITLE "' + title + '"\nLUT_3D_SIZE 33\n' + ''.join(
    '%.6f %.6f %.6f\n' % (r / 32, g / 32, b / 32) for b in range(size) for g in range(size) for r in range(size))
broken = 'LUT_3D_SIZE 33\n0.1 0.2\nnot a number\n'
if spec == 'HTML':
    open(path, 'w').write('<html><body>503 Service Unavailable</body></html>')
    sys.exit(0)
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    for item in eval(spec):
        name, data = item[0], item[1]
        kind = item[2] if len(item) > 2 else ''
        data = cube if data == 'CUBE' else broken if data == 'BROKEN' else data
        if kind == 'link':
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, data)
        elif kind == 'big':
            with z.open(zipfile.ZipInfo(name), 'w', force_zip64=True) as f:
                block = b'0' * (1 << 20)
                for _ in range(100):
                    f.write(block)
        else:
            z.writestr(name, data)
)";

inline QString kxMakeLUTZip(const QString& path, const QString& spec, const QString& title = QStringLiteral("look"))
{
    QString error;
    kxRunPython(QString::fromLatin1(kxZipScript), {path, spec, title}, &error);
    return QFileInfo::exists(path) ? QString() : error;
}

// Every file below the folder, hidden ones too, relative and sorted.
inline QStringList kxFilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}
