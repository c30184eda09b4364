/*
 * Loads template text and prepares the values that go into it. A writer reads a template with
 * loadResource, cleans its values with xmlEscaped and withoutControlCharacters, and hands both to
 * fillPlaceholders, which neither escapes nor cleans anything itself. The functions keep no state
 * between calls, apart from a constant.
 */
#include "app/exchange/formats/KXExchangeText.h"

#include "platform/core/KPBundle.h"

#include <QFile>

namespace KXExchangeText {

QString pathForResource(const QString& name, const QString& type)
{
    const QString main = KPBundle::mainBundle().pathForResource(name, type);
    if (!main.isEmpty())
        return main;
    const KPBundle* own = KPBundle::bundleNamed(QStringLiteral("XandorackExchange"));
    return own ? own->pathForResource(name, type) : QString();
}

std::optional<QString> loadResource(const QString& name, const QString& type)
{
    const QString path = pathForResource(name, type);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    // Bytes that aren't valid UTF-8 decode to replacement characters, which encode to other bytes;
    // comparing the round trip catches this without a separate decoder state.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

namespace {

// ASCII only, so a lower-case letter ends the name and "%%_in_%%" is left as text. The "_" counts
// as a name character, so the scan also runs over the one that closes the token.
bool kxIsNameCharacter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           c == QLatin1Char('_');
}

} // namespace

QString fillPlaceholders(const QString& text, const QHash<QString, QString>& values)
{
    static const QString open = QStringLiteral("%%_");
    QString out;
    out.reserve(text.size() + text.size() / 2);
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype start = text.indexOf(open, position);
        if (start < 0)
            break;
        // The token's name runs over name characters up to "%%"; its last character is the "_".
        qsizetype end = start + open.size();
        while (end < text.size() && kxIsNameCharacter(text.at(end)))
            ++end;
        // For "%%_IN_%%" at 0 the scan stops at 6: two "%" follow, the "_" before them is at 5,
        // and 5 > 2 shows it isn't the opening one. In "%%_%%" that "_" is at 2, so it is no
        // token.
        const bool closed = end + 1 < text.size() && text.at(end) == QLatin1Char('%') &&
                            text.at(end + 1) == QLatin1Char('%') && text.at(end - 1) == QLatin1Char('_') &&
                            end - 1 > start + 2;
        // Moves on by one character only, because a real token may start inside the rejected
        // stretch: in "%%_A%%_IN_%%" the second search finds "%%_IN_%%" at 4.
        if (!closed) {
            out += QStringView(text).mid(position, start + 1 - position);
            position = start + 1;
            continue;
        }
        const QString token = text.mid(start, end + 2 - start);
        out += QStringView(text).mid(position, start - position);
        const auto found = values.constFind(token);
        out += found != values.cend() ? *found : token;
        position = end + 2;
    }
    out += QStringView(text).mid(position);
    return out;
}

QString xmlEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Each source character is looked at once, so the "&" of an inserted entity is not escaped
    // again.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#x27;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString withoutControlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Works on whole code points, since the category of a character outside the basic plane can't
    // be read from half of its surrogate pair.
    const auto ucs4 = text.toUcs4();
    for (char32_t code : ucs4) {
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_NotAssigned ||
            QChar::isNonCharacter(code) || category == QChar::Other_Surrogate)
            continue;
        if (QChar::requiresSurrogates(code)) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(char16_t(code));
        }
    }
    return out;
}

QString cNumber(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace KXExchangeText
