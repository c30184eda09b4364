/*
 * Writes each item to standard output as the current time, a colon and the message, in UTF-8. The
 * time is that of the writing, not the item's own, and comes from an ICU formatter that is opened
 * once per appender and then reused.
 */
#include "logging/KUPrintfLogAppender.h"

#include "platform/core/KPClassRegistry.h"

#include <cstdio>
#include <unicode/ucal.h>
#include <unicode/udat.h>

KP_REGISTER_CLASS(KUPrintfLogAppender, KUAbstractLogAppender);

struct KUPrintfLogAppender::Formatter
{
    UDateFormat* format = nullptr;
    Formatter()
    {
        UErrorCode status = U_ZERO_ERROR;
        format = udat_open(UDAT_MEDIUM, UDAT_SHORT, nullptr, nullptr, -1, nullptr, -1, &status);
        // Null marks a failed open: formattedNow() then returns an empty string and the line
        // starts with the colon.
        if (U_FAILURE(status)) format = nullptr;
    }
    ~Formatter()
    {
        if (format) udat_close(format);
    }
};

KUPrintfLogAppender::KUPrintfLogAppender() : KUPrintfLogAppender(0) {}

KUPrintfLogAppender::KUPrintfLogAppender(qint32 listeningLogLevel, const QString& applicationName,
                                         const QStringList& onlyForTags, const QStringList& onlyForModules)
    : KUAbstractLogAppender(listeningLogLevel, applicationName, onlyForTags, onlyForModules)
{
}

KUPrintfLogAppender::~KUPrintfLogAppender() = default;

QString KUPrintfLogAppender::formattedNow()
{
    if (!mFormatter) mFormatter = std::make_unique<Formatter>();
    if (!mFormatter->format) return {};
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    // A text longer than the 128 units sets an overflow error, so past the check below length fits
    // the buffer.
    const int32_t length = udat_format(mFormatter->format, ucal_getNow(), buffer, 128, nullptr, &status);
    if (U_FAILURE(status)) return {};
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

void KUPrintfLogAppender::addLogItem(const KULogItemRef& item)
{
    if (!item) return;
    const QByteArray line =
        (formattedNow() + QStringLiteral(": ") + item->message() + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed per item, so the line does not wait in the buffer.
    std::fflush(stdout);
}
