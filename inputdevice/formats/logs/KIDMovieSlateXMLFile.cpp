/*
 * Builds clips from a logging XML file. initWithPath reads the element tree, a recursive walk
 * finds the elements that look like entries, and each becomes a clip holding its values in a map
 * by key. Values come from a child element or, failing that, an attribute; times given as text are
 * turned into frames at the rate found for the entry. The tree must live through the walk, as the
 * rate lookup climbs its parent pointers, and is freed when initWithPath returns.
 */
#include "inputdevice/formats/logs/KIDMovieSlateXMLFile.h"

#include "inputdevice/formats/logs/KIDLogXMLDocument.h"
#include "platform/core/KPClassRegistry.h"
#include "utilities/timecode/KUCalc.h"

#include <QRegularExpression>
#include <cmath>

KP_REGISTER_CLASS(KIDMovieSlateXMLClip, KPObject);
KP_REGISTER_CLASS(KIDMovieSlateXMLFile, KPObject);

namespace {
const QStringList& kidTextKeys()
{
    static const QStringList keys{QStringLiteral("fileName"), QStringLiteral("cam"),  QStringLiteral("scene"),
                                  QStringLiteral("take"),     QStringLiteral("roll"), QStringLiteral("filter")};
    return keys;
}

bool kidIsEntry(const KIDLogXMLElement& element)
{
    // Only child elements count here: an element that has fileName just as an attribute is not
    // taken for an entry. The prefix takes in both timecodeIn and timecodeInFrame.
    for (const auto& child : element.children)
        if (child->name == QLatin1String("fileName") || child->name.startsWith(QLatin1String("timecodeIn")))
            return true;
    return false;
}

// The entry's own rate, else the nearest enclosing element's, else 24.
double kidFps(const KIDLogXMLElement& entry)
{
    // A rate that is missing, unreadable or not above 0 sends the search one level up: an entry
    // with 0 inside a root with 25 gets 25.
    for (const KIDLogXMLElement* element = &entry; element; element = element->parent) {
        const QVariant fps = KIDLogXMLDocument::numberFromText(element->childTextOrAttribute(QStringLiteral("fps")), false);
        if (fps.isValid() && fps.toDouble() > 0)
            return fps.toDouble();
    }
    return 24;
}

QVariant kidFrame(const KIDLogXMLElement& entry, const QString& frameKey, const QString& textKey, double fps)
{
    const QString frames = entry.childTextOrAttribute(frameKey);
    // A frame element or attribute that is present decides, even when its text is no number: the
    // result is then invalid and the timecode text is not tried.
    if (!frames.isNull())
        return KIDLogXMLDocument::numberFromText(frames, true);
    const QString text = entry.childTextOrAttribute(textKey);
    if (text.isNull())
        return QVariant();
    return KIDMovieSlateXMLFile::framesFromTimecodeText(text, fps);
}

QDateTime kidDate(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QDateTime();
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return date;
}

KIDMovieSlateXMLClipRef kidEntry(const KIDLogXMLElement& element)
{
    auto clip = std::make_shared<KIDMovieSlateXMLClip>();
    for (const QString& key : kidTextKeys()) {
        const QString text = element.childTextOrAttribute(key);
        if (!text.isNull())
            clip->setValue(key, text);
    }
    const double fps = kidFps(element);
    // Stored even when the file states no rate, so 24 on a clip may be the default.
    clip->setValue(QStringLiteral("fps"), fps);
    clip->setValue(QStringLiteral("timecodeInFrame"),
                   kidFrame(element, QStringLiteral("timecodeInFrame"), QStringLiteral("timecodeIn"), fps));
    clip->setValue(QStringLiteral("timecodeOutFrame"),
                   kidFrame(element, QStringLiteral("timecodeOutFrame"), QStringLiteral("timecodeOut"), fps));
    const QDateTime date = kidDate(element.childTextOrAttribute(QStringLiteral("dateCreated")));
    // Checked here because a QVariant holding an invalid QDateTime is itself valid, so setValue
    // would store it.
    if (date.isValid())
        clip->setValue(QStringLiteral("dateCreated"), date);
    clip->setValue(QStringLiteral("circledTake"),
                   KIDLogXMLDocument::booleanFromText(element.childTextOrAttribute(QStringLiteral("circledTake"))));
    clip->setValue(QStringLiteral("pictureRating"),
                   KIDLogXMLDocument::numberFromText(element.childTextOrAttribute(QStringLiteral("pictureRating")), true));
    // Comments in order: "comment" children of the entry, or of a "comments" element in it.
    QStringList comments;
    auto collect = [&comments](const KIDLogXMLElement& holder) {
        for (const auto& child : holder.children)
            if (child->name == QLatin1String("comment"))
                comments.append(child->text);
    };
    // Direct comments come first, then those of the first "comments" element, whatever their order
    // in the file; an empty comment adds an empty string.
    collect(element);
    if (const KIDLogXMLElement* holder = element.firstChild(QStringLiteral("comments")))
        collect(*holder);
    if (!comments.isEmpty())
        clip->setValue(QStringLiteral("comments"), comments);
    return clip;
}

void kidCollectEntries(const KIDLogXMLElement& element, QList<KIDMovieSlateXMLClipRef>& clips)
{
    if (kidIsEntry(element)) {
        clips.append(kidEntry(element));
        // The walk stops at an entry, so elements inside it never become clips of their own.
        return;
    }
    for (const auto& child : element.children)
        kidCollectEntries(*child, clips);
}
} // namespace

