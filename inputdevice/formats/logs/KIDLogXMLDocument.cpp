/*
 * Reads an XML file node by node with libxml2's reader and builds a tree whose elements own their
 * children and point back to their parent. read refuses missing and oversized files first, then
 * keeps one current element while the nodes arrive, and returns the tree only when the reader
 * reached the end without error. Failures are logged under the caller's reader name. The two
 * converters turn text into variants, an invalid one meaning no usable value.
 */
#include "inputdevice/formats/logs/KIDLogXMLDocument.h"

#include "logging/KULogger.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <libxml/xmlreader.h>

namespace {
const QString kidLogModule = QStringLiteral("KorvaneInputDevice");

struct KIDReaderError
{
    int line = 0;
    QString message;
};

void kidCollectError(void* context, const xmlError* error)
{
    auto* collected = static_cast<KIDReaderError*>(context);
    // The first message is kept, as later ones are often consequences of it.
    if (!error || !collected->message.isEmpty())
        return;
    collected->line = error->line;
    collected->message = QString::fromUtf8(error->message ? error->message : "").trimmed();
}

void kidLogFailure(const QString& readerName, const QString& path, const QString& why)
{
    KU_LOG_FUNCTION(0, "error", kidLogModule, QStringLiteral("%1: could not read %2: %3").arg(readerName, path, why));
}
} // namespace

const KIDLogXMLElement* KIDLogXMLElement::firstChild(const QString& childName) const
{
    for (const auto& child : children)
        if (child->name == childName)
            return child.get();
    return nullptr;
}

QString KIDLogXMLElement::childTextOrAttribute(const QString& key) const
{
    // A child that is there but empty gives an empty, non-null string and hides an attribute of
    // the same name; callers test isNull to tell it from a missing key.
    if (const KIDLogXMLElement* child = firstChild(key))
        return child->text.isNull() ? QStringLiteral("") : child->text;
    const auto attribute = attributes.constFind(key);
    if (attribute != attributes.cend())
        return attribute->trimmed();
    return QString();
}

std::unique_ptr<KIDLogXMLElement> KIDLogXMLDocument::read(const QString& path, const QString& readerName)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        kidLogFailure(readerName, path, QStringLiteral("no such file"));
        return nullptr;
    }
    if (info.size() > maxFileSize) {
        kidLogFailure(
            readerName, path,
            QStringLiteral("the file has %1 bytes, more than the %2 a log may have").arg(info.size()).arg(maxFileSize));
        return nullptr;
    }
    // No XML_PARSE_NOENT and no XML_PARSE_DTDLOAD: entity references stay unexpanded and no
    // outside document is ever opened; XML_PARSE_NONET forbids the network in any case.
    const QByteArray encodedPath = QFile::encodeName(path);
    xmlTextReaderPtr reader =
        xmlReaderForFile(encodedPath.constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader) {
        kidLogFailure(readerName, path, QStringLiteral("the file cannot be opened"));
        return nullptr;
    }
    KIDReaderError error;
    // error must live as long as the reader, which reports into it through this pointer during the
    // reads.
    xmlTextReaderSetStructuredErrorHandler(
        reader, [](void* context, xmlErrorPtr e) { kidCollectError(context, e); }, &error);

    std::unique_ptr<KIDLogXMLElement> root;
    KIDLogXMLElement* current = nullptr;
    int status = 0;
    // 1 means a node was read, 0 the end of the document, -1 an error; the value left here decides
    // below whether the tree is returned.
    while ((status = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_ELEMENT) {
            auto element = std::make_unique<KIDLogXMLElement>();
            element->name = QString::fromUtf8(reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader)));
            // Asked before the attributes are visited, as the reader then stands on an attribute
            // and no longer answers for the element.
            const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
                // Prefixes are dropped, so two attributes that differ only in prefix share a key
                // and the later one stays.
                const QString name = QString::fromUtf8(reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader)));
                const xmlChar* value = xmlTextReaderConstValue(reader);
                element->attributes.insert(name,
                                           QString::fromUtf8(reinterpret_cast<const char*>(value ? value : BAD_CAST "")));
            }
            xmlTextReaderMoveToElement(reader);
            // Taken before the move below; ownership changes hands but the element stays where it
            // is on the heap, so the pointer remains good.
            KIDLogXMLElement* made = element.get();
            if (!current) {
                if (root)
                    break; // a second root: not well-formed, the reader reports it
                root = std::move(element);
            } else {
                made->parent = current;
                current->children.push_back(std::move(element));
            }
            // An empty element has no end node; made current, it would take in the siblings that
            // follow.
            if (!empty)
                current = made;
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (current) {
                // Trimmed only at the end tag, since text around child elements arrives in pieces:
                // " Good " and " take " are joined first, and the blanks between the words stay.
                current->text = current->text.trimmed();
                current = const_cast<KIDLogXMLElement*>(current->parent);
            }
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                   type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            if (current) {
                const xmlChar* value = xmlTextReaderConstValue(reader);
                current->text += QString::fromUtf8(reinterpret_cast<const char*>(value ? value : BAD_CAST ""));
            }
        }
        // Entity references and everything else are skipped: their content is never read.
    }
    xmlFreeTextReader(reader);
    // The break on a second root leaves status at 1, so it fails here too; a partly built tree is
    // freed with root.
    if (status != 0 || !root) {
        QString why = error.message.isEmpty() ? QStringLiteral("not an XML document") : error.message;
        if (error.line > 0)
            why = QStringLiteral("line %1: %2").arg(error.line).arg(why);
        kidLogFailure(readerName, path, why);
        return nullptr;
    }
    return root;
}

QVariant KIDLogXMLDocument::numberFromText(const QString& text, bool integer)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    bool ok = false;
    // Tried first because a double holds whole numbers exactly only up to 2^53. Text such as
    // "12.6" fails here and goes on to the double, giving 13.
    if (integer) {
        const qlonglong value = trimmed.toLongLong(&ok);
        if (ok)
            return QVariant(value);
    }
    // QString's conversions use the C locale whatever the process's locale is.
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return QVariant();
    if (integer)
        return QVariant(qlonglong(std::llround(value)));
    return QVariant(value);
}

QVariant KIDLogXMLDocument::booleanFromText(const QString& text)
{
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("yes"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("no"))
        return false;
    // "0.0" is false and "-1" true; empty text and other words give an invalid variant.
    const QVariant number = numberFromText(value, false);
    if (number.isValid())
        return number.toDouble() != 0;
    return QVariant();
}
