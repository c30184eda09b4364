/*
 * Formats text in two ways that both run under KPCLocaleScope, so a decimal comma of the user's
 * locale does not reach the output. kpCFormat() hands its arguments straight to vsnprintf().
 * kpFormatList() parses each conversion itself, takes its values from the list in order, rebuilds
 * a small printf spec and passes it with a value of the matching C type to cPrint(). Text
 * conversions bypass printf and are padded as QString.
 */
#include "platform/core/KPFormat.h"

#include "platform/core/KPValue.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

locale_t kpCLocale()
{
    // Made on first use and kept for the life of the process, so scopes on different threads can
    // share the one object.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

namespace {

// The spec must hold exactly one conversion, and it must fit T, because snprintf() cannot check
// the type.
template <typename T> std::string cPrint(const std::string& spec, T value)
{
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    if (n < 0)
        return {};
    // snprintf() returns the full length even when it cuts the text. 1e300 with %f needs 308
    // characters, so it misses the 128-byte buffer and is printed again into 309 bytes, the last
    // for the terminator.
    if (size_t(n) < sizeof buffer)
        return std::string(buffer, size_t(n));
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(size_t(n));
    return big;
}

qlonglong signedValue(const QVariant& v)
{
    // The cast drops the fraction as C does, so 2.9 gives 2, where QVariant's own conversion would
    // round to 3.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qlonglong(v.toDouble());
    if (v.typeId() == QMetaType::QString)
        return v.toString().toLongLong();
    return v.toLongLong();
}

QString padded(const QString& text, int width, bool left)
{
    // Width is a minimum and never cuts: "abc" at width 5 gains two spaces, at width 2 it stays
    // whole. A width of 0 stands for none given.
    if (width <= text.size())
        return text;
    const QString pad(width - text.size(), QLatin1Char(' '));
    return left ? text + pad : pad + text;
}

} // namespace

// uselocale() affects only the calling thread and returns what was set before, so scopes nest. A
// scope must end on the thread that began it, in reverse order of creation.
KPCLocaleScope::KPCLocaleScope() : mPrevious(uselocale(kpCLocale())) {}

KPCLocaleScope::~KPCLocaleScope()
{
    uselocale(static_cast<locale_t>(mPrevious));
}

std::string kpCFormat(const char* format, ...)
{
    KPCLocaleScope scope;
    va_list ap;
    va_start(ap, format);
    va_list copy;
    // The first vsnprintf() uses up ap, so the second pass for long output needs its own copy,
    // taken beforehand.
    va_copy(copy, ap);
    char buffer[256];
    int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    std::string out;
    if (n >= 0 && size_t(n) < sizeof buffer) {
        out.assign(buffer, size_t(n));
    } else if (n >= 0) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, copy);
        out.resize(size_t(n));
    }
    va_end(copy);
    return out;
}