void KIDMovieSlateXMLClip::setValue(const QString& key, const QVariant& value)
{
    // A key is in the map only with a valid value; an invalid one also clears what was set before,
    // so callers can pass a missing value straight on.
    if (value.isValid())
        mValues.insert(key, value);
    else
        mValues.remove(key);
}

QVariant KIDMovieSlateXMLClip::valueForKey(const QString& key) const
{
    if (key == QLatin1String("displayName"))
        return displayName();
    const auto found = mValues.constFind(key);
    return found == mValues.cend() ? QVariant() : *found;
}

QString KIDMovieSlateXMLClip::displayName() const
{
    QStringList parts;
    if (!fileName().isEmpty())
        parts.append(fileName());
    if (value(QStringLiteral("scene")).isValid())
        parts.append(QStringLiteral("Scene %1").arg(value(QStringLiteral("scene")).toString()));
    if (value(QStringLiteral("take")).isValid())
        parts.append(QStringLiteral("Take %1").arg(value(QStringLiteral("take")).toString()));
    // The frame is used only when there is no file name, scene or take: a full name reads "A001 ·
    // Scene 5 · Take 2", a bare one "Frame 86400".
    if (parts.isEmpty() && timecodeInFrame().isValid())
        parts.append(QStringLiteral("Frame %1").arg(timecodeInFrame().toLongLong()));
    return parts.join(QStringLiteral(" · "));
}

QVariant KIDMovieSlateXMLFile::framesFromTimecodeText(const QString& text, double fps)
{
    static const QRegularExpression timecode(QStringLiteral("^(\\d{1,2}):(\\d{2}):(\\d{2})([:;.,])(\\d{2,3})$"));
    const QRegularExpressionMatch match = timecode.match(text.trimmed());
    if (!match.hasMatch())
        return QVariant();
    // "01:00:10;05" becomes "01:00:10.05" with drop on; ":" or "." before the frames leaves it
    // off. The separator has to be noted here, as the expression below no longer shows it.
    const bool drop = match.captured(4) == QLatin1String(";") || match.captured(4) == QLatin1String(",");
    // The calculator reads "hours:minutes:seconds.frames".
    const QString expression =
        QStringLiteral("%1:%2:%3.%4").arg(match.captured(1), match.captured(2), match.captured(3), match.captured(5));
    KUCalc calc;
    calc.setFrameRate(float(fps), drop);
    const QVariant frames = calc.evalPFToFrames(expression);
    if (!frames.isValid())
        return QVariant();
    return QVariant(qlonglong(std::llround(frames.toDouble())));
}

void KIDMovieSlateXMLFile::initWithPath(const QString& path)
{
    mPath = path;
    // Cleared before reading, so a file that fails leaves an empty list rather than the clips of
    // an earlier one.
    mClips.clear();
    const std::unique_ptr<KIDLogXMLElement> root = KIDLogXMLDocument::read(path, staticClassName());
    if (root)
        kidCollectEntries(*root, mClips);
}
