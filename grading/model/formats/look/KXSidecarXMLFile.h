#pragma once

#include "mediafiles/XBFile.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <functional>

// An XML sidecar read with libxml2's event (SAX) parser fed in 64 KiB pieces: the open elements
// and their attributes are kept on two stacks and an element's text is gathered in
// currentStringValue, which may arrive in several pieces. External entities and DTDs are never
// loaded and the network is never used; subclasses act on elementEnded.
class KXSidecarXMLFile : public XBSidecarFile
{
    KP_OBJECT(KXSidecarXMLFile)
public:
    using Attributes = QMap<QString, QString>;

    // The size of the pieces the parser is fed.
    static constexpr qsizetype kParseChunkSize = 64 * 1024;
    // The deepest nesting read (libxml2's own limit for its pull parser); deeper is an error.
    static constexpr qsizetype kMaximumDepth = 256;

    // Sets the path and empties the stacks.
    bool initWithPath(const QString& path) override;

    // The file read as UTF-8 text and parsed; false with "ERROR: " lines otherwise.
    bool parseXMLFile(const QString& path);
    // The data checked to be UTF-8 and parsed; false with "ERROR: " lines otherwise.
    bool parseXMLData(const QByteArray& data);
    // The string in that encoding, parsed: the parser's result.
    bool parseString(const QString& string, QStringConverter::Encoding encoding = QStringConverter::Utf8);

    // Valid only while a parse runs (the libxml2 parser context).
    void* parser() const { return mParser; }
    const QStringList& tagsStack() const { return mTagsStack; }
    const QList<Attributes>& attributeStack() const { return mAttributeStack; }
    // The text as the parser gave it, UTF-8 (kept as bytes: a tone map's thousands of lines are
    // read from them without a conversion).
    QString currentStringValue() const { return QString::fromUtf8(mCurrentStringValue); }
    QByteArrayView currentUTF8Value() const { return mCurrentStringValue; }
    void setCurrentStringValue(const QString& value) { mCurrentStringValue = value.toUtf8(); }

    // Parser events. The base pushes the element and clears the text, appends characters, and
    // logs errors; elementEnded pops both stacks.
    virtual void elementStarted(const QString& name, const Attributes& attributes);
    virtual void foundCharacters(QByteArrayView utf8Characters);
    virtual void elementEnded(const QString& name);
    virtual void parseErrorOccurred(int code, const QString& description, int line, int column);

protected:
    void popElement();
    enum class Outcome { Parsed, NotParsed, NotUTF8, ReadFailed };
    // The pieces nextPiece gives (their size; 0 at the end, −1 for a read error) through the
    // parser, each checked to be UTF-8 first when asked.
    Outcome parsePieces(const std::function<qsizetype(QByteArray&)>& nextPiece, bool checkUTF8 = true);

private:
    void* mParser = nullptr;
    QStringList mTagsStack;
    QList<Attributes> mAttributeStack;
    QByteArray mCurrentStringValue;
};
