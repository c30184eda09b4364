#include "grading/model/formats/look/KXSidecarXMLFile.h"

#include "platform/core/KPLog.h"

#include <QFile>
#include <cstring>
#include <functional>
#include <QStringDecoder>
#include <QStringEncoder>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlversion.h>
#include <libxml/xmlerror.h>

namespace {

// A short text of a document for a message: the whole of a large one would flood the log.
QString excerpt(const QString& text)
{
    constexpr qsizetype kLimit = 256;
    return text.size() <= kLimit ? text : text.left(kLimit) + QStringLiteral("… (%1 characters)").arg(text.size());
}

// Whether bytes are all ASCII, a word at a time.
bool isASCII(QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    // Four words a step, so the loads do not wait on one another.
    quint64 lanes[4] = {0, 0, 0, 0};
    qsizetype at = 0;
    for (; at + 32 <= size; at += 32)
        for (int k = 0; k < 4; ++k) {
            quint64 word;
            std::memcpy(&word, data + at + 8 * k, sizeof word);
            lanes[k] |= word;
        }
    quint64 high = lanes[0] | lanes[1] | lanes[2] | lanes[3];
    for (; at < size; ++at)
        high |= quint8(data[at]);
    return (high & 0x8080808080808080ull) == 0;
}

KXSidecarXMLFile* fileOf(void* context)
{
    return static_cast<KXSidecarXMLFile*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

QString fromXml(const xmlChar* text)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

void onStartElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                    int attributeCount, int, const xmlChar** attributes)
{
    KXSidecarXMLFile::Attributes values;
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar* const* a = attributes + 5 * i;
        values.insert(fromXml(a[0]), QString::fromUtf8(reinterpret_cast<const char*>(a[3]), a[4] - a[3]));
    }
    KXSidecarXMLFile* file = fileOf(context);
    // libxml2's push parser does not bound the depth itself: a document of millions of nested
    // elements would grow the stacks without end.
    if (file->tagsStack().size() >= KXSidecarXMLFile::kMaximumDepth) {
        const auto* parser = static_cast<xmlParserCtxtPtr>(context);
        file->parseErrorOccurred(XML_ERR_INTERNAL_ERROR,
                                 QStringLiteral("elements nested deeper than %1").arg(KXSidecarXMLFile::kMaximumDepth),
                                 xmlSAX2GetLineNumber(const_cast<xmlParserCtxtPtr>(parser)),
                                 xmlSAX2GetColumnNumber(const_cast<xmlParserCtxtPtr>(parser)));
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
        return;
    }
    file->elementStarted(fromXml(localName), values);
}

void onEndElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*)
{
    fileOf(context)->elementEnded(fromXml(localName));
}

void onCharacters(void* context, const xmlChar* characters, int length)
{
    fileOf(context)->foundCharacters(QByteArrayView(reinterpret_cast<const char*>(characters), length));
}

// An entity reference that was not replaced: its text is not read.
void onReference(void*, const xmlChar*) {}

#if LIBXML_VERSION >= 21200
void onStructuredError(void* context, const xmlError* error)
#else
void onStructuredError(void* context, xmlError* error)
#endif
{
    if (!error || error->level < XML_ERR_ERROR)
        return;
    const QString message = QString::fromUtf8(error->message ? error->message : "").trimmed();
    fileOf(context)->parseErrorOccurred(error->code, message, error->line, error->int2);
}

} // namespace

bool KXSidecarXMLFile::initWithPath(const QString& path)
{
    mTagsStack.clear();
    mAttributeStack.clear();
    mCurrentStringValue.clear();
    return XBSidecarFile::initWithPath(path);
}

bool KXSidecarXMLFile::parseXMLFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        kpLogFormat(QStringLiteral("ERROR: Couldn't read %@: %@"), path, file.errorString());
        return false;
    }
    // The file is read in the parser's pieces, never whole.
    const Outcome outcome = parsePieces([&](QByteArray& next) {
        next = file.read(kParseChunkSize);
        return next.isEmpty() && file.error() != QFileDevice::NoError ? -1 : next.size();
    });
    switch (outcome) {
    case Outcome::Parsed:
        return true;
    case Outcome::ReadFailed:
        kpLogFormat(QStringLiteral("ERROR: Couldn't read %@: %@"), path, file.errorString());
        return false;
    case Outcome::NotUTF8:
        kpLogFormat(QStringLiteral("ERROR: Couldn't read %@: %@"), path, QStringLiteral("the file is not UTF-8 text"));
        return false;
    case Outcome::NotParsed:
        break;
    }
    kpLogFormat(QStringLiteral("ERROR: Couldn't parse file: %@"), path);
    return false;
}

bool KXSidecarXMLFile::parseXMLData(const QByteArray& data)
{
    qsizetype at = 0;
    const Outcome outcome = parsePieces([&](QByteArray& next) {
        next = data.mid(at, kParseChunkSize);
        at += next.size();
        return next.size();
    });
    if (outcome == Outcome::Parsed)
        return true;
    if (outcome == Outcome::NotUTF8) {
        kpLogFormat(QStringLiteral("ERROR: Couldn't read xml data: %@"),
                    QStringLiteral("%1 bytes that are not UTF-8").arg(data.size()));
        return false;
    }
    kpLogFormat(QStringLiteral("ERROR: Couldn't parse string: %@"), excerpt(QString::fromUtf8(data.left(1024))));
    return false;
}

