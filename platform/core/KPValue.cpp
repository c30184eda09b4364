/*
 * Classifies QVariant values and turns them into readable text. kpDescription() tests for missing,
 * null and number first, then switches on the built-in types, and last compares the program's own
 * types. Lists and maps recurse through memberDescription(), which quotes strings where needed and
 * passes other values back with a deeper indent. The functions share no state.
 */
#include "platform/core/KPValue.h"

#include "platform/core/KPError.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

QVariant kpNull()
{
    return QVariant::fromValue(KPNull{});
}

bool kpIsNull(const QVariant& value)
{
    // Matches the marker type only; an invalid QVariant is not null here, which is why
    // kpIsNullOrMissing() tests for both.
    return value.metaType() == QMetaType::fromType<KPNull>();
}

bool kpIsNullOrMissing(const QVariant& value)
{
    return !value.isValid() || kpIsNull(value);
}

bool kpIsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    // Booleans count as numbers, and kpNumberText() writes them as 1 or 0. Text made of digits
    // does not count.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString kpNumberText(const QVariant& number)
{
    switch (number.typeId()) {
    case QMetaType::Bool:
        return number.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        return QString::number(number.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float: {
        // The shortest text that reads back as the same float ("0.1", not the double's digits).
        const float f = number.toFloat();
        // Nine significant digits are enough for any float, so the loop tries fewer first: 0.1f
        // succeeds with one digit, 1/3 needs eight (0.33333334). NaN never equals itself and ends
        // at the last return.
        for (int precision = 1; precision < 9; ++precision) {
            const QString text = QString::number(double(f), 'g', precision);
            if (text.toFloat() == f)
                return text;
        }
        return QString::number(double(f), 'g', 9);
    }
    // Unsigned types go their own way, because values above 9223372036854775807 do not fit the
    // signed conversion below.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(number.toULongLong());
    default:
        return QString::number(number.toLongLong());
    }
}

namespace {

QString indentText(int level)
{
    return QString(level * 4, QLatin1Char(' '));
}

// Collection members are quoted unless they consist of plain word characters.
QString quotedIfNeeded(const QString& s)
{
    // An empty string is quoted, as it would otherwise vanish from the output.
    bool plain = !s.isEmpty();
    for (QChar c : s) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('/'))) {
            plain = false;
            break;
        }
    }
    if (plain)
        return s;
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        // Only the prefix is added here and the character itself follows below, so a"b becomes
        // "a\"b". A newline is replaced as a whole, which is why its branch skips the final
        // append.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
            continue;
        }
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Strings are quoted only as members; at the top level kpDescription() returns them unchanged.
QString memberDescription(const QVariant& v, int indent)
{
    if (v.typeId() == QMetaType::QString)
        return quotedIfNeeded(v.toString());
    return kpDescription(v, indent);
}

} // namespace

QString kpDescription(const QVariant& value)
{
    return kpDescription(value, 0);
}

QString kpDescription(const QVariant& value, int indent)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    if (kpIsNull(value))
        return QStringLiteral("<null>");
    if (kpIsNumber(value))
        return kpNumberText(value);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray: {
        const QByteArray hex = value.toByteArray().toHex();
        QString out = QStringLiteral("<");
        // Eight hex digits, thus four bytes, per group: the bytes 01 02 03 04 05 give <01020304
        // 05>, and empty data gives <>.
        for (qsizetype i = 0; i < hex.size(); i += 8) {
            if (i > 0)
                out += QLatin1Char(' ');
            out += QString::fromLatin1(hex.mid(i, 8));
        }
        return out + QLatin1Char('>');
    }
    case QMetaType::QDateTime:
        // The conversion to UTC is what makes the fixed +0000 suffix true.
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QStringLiteral(" +0000");
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithoutBraces).toUpper();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return QStringLiteral("(\n") + indentText(indent) + QStringLiteral(")");
        QString out = QStringLiteral("(\n");
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Members stand one level deeper than the brackets. The opening bracket gets no
            // indent, since the caller has already written the start of that line; the closing one
            // is indented to the caller's level.
            out += indentText(indent + 1) + memberDescription(list.at(i), indent + 1);
            out += (i + 1 < list.size()) ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        return out + indentText(indent) + QLatin1Char(')');
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A hash is converted to a map too, so keys come out sorted and the text does not depend
        // on hash order.
        const QVariantMap map = value.toMap();
        QString out = QStringLiteral("{\n");
        for (auto it = map.begin(); it != map.end(); ++it)
            out += indentText(indent + 1) + quotedIfNeeded(it.key()) + QStringLiteral(" = ") +
                   memberDescription(it.value(), indent + 1) + QStringLiteral(";\n");
        return out + indentText(indent) + QLatin1Char('}');
    }
    default:
        break;
    }
    // These types get their ids at run time, so they cannot be case labels and are compared after
    // the switch.
    if (value.metaType() == QMetaType::fromType<KPError>())
        return value.value<KPError>().description();
    if (value.metaType() == QMetaType::fromType<KPObjectRef>()) {
        const KPObjectRef object = value.value<KPObjectRef>();
        return object ? object->description() : QStringLiteral("(null)");
    }
    // Last resort: the type's own string conversion, else its name in angle brackets.
    if (value.canConvert<QString>())
        return value.toString();
    return QStringLiteral("<%1>").arg(QString::fromLatin1(value.metaType().name()));
}
