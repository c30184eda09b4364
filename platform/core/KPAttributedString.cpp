/*
 * Keeps a text together with a list of attribute runs, and converts its font runs to and from a
 * property list. Setting, adding and font changes all end in changeRange, which cuts the runs at
 * the range's ends, changes the pieces inside and rebuilds the list in order. The append methods
 * add runs directly, so they have to keep the list's rules themselves. Reading a property list
 * goes back through addAttributes, entry by entry.
 */
#include "platform/core/KPAttributedString.h"

#include <algorithm>
#include <cmath>

// Attributes that other leaves unset stay as they are, so a merge can't clear anything. Each
// attribute is replaced as a whole: a font that isn't bold takes the place of a bold one, traits
// included.
void KPTextAttributes::merge(const KPTextAttributes& other)
{
    if (other.font)
        font = other.font;
    if (other.foregroundColor)
        foregroundColor = other.foregroundColor;
    if (other.backgroundColor)
        backgroundColor = other.backgroundColor;
    if (other.paragraphStyle)
        paragraphStyle = other.paragraphStyle;
    if (other.shadow)
        shadow = other.shadow;
    if (other.baselineOffset)
        baselineOffset = other.baselineOffset;
    if (other.attachment.isValid())
        attachment = other.attachment;
}

bool KPTextAttributes::operator==(const KPTextAttributes& other) const
{
    // QVariant compares images by their contents, which is what two runs should agree on.
    return font == other.font && foregroundColor == other.foregroundColor && backgroundColor == other.backgroundColor &&
           paragraphStyle == other.paragraphStyle && shadow == other.shadow && baselineOffset == other.baselineOffset &&
           attachment == other.attachment;
}

KPAttributedString::KPAttributedString(const QString& string, const KPTextAttributes& attributes) : mString(string)
{
    // Empty text or empty attributes leave no run behind, because changeRange drops both.
    setAttributes(0, string.size(), attributes);
}

KPAttributedString KPAttributedString::withFont(const QString& string, const QString& fontName, double fontSize)
{
    KPAttributedString result(string);
    result.setFont(0, string.size(), fontName, fontSize);
    return result;
}

// With an invalid image the attributes count as empty, so the result is the bare attachment
// character without a run.
KPAttributedString KPAttributedString::withAttachment(const QVariant& image)
{
    KPTextAttributes attributes;
    attributes.attachment = image;
    return KPAttributedString(QString(QChar(kAttachmentCharacter)), attributes);
}

// Relies on the runs being ordered. Outside them, start follows the end of the last run before the
// index, and the first run behind it sets end. With runs at 2 (length 3) and 7 (length 1), index 5
// reports the stretch at 5 of length 2.
KPTextAttributes KPAttributedString::attributesAt(qsizetype index, qsizetype* location, qsizetype* length) const
{
    qsizetype start = 0;
    qsizetype end = mString.size();
    for (const Run& run : mRuns) {
        if (index >= run.location && index < run.location + run.length) {
            if (location)
                *location = run.location;
            if (length)
                *length = run.length;
            return run.attributes;
        }
        if (run.location + run.length <= index)
            start = run.location + run.length;
        else if (run.location > index) {
            end = run.location;
            break;
        }
    }
    // An index outside the text gets an empty stretch at the nearest end of the text.
    if (index < 0 || index >= mString.size())
        start = end = std::clamp<qsizetype>(index, 0, mString.size());
    if (location)
        *location = start;
    if (length)
        *length = end - start;
    return {};
}

void KPAttributedString::append(const KPAttributedString& other)
{
    // The offset has to be read before the text grows. Runs that meet at the seam stay separate
    // even when their attributes are equal.
    const qsizetype offset = mString.size();
    mString += other.mString;
    for (Run run : other.mRuns) {
        run.location += offset;
        mRuns.append(run);
    }
}

void KPAttributedString::append(const QString& string, const KPTextAttributes& attributes)
{
    // One run behind the text: what append(KPAttributedString(string, attributes)) gives.
    const qsizetype offset = mString.size();
    mString += string;
    // Keeps runs without length or attributes out of the list.
    if (!string.isEmpty() && !attributes.isEmpty())
        mRuns.append({offset, string.size(), attributes});
}

void KPAttributedString::setAttributes(qsizetype location, qsizetype length, const KPTextAttributes& attributes)
{
    changeRange(location, length, attributes, true);
}

void KPAttributedString::addAttributes(qsizetype location, qsizetype length, const KPTextAttributes& attributes)
{
    changeRange(location, length, attributes, false);
}

void KPAttributedString::setFont(qsizetype location, qsizetype length, const QString& fontName, double fontSize)
{
    KPTextAttributes font;
    font.font = KPTextFont{fontName, fontSize};
    changeRange(location, length, font, false);
}

