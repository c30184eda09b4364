#include "app/exchange/formats/KXCompressorSettingsXMLFile.h"

#include "logging/KULogger.h"
#include "platform/core/KPFormat.h"

#include <QFile>
#include <QStringDecoder>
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

QString KXCompressorSettingsXMLFile::textWithoutTrailingPadding(const QString& text)
{
    const QStringList parts = text.split(kxXmemlEnd);
    if (parts.size() == 2 && parts.at(1).size() >= 2 && parts.at(1).at(1) == QChar(0))
        return parts.at(0) + kxXmemlEnd;
    return text;
}

QString KXCompressorSettingsXMLFile::twiceDecoded(const QString& text)
{
    const QByteArray once = QByteArray::fromPercentEncoding(text.toUtf8());
    return QString::fromUtf8(QByteArray::fromPercentEncoding(once));
}

bool KXCompressorSettingsXMLFile::parseXMLFile(const QString& path)
{
    mPath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        kxLogError(kpFormat("ERROR: Couldn't read %@: %@", path, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        kxLogError(kpFormat("ERROR: Couldn't read %@: %@", path, file.errorString()));
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        kxLogError(kpFormat("ERROR: Couldn't read %@: %@", path, QStringLiteral("the file is not UTF-8 text")));
        return false;
    }
    const bool parsed = parseText(textWithoutTrailingPadding(text).toUtf8());
    if (!parsed)
        kxLogError(kpFormat("ERROR: Couldn't parse %@", path));
    return parsed;
}

bool KXCompressorSettingsXMLFile::parseText(const QByteArray& utf8)
{
    mElementStack.clear();
    // No entity substitution and no network: entities stay references, nothing outside is read.
    xmlTextReaderPtr reader =
        xmlReaderForMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NOWARNING);
    if (!reader)
        return false;
    xmlTextReaderSetStructuredErrorHandler(
        reader, [](void* arg, xmlErrorPtr error) { kxReaderError(arg, error); }, nullptr);
    int status = 0;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_ELEMENT: {
            const QString element = kxString(xmlTextReaderConstLocalName(reader));
            xmlChar* attribute = xmlTextReaderGetAttribute(reader, BAD_CAST "name");
            const QString nameAttribute = kxString(attribute);
            xmlFree(attribute);
            const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            startElement(element, nameAttribute);
            if (empty)
                endElement(element);
            break;
        }
        case XML_READER_TYPE_END_ELEMENT:
            endElement(kxString(xmlTextReaderConstLocalName(reader)));
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            mCurrentText = kxString(xmlTextReaderConstValue(reader));
            break;
        default:
            break;
        }
    }
    xmlFreeTextReader(reader);
    return status == 0;
}

void KXCompressorSettingsXMLFile::startElement(const QString& element, const QString& nameAttribute)
{
    if (element == QLatin1String("encoder"))
        mEncoderName = nameAttribute;
    else if (element == QLatin1String("setting"))
        mName = twiceDecoded(nameAttribute);
    mElementStack.append(element);
}

void KXCompressorSettingsXMLFile::endElement(const QString& element)
{
    if (element == QLatin1String("description") && mElementStack.size() >= 2 &&
        mElementStack.at(mElementStack.size() - 2) == QLatin1String("setting"))
        mDescription = twiceDecoded(mCurrentText);
    else if (element == QLatin1String("file-extension"))
        mFileExtension = mCurrentText;
    if (!mElementStack.isEmpty())
        mElementStack.removeLast();
}
