/*
 * Turns a version's clip data and grade parameters into the text of a Motion project and saves it
 * beside the movie. createMotionSetupForVersion() gathers the numbers, lets filtersForParameters()
 * build the filter objects and hands both to a KXMotionExporter. Its writeStringToPath() asks
 * stringFromTemplate() for the text, which merges globalValues() and filtersText() into one table
 * for kxFill(). The exporter's members are set in the constructor and only read afterwards, so its
 * methods can be called in whatever order and repeatedly.
 */
#include "app/exchange/formats/KXMotionExporter.h"

#include "app/exchange/formats/KXExchangeText.h"
#include "jobs/engine/KXVideoVersionPlayableExtensions.h"
#include "logging/KULogger.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/rendering/KRTimelineItem.h"
#include "shared/media/KXFilterFactory.h"
#include "utilities/colour/KUColorSpaceController.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <cmath>

namespace {

const QString kxFiltersPlaceholder = QStringLiteral("FILTERS");

// Whole values below 1e15 go through an integer, so that 1920.0 is written as "1920" without
// fraction or exponent; others take the shortest text that reads back as the same double, such as
// "23.976".
QString kxPlainNumber(double value)
{
    // The finite test comes first because converting an infinity or a NaN to qint64 is undefined.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// One pass over "%%_NAME_%%" tokens (any characters but "%" in the name): values are never
// scanned again; unknown tokens stay.
QString kxFill(const QString& text, const QHash<QString, QString>& values)
{
    // With FPS set to 24, "a %%_FPS_%% b" gives start 2, end 8 and key "FPS"; "a " and "24" are
    // appended and scanning goes on at 11, behind the token.
    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    while (true) {
        const qsizetype start = text.indexOf(QLatin1String("%%_"), position);
        if (start < 0)
            break;
        const qsizetype end = text.indexOf(QLatin1String("_%%"), start + 3);
        // Without a closing mark from here on, no later token can be complete either, so the rest
        // is copied as it stands.
        if (end < 0)
            break;
        const QString key = text.mid(start + 3, end - start - 3);
        const auto found = values.constFind(key);
        if (key.contains(QLatin1Char('%')) || found == values.constEnd()) {
            // Only one "%" is passed over, not the whole stretch, because a real token may begin
            // inside it: in "%%_A %%_FPS_%%" the first key found is "A %%_FPS", and the rescan
            // then meets the FPS token. Each round moves the position forward, so the loop ends.
            out += QStringView(text).mid(position, start + 1 - position);
            position = start + 1;
            continue;
        }
        out += QStringView(text).mid(position, start - position);
        out += *found;
        position = end + 3;
    }
    out += QStringView(text).mid(position);
    return out;
}

} // namespace

// The texts are kept raw; escaping is left to globalValues(). The filter pointers must not be
// null, since filtersText() dereferences each one.
KXMotionExporter::KXMotionExporter(QList<KXMotionXMLFilterRef> filters, const QString& srcName, const QString& srcPath,
                                   double inTime, double outTime, double width, double height, double duration, double fps)
    : mFilters(std::move(filters)), mSrcFile(srcName), mSrcPath(srcPath), mInTime(inTime), mOutTime(outTime), mWidth(width),
      mHeight(height), mDuration(duration), mFps(fps)
{
}

QHash<QString, QString> KXMotionExporter::globalValues() const
{
    // The path is escaped twice for two readers: as a URL, where a space becomes %20, and then as
    // XML, because an ampersand may stand unencoded in a URL path.
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(mSrcPath).toEncoded(QUrl::FullyEncoded));
    // The two neighbouring values count from the duration cut to a whole number, so 100.0 gives
    // "99" and "101", while DURATION itself keeps a fraction.
    const qint64 duration = qint64(mDuration);
    // The rate is written with six significant digits, so 30000/1001 becomes "29.97"; a rate of
    // zero or less falls back to "24".
    return {
        {QStringLiteral("SRC_NAME"), KXExchangeText::xmlEscaped(mSrcFile)},
        {QStringLiteral("SRC_PATH"), KXExchangeText::xmlEscaped(url)},
        {QStringLiteral("INTIME"), kxPlainNumber(mInTime)},
        {QStringLiteral("OUTTIME"), kxPlainNumber(mOutTime)},
        {QStringLiteral("WIDTH"), kxPlainNumber(mWidth)},
        {QStringLiteral("HEIGHT"), kxPlainNumber(mHeight)},
        {QStringLiteral("DURATION"), kxPlainNumber(mDuration)},
        {QStringLiteral("DURATION-1"), QString::number(duration - 1)},
        {QStringLiteral("DURATION+1"), QString::number(duration + 1)},
        {QStringLiteral("TIMECODEVALUE"), QStringLiteral("0")},
        // The template's timing is in the clip's frames, so it takes the clip's rate.
        {QStringLiteral("FPS"), QString::asprintf("%g", mFps > 0 ? mFps : 24.0)},
    };
}