// Sorts the existing runs into parts outside the range, kept as they are, and pieces inside it,
// which are changed and put back. Runs are compared by operator==, so where they are joined or
// kept apart also decides whether two texts are equal.
void KPAttributedString::changeRange(qsizetype location, qsizetype length, const KPTextAttributes& attributes, bool replace)
{
    const qsizetype start = std::clamp<qsizetype>(location, 0, mString.size());
    // A negative length counts as 0. In a text of 10 characters, location -2 with length 5 covers
    // 0 to 3.
    const qsizetype end = std::clamp<qsizetype>(location + std::max<qsizetype>(length, 0), start, mString.size());
    if (start == end)
        return;
    QList<Run> runs;
    QList<Run> inside; // the range's pieces, attribute-free gaps included, in order
    qsizetype covered = start;
    auto gapTo = [&](qsizetype to) {
        if (to > covered)
            inside.append({covered, to - covered, {}});
    };
    for (const Run& run : mRuns) {
        const qsizetype runEnd = run.location + run.length;
        if (runEnd <= start || run.location >= end) {
            runs.append(run);
            continue;
        }
        // A run that crosses an end of the range is cut there. For a run from 0 to 10 and the
        // range 3 to 5, the parts 0 to 3 and 5 to 10 keep their attributes, and 3 to 5 goes
        // inside. One run can leave a part on both sides.
        if (run.location < start)
            runs.append({run.location, start - run.location, run.attributes});
        if (runEnd > end)
            runs.append({end, runEnd - end, run.attributes});
        const qsizetype pieceStart = std::max(run.location, start);
        gapTo(pieceStart);
        const qsizetype pieceEnd = std::min(runEnd, end);
        inside.append({pieceStart, pieceEnd - pieceStart, run.attributes});
        covered = pieceEnd;
    }
    // The stretch behind the last run inside has no run yet; without this piece, attributes added
    // there would be lost.
    gapTo(end);
    // Pieces that come out alike become one run: a font set over a range is one run, as it
    // always was.
    for (Run& piece : inside) {
        if (replace)
            piece.attributes = attributes;
        else
            piece.attributes.merge(attributes);
        // Replacing with empty attributes ends here for each piece, which is how a range is
        // cleared.
        if (piece.attributes.isEmpty())
            continue;
        if (!runs.isEmpty()) {
            Run& last = runs.last();
            // Joins only within the range: a run that starts before it is not extended, even if
            // its attributes are now the same.
            if (last.location + last.length == piece.location && last.location >= start &&
                last.attributes == piece.attributes) {
                last.length += piece.length;
                continue;
            }
        }
        runs.append(piece);
    }
    // Parts to the right of the range were added before the pieces inside it, so the order has to
    // be restored. Runs don't overlap, so no two share a location.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.location < b.location; });
    mRuns = runs;
}

QVariantMap KPAttributedString::propertyList() const
{
    QVariantList runs;
    for (const Run& run : mRuns) {
        // A run that has only other attributes, such as a colour, leaves no entry, and its text
        // comes back plain.
        if (!run.attributes.font)
            continue;
        const KPTextFont& font = *run.attributes.font;
        QVariantMap entry{{QStringLiteral("location"), qlonglong(run.location)},
                          {QStringLiteral("length"), qlonglong(run.length)},
                          {QStringLiteral("fontName"), font.name},
                          {QStringLiteral("fontSize"), font.size}};
        if (font.bold)
            entry.insert(QStringLiteral("bold"), true);
        if (font.italic)
            entry.insert(QStringLiteral("italic"), true);
        runs.append(entry);
    }
    return {{QStringLiteral("string"), mString}, {QStringLiteral("runs"), runs}};
}

// One bad entry refuses the whole value; no partly styled text is returned. A missing "runs" is
// accepted and gives plain text.
std::optional<KPAttributedString> KPAttributedString::fromPropertyList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant text = map.value(QStringLiteral("string"));
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    KPAttributedString result(text.toString());
    const QVariant runs = map.value(QStringLiteral("runs"));
    if (runs.isValid() && runs.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant& entry : runs.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap run = entry.toMap();
        bool locationOK = false, lengthOK = false, sizeOK = false;
        const qlonglong location = run.value(QStringLiteral("location")).toLongLong(&locationOK);
        const qlonglong length = run.value(QStringLiteral("length")).toLongLong(&lengthOK);
        const double size = run.value(QStringLiteral("fontSize")).toDouble(&sizeOK);
        // A missing number fails its conversion and is refused too. The end is checked by
        // subtraction, as location + length could overflow for huge stored values: in a text of 5,
        // location 3 with length 3 fails because 3 > 2.
        if (!locationOK || !lengthOK || !sizeOK || !std::isfinite(size) || location < 0 || length <= 0
            || location > result.length() - length)
            return std::nullopt;
        KPTextAttributes font;
        font.font = KPTextFont{run.value(QStringLiteral("fontName")).toString(), size,
                               run.value(QStringLiteral("bold")).toBool(), run.value(QStringLiteral("italic")).toBool()};
        // Entries may overlap or come in any order; where they overlap, the later font wins.
        result.addAttributes(qsizetype(location), qsizetype(length), font);
    }
    return result;
}
