#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// An element of a logging XML file as the readers see it: name, attributes, the text directly
// inside it (trimmed) and its child elements.
struct KIDLogXMLElement
{
    QString name;
    QHash<QString, QString> attributes;
    QString text;
    std::vector<std::unique_ptr<KIDLogXMLElement>> children;
    const KIDLogXMLElement* parent = nullptr;

    const KIDLogXMLElement* firstChild(const QString& childName) const;
    // The child element's text, else the attribute of that name; null when neither exists.
    QString childTextOrAttribute(const QString& key) const;
};

// Reads a logging XML file into elements with libxml2's reader: no network, no entity
// substitution, no DTD loading, so external entities are never read. Files above maxFileSize
// are refused unread. A file that cannot be read or is not well-formed gives no root and one
// error log line naming the file (with the line and libxml2's message when it has them).
namespace KIDLogXMLDocument {
inline constexpr qint64 maxFileSize = 64 * 1024 * 1024;
std::unique_ptr<KIDLogXMLElement> read(const QString& path, const QString& readerName);

// A number written in the C locale; null for anything else (a decimal comma included).
QVariant numberFromText(const QString& text, bool integer);
// "1", "true", "yes" (any case) and a non-zero number are true; "0", "false", "no" false; null
// otherwise.
QVariant booleanFromText(const QString& text);
} // namespace KIDLogXMLDocument
