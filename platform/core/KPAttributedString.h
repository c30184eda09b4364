#pragma once

#include "platform/core/KPColor.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>

// A font as styled text names it: a face name (empty: the system font) and a size in points,
// with the traits asked of it.
struct KPTextFont
{
    QString name;
    double size = 0;
    bool bold = false;
    bool italic = false;
    bool operator==(const KPTextFont& other) const = default;
};

// The paragraph settings of styled text (the platform's paragraph style).
struct KPParagraphStyle
{
    enum class Alignment { Natural, Left, Right, Center, Justified };
    // The platform's values: NSLineBreakByWordWrapping = 0 … NSLineBreakByTruncatingMiddle = 5.
    enum class LineBreakMode : unsigned {
        WordWrapping = 0,
        CharWrapping = 1,
        Clipping = 2,
        TruncatingHead = 3,
        TruncatingTail = 4,
        TruncatingMiddle = 5,
    };
    Alignment alignment = Alignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    // Left-aligned tab stops, in points from the line's start (none: the drawing's default
    // stops). Drawn only; the stored form does not carry them.
    QList<double> tabStops;
    bool operator==(const KPParagraphStyle& other) const = default;
};

// A text shadow: offset in points (y up, as the platform draws), blur radius and colour.
struct KPTextShadow
{
    double offsetX = 0;
    double offsetY = 0;
    double blurRadius = 0;
    KPColor color = KPColor::calibratedRGB(0, 0, 0, 1.0f / 3.0f);
    bool operator==(const KPTextShadow& other) const = default;
};

// The attributes of one run; an absent attribute is not set (the drawing's default applies).
struct KPTextAttributes
{
    std::optional<KPTextFont> font;
    std::optional<KPColor> foregroundColor;
    std::optional<KPColor> backgroundColor;
    std::optional<KPParagraphStyle> paragraphStyle;
    std::optional<KPTextShadow> shadow;
    // Points above the baseline (negative: below).
    std::optional<double> baselineOffset;
    // An image drawn in place of the run's character (U+FFFC); a QImage or QPixmap in practice,
    // handed over as a QVariant so that this layer needs no Qt Gui. Invalid: none.
    QVariant attachment;

    bool isEmpty() const
    {
        return !font && !foregroundColor && !backgroundColor && !paragraphStyle && !shadow && !baselineOffset &&
               !attachment.isValid();
    }
    // Every attribute that other sets replaces this one's.
    void merge(const KPTextAttributes& other);
    bool operator==(const KPTextAttributes& other) const;
};

// A styled text without any drawing: the characters and runs of attributes. Characters outside
// every run carry no attributes. Its stored form (the property list of propertyList()) is the
// one form of attributed strings in library files: it holds the font runs only.
class KPAttributedString
{
public:
    // The attachment character that an attachment run stands on.
    static constexpr char16_t kAttachmentCharacter = u'\uFFFC';

    struct Run
    {
        qsizetype location = 0;
        qsizetype length = 0;
        KPTextAttributes attributes;
        bool operator==(const Run& other) const = default;
    };

    KPAttributedString() = default;
    // The text with no attributes (NSString(KUAttributedCreation) attributedString).
    explicit KPAttributedString(const QString& string) : mString(string) {}
    // The whole text with those attributes (attributedStringWithAttributes:).
    KPAttributedString(const QString& string, const KPTextAttributes& attributes);
    // The whole text in one font (attributedStringWithFontName:size:).
    static KPAttributedString withFont(const QString& string, const QString& fontName, double fontSize);
    // One attachment character carrying the image.
    static KPAttributedString withAttachment(const QVariant& image);

    const QString& string() const { return mString; }
    const QList<Run>& runs() const { return mRuns; }
    qsizetype length() const { return mString.size(); }
    bool isEmpty() const { return mString.isEmpty(); }

    // The attributes at a character (none outside the text or outside every run); range, when
    // given, receives the run's location and length (or the attribute-free stretch's).
    KPTextAttributes attributesAt(qsizetype index, qsizetype* location = nullptr, qsizetype* length = nullptr) const;

    // Appends the other's text and its runs, moved behind this text.
    void append(const KPAttributedString& other);
    void append(const QString& string, const KPTextAttributes& attributes);
    // Replaces every attribute over a range (clipped to the text); empty attributes clear it.
    void setAttributes(qsizetype location, qsizetype length, const KPTextAttributes& attributes);
    // Adds the set attributes over a range (clipped to the text), keeping the others.
    void addAttributes(qsizetype location, qsizetype length, const KPTextAttributes& attributes);
    // Over the whole length; nothing happens to an empty text.
    void addAttributes(const KPTextAttributes& attributes) { addAttributes(0, mString.size(), attributes); }
    // Sets one font over a range (clipped to the text), replacing the font the range carried.
    void setFont(qsizetype location, qsizetype length, const QString& fontName, double fontSize);

    // {"string": text, "runs": [{"location", "length", "fontName", "fontSize"}]}: one entry for
    // each run with a font, "bold" and "italic" (true) only where the font has the trait.
    QVariantMap propertyList() const;
    // Null for anything but such a dictionary with a text, or with runs outside the text.
    static std::optional<KPAttributedString> fromPropertyList(const QVariant& value);

    bool operator==(const KPAttributedString& other) const = default;

private:
    // Splits the runs at the range's ends and sets (replace) or merges the attributes over it.
    void changeRange(qsizetype location, qsizetype length, const KPTextAttributes& attributes, bool replace);

    QString mString;
    QList<Run> mRuns; // ordered by location, never overlapping, never empty, never attribute-free
};
Q_DECLARE_METATYPE(KPAttributedString)