// The fragments are joined without separators since each ends with its own line feed, and they are
// not escaped again because their attributes already are. No filters give an empty text, which
// makes the placeholder vanish.
QString KXMotionExporter::filtersText() const
{
    QString text;
    for (const KXMotionXMLFilterRef& filter : mFilters)
        text += filter->stringValue();
    return text;
}

// The FILTERS token is not in this table, so it stays in the result for the other method.
QString KXMotionExporter::stringByReplacingGlobalsInXMLTemplateString(const QString& text) const
{
    return kxFill(text, globalValues());
}

// Fills the FILTERS token alone; the global tokens stay, being unknown to this table.
QString KXMotionExporter::stringByReplacingFiltersInXMLTemplateString(const QString& text) const
{
    return kxFill(text, {{kxFiltersPlaceholder, filtersText()}});
}

std::optional<QString> KXMotionExporter::stringFromTemplate() const
{
    const std::optional<QString> text = KXExchangeText::loadResource(templateName(), templateType());
    if (!text) {
        KU_LOG_ERROR(QStringLiteral("xandorack"), QStringLiteral("couldn't load Motion template"));
        return std::nullopt;
    }
    // Both passes at once, so that no value is scanned as template text.
    QHash<QString, QString> values = globalValues();
    // FILTERS is no key of globalValues(), so this adds an entry and replaces none. A clip named
    // "%%_FILTERS_%%" therefore keeps that name in the project.
    values.insert(kxFiltersPlaceholder, filtersText());
    return kxFill(*text, values);
}

