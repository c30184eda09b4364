/*
 * Looks a name up in a fixed table and builds a QFont from the face found there. The system fonts
 * skip the table and use the same builder. Building a font does not check that the face exists on
 * the machine; isInstalled does that separately through the font database.
 */
#include "platform/ui/KPFonts.h"

#include <QFontDatabase>
#include <QHash>

namespace {
struct KPFontFace
{
    // Points at a string literal, so the face can be copied freely and owns nothing.
    const char* family;
    bool bold;
    bool italic;
};

const QHash<QString, KPFontFace>& fontTable()
{
    // Built on first use. Names match exactly, including case and hyphens, which is why a face can
    // appear under two spellings.
    static const QHash<QString, KPFontFace> table{
        {QStringLiteral("Helvetica Neue"), {"DejaVu Sans", false, false}},
        {QStringLiteral("Helvetica"), {"DejaVu Sans", false, false}},
        {QStringLiteral("Lucida Grande"), {"DejaVu Sans", false, false}},
        {QStringLiteral("LucidaGrande"), {"DejaVu Sans", false, false}},
        {QStringLiteral("Miso"), {"DejaVu Sans", false, false}},
        {QStringLiteral("Miso Bold"), {"DejaVu Sans", true, false}},
        {QStringLiteral("Miso-Bold"), {"DejaVu Sans", true, false}},
        {QStringLiteral("Helvetica Neue Bold"), {"DejaVu Sans", true, false}},
        {QStringLiteral("Helvetica-Oblique"), {"DejaVu Sans", false, true}},
        {QStringLiteral("Futura-MediumItalic"), {"DejaVu Sans", false, true}},
        {QStringLiteral("American Typewriter"), {"DejaVu Serif", false, false}},
    };
    return table;
}

QFont makeFont(const KPFontFace& face, qreal pointSize)
{
    QFont font(QString::fromLatin1(face.family));
    // The size must be above zero; Qt warns and ignores any other.
    font.setPointSizeF(pointSize);
    font.setBold(face.bold);
    font.setItalic(face.italic);
    // An exact face or none: the DejaVu fonts are installed with the suite.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}
} // namespace

std::optional<QFont> KPFonts::fontNamed(const QString& name, qreal pointSize)
{
    const auto found = fontTable().constFind(name);
    if (found == fontTable().constEnd())
        return std::nullopt;
    return makeFont(*found, pointSize);
}

QFont KPFonts::systemFont(qreal pointSize)
{
    return makeFont({"DejaVu Sans", false, false}, pointSize);
}

QFont KPFonts::boldSystemFont(qreal pointSize)
{
    return makeFont({"DejaVu Sans", true, false}, pointSize);
}

bool KPFonts::isInstalled(const QString& name)
{
    const auto found = fontTable().constFind(name);
    if (found == fontTable().constEnd())
        return false;
    const QString family = QString::fromLatin1(found->family);
    // Qt substitutes another font for a missing family without an error, so the family list has to
    // be asked.
    if (!QFontDatabase::families().contains(family))
        return false;
    for (const QString& style : QFontDatabase::styles(family)) {
        // Any weight from bold upwards counts as bold, and both weight and slant must match the
        // same style.
        const bool bold = QFontDatabase::weight(family, style) >= QFont::Bold;
        if (bold == found->bold && QFontDatabase::italic(family, style) == found->italic)
            return true;
    }
    return false;
}
