#pragma once

#include <QHash>
#include <QString>
#include <optional>

// Text helpers of the exchange writers: their template resources, the one-pass filling of
// "%%_NAME_%%" placeholders, XML escaping, the removal of control and illegal characters, and
// numbers in the C locale.
namespace KXExchangeText {

// The resource "<name>.<type>" of the program's resources, else of this library's
// (share/korvane/XandorackExchange); empty when there is none.
QString pathForResource(const QString& name, const QString& type);
// The resource read as UTF-8; nothing when it is missing, unreadable or not UTF-8.
std::optional<QString> loadResource(const QString& name, const QString& type);

// Scans the text once for "%%_NAME_%%" tokens (upper-case letters, digits and "_") and puts
// each token's value in its place; tokens without a value stay as they are. Values are never
// scanned again, so a value that reads like a placeholder is written as it stands.
QString fillPlaceholders(const QString& text, const QHash<QString, QString>& values);

// "&" to "&amp;" first, then '"', "'", "<" and ">".
QString xmlEscaped(const QString& text);
// Without control and format characters (categories Cc and Cf: tabs and line breaks among
// them), noncharacters and unassigned code points.
QString withoutControlCharacters(const QString& text);

// "%f" and "%.3f", "%.1f" in the C locale whatever LC_NUMERIC says.
QString cNumber(double value, int decimals = 6);

} // namespace KXExchangeText
