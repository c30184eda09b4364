/*
 * Loads a one-dimensional curve from a text file: it skips a fixed header, takes the leading
 * number of each of the next 4096 lines and scales it to a float sample. A file that can't be
 * read, is too large, isn't UTF-8 or is too short is logged with its path and gives null. A sample
 * line without a usable number doesn't fail the load but counts as 0.
 */
#include "grading/model/KGCineAlta1DCurve.h"

#include "grading/model/KG3DLUT.h"
#include "logging/KULogger.h"

#include <QFile>
#include <QStringDecoder>
#include <charconv>
#include <cmath>

namespace {

// Together these make the 4103 lines that the check and its message ask for; change them together.
constexpr int kCineAltaHeaderLines = 7;
constexpr int kCineAltaSamples = 4096;

void cineAltaLogFailure(const QString& message, const QString& path)
{
    QVariantMap metaData = kuCallerMetaData(__PRETTY_FUNCTION__, __func__, nullptr);
    metaData.insert(QStringLiteral("class"), KGCineAlta1DCurve::staticClassName());
    metaData.insert(QStringLiteral("file"), path);
    KULogger::logMessage(message.arg(path), 0, QStringLiteral("error"), KGGradingModuleName, metaData);
}

// The line's leading decimal number, blanks before it skipped; 0 when there is none.
double cineAltaLeadingNumber(QStringView line)
{
    char buffer[128];
    int length = 0;
    for (QChar c : line) {
        if (length == int(sizeof buffer))
            break;
        buffer[length++] = c.unicode() < 0x80 ? char(c.unicode()) : '?';
    }
    const char* p = buffer;
    const char* end = buffer + length;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

} // namespace

std::shared_ptr<KGCineAlta1DCurve> KGCineAlta1DCurve::curveWithContentsOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        cineAltaLogFailure(QStringLiteral("can't read CineAlta curve file %1"), path);
        return nullptr;
    }
    if (file.size() > KG3DLUT::kMaximumFileSize) {
        cineAltaLogFailure(QStringLiteral("CineAlta curve file %1 is larger than 64 MiB"), path);
        return nullptr;
    }
    const QByteArray bytes = file.read(KG3DLUT::kMaximumFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > KG3DLUT::kMaximumFileSize) {
        cineAltaLogFailure(QStringLiteral("can't read CineAlta curve file %1"), path);
        return nullptr;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        cineAltaLogFailure(QStringLiteral("CineAlta curve file %1 is not UTF-8 text"), path);
        return nullptr;
    }
    // Splitting at LF alone leaves a CR at the end of each line in CR LF files, which does no harm
    // because parsing stops after the number. Lines past the 4103rd are ignored.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    if (lines.size() < kCineAltaHeaderLines + kCineAltaSamples) {
        cineAltaLogFailure(QStringLiteral("CineAlta curve file %1 has fewer than 4103 lines"), path);
        return nullptr;
    }
    QByteArray data(kCineAltaSamples * 4, Qt::Uninitialized);
    auto* samples = reinterpret_cast<float*>(data.data());
    for (int i = 0; i < kCineAltaSamples; ++i)
        samples[i] = float(cineAltaLeadingNumber(lines[kCineAltaHeaderLines + i]) / 4096.0);
    return std::make_shared<KGCineAlta1DCurve>(data, 1);
}
