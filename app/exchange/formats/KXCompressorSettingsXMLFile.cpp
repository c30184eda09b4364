/*
 * Pulls a handful of values out of a preset file by streaming through its XML once. parseXMLFile
 * reads the bytes, checks that they are UTF-8, cuts trailing padding and hands the rest to
 * parseText, which walks the nodes with libxml2's reader. mElementStack holds the names of the
 * open elements, so that endElement can tell a setting's own description from others. Attributes
 * are taken when an element starts, text content when it ends.
 */
#include "app/exchange/formats/KXCompressorSettingsXMLFile.h"

#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"

#include <QFile>
#include <cstring>
#include <QUrl>
#include <libxml/xmlreader.h>

namespace {

const QString kxModule = QStringLiteral("xandorack");
const QString kxXmemlEnd = QStringLiteral("</xmeml>");

void kxLogError(const QString& message)
{
    KU_LOG_FUNCTION(0, "error", kxModule, message);
}

QString kxString(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// libxml2 passes the column of a parser error in int2 and usually ends its message with a line
// feed, hence the trimming.
void kxReaderError(void*, const xmlError* error)
{
    if (!error)
        return;
    const QString description = QString::fromUtf8(error->message ? error->message : "").trimmed();
    kxLogError(QStringLiteral("ERROR: Parsing error: %1 Description: %2, Line: %3, Column: %4")
                   .arg(error->code)
                   .arg(description)
                   .arg(error->line)
                   .arg(error->int2));
}

} // namespace

KXCompressorSettingsXMLFile::KXCompressorSettingsXMLFile(const QString& path)
{
    mValid = parseXMLFile(path);
}

// Exactly two parts mean that the marker occurs once; with none or several the text is returned
// unchanged. kxBytesWithoutTrailingPadding applies the same rule to raw bytes, so change both
// together.
QString KXCompressorSettingsXMLFile::textWithoutTrailingPadding(const QString& text)
{
    const QStringList parts = text.split(kxXmemlEnd);
    if (parts.size() == 2 && parts.at(1).size() >= 2 && parts.at(1).at(1) == QChar(0))
        return parts.at(0) + kxXmemlEnd;
    return text;
}

// Example: "My%2520Preset" becomes "My%20Preset" in the first pass and "My Preset" in the second.
QString KXCompressorSettingsXMLFile::twiceDecoded(const QString& text)
{
    const QByteArray once = QByteArray::fromPercentEncoding(text.toUtf8());
    return QString::fromUtf8(QByteArray::fromPercentEncoding(once));
}

namespace {

// The bytes' form of textWithoutTrailingPadding: UTF-8 without decoding it.
QByteArray kxBytesWithoutTrailingPadding(const QByteArray& bytes)
{
    static const QByteArray marker = QByteArrayLiteral("</xmeml>");
    const qsizetype at = bytes.indexOf(marker);
    // A second marker makes the end ambiguous, so the bytes stay as they are, like a split into
    // three parts in the text form.
    if (at < 0 || bytes.indexOf(marker, at + 1) >= 0)
        return bytes;
    const qsizetype rest = at + marker.size();
    if (rest >= bytes.size())
        return bytes;
    // The length of the first character after the marker, from its lead byte.
    const uchar lead = uchar(bytes.at(rest));
    // The NUL is looked for after one whole character, not one byte. If the marker ends at offset
    // 108 and a line feed follows, first is 1 and offset 109 is tested; after a two-byte character
    // it would be offset 110.
    const qsizetype first = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
    if (rest + first < bytes.size() && bytes.at(rest + first) == '\0')
        return bytes.left(rest);
    return bytes;
}

bool kxIs(const xmlChar* name, const char* wanted)
{
    return name && std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

} // namespace

bool KXCompressorSettingsXMLFile::parseXMLFile(const QString& path)
{
    mPath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        kxLogError(kpFormat("ERROR: Couldn't read %@: %@", path, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got even when reading fails midway, so the error state has to be
    // asked separately.
    if (file.error() != QFileDevice::NoError) {
        kxLogError(kpFormat("ERROR: Couldn't read %@: %@", path, file.errorString()));
        return false;
    }
    // NUL bytes are valid UTF-8, so padding passes this test. It must be cut before parsing,
    // because XML allows no NUL character.
    if (!QUtf8StringView(bytes).isValidUtf8()) {
        kxLogError(kpFormat("ERROR: Couldn't read %@: %@", path, QStringLiteral("the file is not UTF-8 text")));
        return false;
    }
    const bool parsed = parseText(kxBytesWithoutTrailingPadding(bytes));
    if (!parsed)
        kxLogError(kpFormat("ERROR: Couldn't parse %@", path));
    return parsed;
}

bool KXCompressorSettingsXMLFile::parseText(const QByteArray& utf8)
{
    // A parse that stopped on an error can leave open elements behind, which would shift the
    // parent test in endElement.
    mElementStack.clear();
    // No entity substitution and no network: entities stay references, nothing outside is read.
    xmlTextReaderPtr reader =
        xmlReaderForMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NOWARNING);
    if (!reader)
        return false;
    xmlTextReaderSetStructuredErrorHandler(
        reader, [](void* arg, xmlErrorPtr error) { kxReaderError(arg, error); }, nullptr);
    // The text of the last run, kept as bytes until an element that reads it ends.
    QByteArray text;
    int status = 0;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_ELEMENT: {
            const xmlChar* element = xmlTextReaderConstLocalName(reader);
            const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            if (kxIs(element, "encoder") || kxIs(element, "setting")) {
                // The reader returns an allocated copy of the attribute, or null when there is
                // none; kxString copies it before it is freed.
                xmlChar* attribute = xmlTextReaderGetAttribute(reader, BAD_CAST "name");
                const QString name = kxString(attribute);
                xmlFree(attribute);
                // The setting's name is percent-decoded, the encoder's is kept as written. With
                // several such elements the last in the document wins.
                if (kxIs(element, "encoder"))
                    mEncoderName = name;
                else
                    mName = twiceDecoded(name);
            }
            mElementStack.append(QString::fromUtf8(reinterpret_cast<const char*>(element)));
            // The reader reports no separate end node for an element written as <a/>, so it is
            // closed here; otherwise its name would stay on the stack.
            if (empty)
                endElement(mElementStack.last(), text);
            break;
        }
        case XML_READER_TYPE_END_ELEMENT:
            if (!mElementStack.isEmpty())
                endElement(mElementStack.last(), text);
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
            const xmlChar* value = xmlTextReaderConstValue(reader);
            text = value ? QByteArray(reinterpret_cast<const char*>(value)) : QByteArray();
            break;
        }
        default:
            break;
        }
    }
    xmlFreeTextReader(reader);
    // The loop ends with 0 at the end of the document and with a negative status on an error.
    // Values stored before an error stay in the members.
    return status == 0;
}

void KXCompressorSettingsXMLFile::endElement(const QString& element, const QByteArray& text)
{
    // The parent sits one below the top: with three names on the stack it is at index 1. The file
    // extension, in contrast, is accepted under any parent.
    if (element == QLatin1String("description") && mElementStack.size() >= 2 &&
        mElementStack.at(mElementStack.size() - 2) == QLatin1String("setting"))
        mDescription = twiceDecoded(QString::fromUtf8(text));
    else if (element == QLatin1String("file-extension"))
        mFileExtension = QString::fromUtf8(text);
    // Both callers pass a reference to the stack's last string, so the removal must come after the
    // last use of element.
    mElementStack.removeLast();
}