QString kpFormatList(const QString& format, const QVariantList& args)
{
    KPCLocaleScope scope;
    QString out;
    out.reserve(format.size() + 16 * args.size());
    qsizetype argIndex = 0;
    // Arguments that run out become invalid values rather than an error: %d then prints 0 and %s
    // prints (null).
    auto nextArg = [&]() -> QVariant { return argIndex < args.size() ? args.at(argIndex++) : QVariant(); };

    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        const qsizetype start = i;
        ++i;
        // A lone percent sign at the end is kept, so "50%" comes out unchanged.
        if (i >= n) {
            out += c;
            break;
        }
        std::string flags;
        while (i < n && QStringLiteral("-+ #0'").contains(format.at(i)))
            flags += char(format.at(i++).unicode());
        std::string width;
        if (i < n && format.at(i) == QLatin1Char('*')) {
            // A star takes its argument here, before the value itself is fetched, which keeps the
            // printf order of width, precision, value.
            width = std::to_string(int(signedValue(nextArg())));
            ++i;
        } else {
            while (i < n && format.at(i).isDigit())
                width += char(format.at(i++).unicode());
        }
        std::string precision;
        bool hasPrecision = false;
        if (i < n && format.at(i) == QLatin1Char('.')) {
            hasPrecision = true;
            ++i;
            if (i < n && format.at(i) == QLatin1Char('*')) {
                precision = std::to_string(int(signedValue(nextArg())));
                ++i;
            } else {
                while (i < n && format.at(i).isDigit())
                    precision += char(format.at(i++).unicode());
            }
        }
        // Length modifiers: hh h l ll q j z t L.
        int longness = 0; // 0 int, 1 short, 2 char, 3 64-bit
        // Modifiers are noted but not copied into the spec, since the values come from QVariant
        // and not from a C argument list. One h gives 1 and a second gives 2; any of the others
        // selects 64 bits.
        while (i < n) {
            const QChar m = format.at(i);
            if (m == QLatin1Char('l') || m == QLatin1Char('q') || m == QLatin1Char('j') || m == QLatin1Char('z') ||
                m == QLatin1Char('t') || m == QLatin1Char('L')) {
                longness = 3;
            } else if (m == QLatin1Char('h')) {
                longness = longness == 1 ? 2 : 1;
            } else {
                break;
            }
            ++i;
        }
        // The format ended inside a conversion, so the unfinished piece is copied from its percent
        // sign on.
        if (i >= n) {
            out += format.mid(start);
            break;
        }
        const char conv = char(format.at(i).unicode());
        // The conversion letter is still missing here: "%08.3f" yields "%08.3", and each case adds
        // the letter and the length that fit the type it passes.
        std::string spec = "%" + flags + width + (hasPrecision ? "." + precision : std::string());
        switch (conv) {
        case '%':
            out += QLatin1Char('%');
            break;
        case '@': {
            const QString text = kpDescription(nextArg());
            // Padding is done on the QString because printf would count UTF-8 bytes, and accented
            // text would come out too narrow.
            out += padded(text, width.empty() ? 0 : std::stoi(width), flags.find('-') != std::string::npos);
            break;
        }
        case 'd':
        case 'i': {
            // The value is narrowed as the modifier asks before it widens to int again: 70000 with
            // %hd prints 4464.
            const qlonglong v = signedValue(nextArg());
            if (longness == 3)
                out += QString::fromStdString(cPrint(spec + "lld", v));
            else if (longness == 1)
                out += QString::fromStdString(cPrint(spec + "d", int(short(v))));
            else if (longness == 2)
                out += QString::fromStdString(cPrint(spec + "d", int((signed char)(v))));
            else
                out += QString::fromStdString(cPrint(spec + "d", int(v)));
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            // A negative value wraps to the chosen size: -1 prints 4294967295 with %u and ff with
            // %hhx.
            const qulonglong v = qulonglong(signedValue(nextArg()));
            const std::string tail(1, conv);
            if (longness == 3)
                out += QString::fromStdString(cPrint(spec + "ll" + tail, (unsigned long long)v));
            else if (longness == 1)
                out += QString::fromStdString(cPrint(spec + tail, unsigned((unsigned short)v)));
            else if (longness == 2)
                out += QString::fromStdString(cPrint(spec + tail, unsigned((unsigned char)v)));
            else
                out += QString::fromStdString(cPrint(spec + tail, unsigned(v)));
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // The argument is a double whatever modifier was written; leaving an L in the spec
            // would make printf read a long double.
            out += QString::fromStdString(cPrint(spec + conv, nextArg().toDouble()));
            break;
        case 'c':
        case 'C': {
            const QVariant v = nextArg();
            // A string gives its first character, and any other value is taken as a UTF-16 code
            // unit.
            const QChar ch = v.typeId() == QMetaType::QString ? (v.toString().isEmpty() ? QChar() : v.toString().at(0)) : QChar(char16_t(v.toUInt()));
            out += padded(QString(ch), width.empty() ? 0 : std::stoi(width), flags.find('-') != std::string::npos);
            break;
        }
        case 's':
        case 'S': {
            const QVariant v = nextArg();
            QString text = v.isValid() ? (v.typeId() == QMetaType::QString ? v.toString() : kpDescription(v))
                                       : QStringLiteral("(null)");
            // Precision limits the text before padding: "%5.3s" of "Korvane" gives two spaces and
            // "Kor".
            if (hasPrecision && !precision.empty())
                text.truncate(std::stoi(precision));
            out += padded(text, width.empty() ? 0 : std::stoi(width), flags.find('-') != std::string::npos);
            break;
        }
        case 'p': {
            const quintptr v = quintptr(nextArg().toULongLong());
            // Of the flags and sizes only the width is kept; the # adds the 0x prefix to nonzero
            // addresses.
            out += QString::fromStdString(cPrint("%#" + width + "lx", (unsigned long)v));
            break;
        }
        default:
            // An unknown conversion is copied as it stands.
            out += format.mid(start, i - start + 1);
            break;
        }
    }
    return out;
}
