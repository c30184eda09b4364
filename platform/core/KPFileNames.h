#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// File names as the file system holds them: bytes, nearly always UTF-8. Qt reads a name that is
// not valid UTF-8 with U+FFFD in place of its bad bytes, and that text names no file. Here
// every byte that is not part of a character stays a character of its own, U+EF80 + (byte -
// 0x80) (a private-use block: valid Unicode, so the text survives the library, XML and process
// arguments), and the text encodes back to the very bytes. A valid name that holds one of those
// characters has its bytes kept the same way, so that no text means two names. Paths of such
// files must reach the system through encode(), not QFile::encodeName().
namespace KPFileNames {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView name);
// Whether the text holds a kept byte (and so QFile would name another file).
bool hasKeptBytes(QStringView name);
// For people: each kept byte shown as "\xE9".
QString displayName(QStringView name);
// The same for a byte string of a tool (no Qt): the kept bytes of UTF-8 text restored.
QByteArray restoreKeptBytes(QByteArrayView utf8);

} // namespace KPFileNames