bool KXMotionExporter::writeStringToPath(const QString& path, QString* error) const
{
    const std::optional<QString> text = stringFromTemplate();
    if (!text) {
        if (error)
            *error = QStringLiteral("The Motion template could not be read.");
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so an older
    // project survives a failed write.
    QSaveFile file(path);
    const QByteArray bytes = text->toUtf8();
    // The order matters: a short write skips commit(), and the unfinished file is then dropped.
    // The length compared is that of the UTF-8 bytes, not of the characters.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        KU_LOG_ERROR(QStringLiteral("xandorack"),
                     QStringLiteral("couldn't write Motion project %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

namespace KXMotionSetup {

namespace {

// A float is limited to seven significant digits because widening it to double shows its rounding:
// 1.2f would otherwise come out as 1.2000000476837158 instead of "1.2". Types other than float and
// double use QVariant's own text.
QString kxNumberText(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::Float)
        return QString::number(double(value.toFloat()), 'g', 7);
    if (value.metaType().id() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return value.toString();
}

// The parameter's constructor raises on a null value or an identifier of 0, so callers must pass
// neither.
KXMotionXMLParameterRef kxSimple(const char* name, std::uint32_t identifier, const QString& value)
{
    return std::make_shared<KXMotionXMLSimpleParameter>(QString::fromLatin1(name), identifier, value);
}

} // namespace

// The version must already be owned by a shared pointer, or shared_from_this() fails. The grade is
// read from a timeline item made of the flattened version, and the version's constness is cast
// away only to obtain the shared pointer.
QVariantMap filterFactoryParameters(const KXVideoVersion& version)
{
    auto shared = std::dynamic_pointer_cast<KXVideoVersion>(const_cast<KXVideoVersion&>(version).shared_from_this());
    auto item = KRTimelineItem::initWithPlayable(KXVideoVersionPlayableExtensions::flattenedPlayable(shared));
    return KXFilterFactory::sharedFactory()->filterParametersForTimelineItem(*item);
}

// The two filters are decided separately: saturation alone yields the first, and the second needs
// all nine of its keys. The list may thus hold none, one or two filters, with "Color Controls"
// ahead when both are there.
QList<KXMotionXMLFilterRef> filtersForParameters(const QVariantMap& parameters, std::uint32_t inPoint, std::uint32_t outPoint)
{
    QList<KXMotionXMLFilterRef> filters;
    const QVariant saturation = parameters.value(QStringLiteral("inputSaturation"));
    if (saturation.isValid()) {
        auto filter = std::make_shared<KXMotionXMLFilter>(QStringLiteral("Color Controls"), QStringLiteral("10077"),
                                                          QStringLiteral("1D8C5E19-1BBF-11D9-94CD-000A95DF1816"), 2);
        filter->setInPoint(inPoint);
        filter->setOutPoint(outPoint);
        // Only the saturation comes from the grade; brightness and contrast are written as the
        // constants 0 and 1.
        filter->setParameters({kxSimple("Brightness", 3, QStringLiteral("0")), kxSimple("Contrast", 4, QStringLiteral("1")),
                               kxSimple("Saturation", 2, kxNumberText(saturation))});
        filters.append(filter);
    }
    // Both arrays are read with the same index, so their order and the loop's bound of 9 have to
    // change together.
    static const char* const keys[] = {"inputLiftR",  "inputLiftG", "inputLiftB", "inputGammaR", "inputGammaG",
                                       "inputGammaB", "inputGainR", "inputGainG", "inputGainB"};
    static const char* const names[] = {"LiftR", "LiftG", "LiftB", "GammaR", "GammaG", "GammaB", "GainR", "GainG", "GainB"};
    QList<KXMotionXMLParameterRef> lgg;
    for (int i = 0; i < 9; ++i) {
        const QVariant value = parameters.value(QString::fromLatin1(keys[i]));
        // One missing key drops the whole lift, gamma and gain filter, while a saturation filter
        // already made is still returned.
        if (!value.isValid())
            return filters;
        // Identifiers follow the array position plus 2, so "LiftR" gets 2 and "GainB" gets 10.
        lgg.append(kxSimple(names[i], std::uint32_t(i + 2), KXExchangeText::cNumber(double(value.toFloat()))));
    }
    auto filter = std::make_shared<KXMotionXMLFilter>(QStringLiteral("KorvaneLGG"), QStringLiteral("10075"),
                                                      QStringLiteral("1887D43C-1BBF-11D9-94CD-000A95DF1816"), 2);
    filter->setInPoint(inPoint);
    filter->setOutPoint(outPoint);
    filter->setParameters(lgg);
    filters.append(filter);
    return filters;
}

QString projectPathForMoviePath(const QString& moviePath)
{
    const qsizetype slash = moviePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = moviePath.lastIndexOf(QLatin1Char('.'));
    // The dot counts only inside the file name and not as its first character. "/m/a.mov" has
    // slash 2 and dot 4 and becomes "/m/a.motn"; "/m.d/clip" and "/m/.mov" keep their full text
    // and get the extension appended.
    const QString stem = dot > slash + 1 ? moviePath.left(dot) : moviePath;
    return stem + QStringLiteral(".motn");
}

// A version without a clip still gets a project: its own name is used, and size, duration and rate
// are 0, the last of which the exporter replaces by 24.
QString createMotionSetupForVersion(const KXVideoVersion& version, const QString& moviePath, QString* error,
                                    const ParameterSource& parameters)
{
    const KXVideoClipRef clip = version.videoClip();
    const qint64 duration = clip ? clip->duration().value_or(0) : 0;
    // An absent point and a stored -1 are treated alike: the in point becomes 0 and the out point
    // the clip's duration.
    const qint64 in = version.inPoint().value_or(-1);
    const qint64 out = version.outPointInclusive().value_or(-1);
    const qint64 inPoint = in == -1 ? 0 : in;
    const qint64 outPoint = out == -1 ? duration : out;
    // Points are held at 0 or above before the conversion to unsigned, as -5 would otherwise wrap
    // to 4294967291. The exporter below receives the signed values.
    const QList<KXMotionXMLFilterRef> filters = filtersForParameters(
        parameters(version), std::uint32_t(qMax<qint64>(inPoint, 0)), std::uint32_t(qMax<qint64>(outPoint, 0)));
    const KXMotionExporter exporter(filters, clip ? clip->name() : version.name(), moviePath, double(inPoint),
                                    double(outPoint), double(clip ? clip->pixelWidth().value_or(0) : 0),
                                    double(clip ? clip->pixelHeight().value_or(0) : 0), double(duration),
                                    clip ? clip->fps().value_or(0.0) : 0.0);
    const QString path = projectPathForMoviePath(moviePath);
    if (!exporter.writeStringToPath(path, error))
        return QString();
    return path;
}

// All values are texts, not numbers, so a component of 0.5 is stored as "0.500000"; the gamma does
// not depend on the colour.
QVariantMap paramDictionaryForColor(const KUColor& color)
{
    return {{QStringLiteral("Red"), KXExchangeText::cNumber(color.red())},
            {QStringLiteral("Green"), KXExchangeText::cNumber(color.green())},
            {QStringLiteral("Blue"), KXExchangeText::cNumber(color.blue())},
            {QStringLiteral("Opacity"), KXExchangeText::cNumber(color.alpha())},
            {QStringLiteral("Gamma"), QStringLiteral("2.2")}};
}

} // namespace KXMotionSetup