bool KXSidecarXMLFile::parseString(const QString& string, QStringConverter::Encoding encoding)
{
    QByteArray bytes;
    if (encoding == QStringConverter::Utf8) {
        bytes = string.toUtf8();
    } else {
        // Another encoding: the bytes it makes, which the document's declaration must name.
        QStringEncoder encoder(encoding);
        bytes = encoder(string);
        if (encoder.hasError())
            return false;
    }
    qsizetype at = 0;
    return parsePieces(
               [&](QByteArray& next) {
                   next = bytes.mid(at, kParseChunkSize);
                   at += next.size();
                   return next.size();
               },
               encoding == QStringConverter::Utf8) == Outcome::Parsed;
}

KXSidecarXMLFile::Outcome KXSidecarXMLFile::parsePieces(const std::function<qsizetype(QByteArray&)>& nextPiece, bool checkUTF8)
{
    xmlSAXHandler handler;
    xmlSAXVersion(&handler, 2);
    // Entity declarations are kept by libxml2's own handlers (so a reference to a declared
    // entity is well formed); everything that would build a tree or load a file is ours or off.
    handler.startElement = nullptr;
    handler.endElement = nullptr;
    handler.startElementNs = onStartElement;
    handler.endElementNs = onEndElement;
    handler.characters = onCharacters;
    handler.cdataBlock = onCharacters;
    handler.ignorableWhitespace = onCharacters;
    handler.reference = onReference;
    handler.externalSubset = nullptr;
    handler.comment = nullptr;
    handler.processingInstruction = nullptr;
    handler.serror = onStructuredError;
    handler.error = nullptr;
    handler.warning = nullptr;
    handler.fatalError = nullptr;

    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
    if (!context)
        return Outcome::NotParsed;
    context->_private = this;
    // No entity substitution and no DTD loading (external entities stay unread), no network.
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    mParser = context;
    mTagsStack.clear();
    mAttributeStack.clear();
    mCurrentStringValue.clear();

    // Each piece is checked to be UTF-8 (a sequence may straddle two) before the parser sees it.
    QStringDecoder decoder(QStringDecoder::Utf8);
    Outcome outcome = Outcome::Parsed;
    QByteArray piece;
    bool failed = false;
    bool asciiSoFar = true;
    for (;;) {
        const qsizetype size = nextPiece(piece);
        if (size < 0) {
            outcome = Outcome::ReadFailed;
            break;
        }
        if (size == 0)
            break;
        // An element's text is gathered in one buffer, kept between elements: room for the first
        // piece spares the growth of a long text.
        if (mCurrentStringValue.capacity() < size)
            mCurrentStringValue.reserve(size);
        // ASCII is UTF-8: while every piece so far has been, the decoder holds no partial
        // sequence and need not see this one.
        asciiSoFar = asciiSoFar && isASCII(QByteArrayView(piece).first(size));
        if (checkUTF8 && !asciiSoFar) {
            // Decoded into a small reused buffer, a few KiB at a time: only the check is wanted.
            constexpr qsizetype kStep = 4096;
            QChar scratch[kStep + 8];
            for (qsizetype at = 0; at < size; at += kStep)
                decoder.appendToBuffer(scratch, QByteArrayView(piece).sliced(at, std::min(kStep, size - at)));
            if (decoder.hasError()) {
                outcome = Outcome::NotUTF8;
                break;
            }
        }
        if (xmlParseChunk(context, piece.constData(), int(size), 0) != 0) {
            failed = true;
            break;
        }
    }
    if (outcome == Outcome::Parsed) {
        if (!failed)
            failed = xmlParseChunk(context, nullptr, 0, 1) != 0;
        if (failed || !context->wellFormed || context->errNo != XML_ERR_OK)
            outcome = Outcome::NotParsed;
    }
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
    mParser = nullptr;
    mTagsStack.clear();
    mAttributeStack.clear();
    mCurrentStringValue.clear();
    return outcome;
}

void KXSidecarXMLFile::elementStarted(const QString& name, const Attributes& attributes)
{
    mAttributeStack.append(attributes);
    mTagsStack.append(name);
    mCurrentStringValue.truncate(0);
}

void KXSidecarXMLFile::foundCharacters(QByteArrayView characters)
{
    mCurrentStringValue.append(characters);
}

void KXSidecarXMLFile::elementEnded(const QString&)
{
    popElement();
}

void KXSidecarXMLFile::popElement()
{
    if (!mTagsStack.isEmpty())
        mTagsStack.removeLast();
    if (!mAttributeStack.isEmpty())
        mAttributeStack.removeLast();
    // A parent does not see its children's text as its own.
    mCurrentStringValue.truncate(0);
}

void KXSidecarXMLFile::parseErrorOccurred(int code, const QString& description, int line, int column)
{
    kpLogFormat(QStringLiteral("ERROR: Parsing error: %ld Description: %@, Line: %ld, Column: %ld"), long(code), description,
                long(line), long(column));
}
