#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>

// A styled text without any drawing: the characters and runs of a font name and point size.
// Characters outside every run carry no attributes. Its stored form (the property list of
// propertyList()) is the one form of attributed strings in library files.
class KPAttributedString
{
public:
    struct Run
    {
        qsizetype location = 0;
        qsizetype length = 0;
        QString fontName;
        double fontSize = 0;
        bool operator==(const Run& other) const = default;
    };

    KPAttributedString() = default;
    // The text with no attributes (NSString(KUAttributedCreation) attributedString).
    explicit KPAttributedString(const QString& string) : mString(string) {}
    // The whole text in one font (attributedStringWithFontName:size:).
    static KPAttributedString withFont(const QString& string, const QString& fontName, double fontSize);

    const QString& string() const { return mString; }
    const QList<Run>& runs() const { return mRuns; }
    qsizetype length() const { return mString.size(); }
    // Appends the other's text and its runs, moved behind this text.
    void append(const KPAttributedString& other);
    // Sets one font over a range (clipped to the text), replacing what the range carried.
    void setFont(qsizetype location, qsizetype length, const QString& fontName, double fontSize);

    // {"string": text, "runs": [{"location", "length", "fontName", "fontSize"}]}.
    QVariantMap propertyList() const;
    // Null for anything but such a dictionary with a text, or with runs outside the text.
    static std::optional<KPAttributedString> fromPropertyList(const QVariant& value);

    bool operator==(const KPAttributedString& other) const = default;

private:
    QString mString;
    QList<Run> mRuns; // ordered by location, never overlapping, never empty
};
Q_DECLARE_METATYPE(KPAttributedString)
