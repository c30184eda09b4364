/*
 * Creates and changes attributed strings in a few layers: the font variants build an attribute set
 * and end in the KPAttributedString constructor, the appending functions create a piece and append
 * it, and the copying variant changes a duplicate. Font names are checked before use, so an
 * unknown name costs the text its font but never its characters.
 */
#include "extensions/appkit/KUAttributedStringExtensions.h"

#include "platform/ui/KPFonts.h"

#include <QFontDatabase>

namespace {
// A font the interface can draw: one of its named fonts or an installed family.
bool fontExists(const QString& name)
{
    // The size 12 only serves the lookup; callers apply their own size afterwards.
    return KPFonts::fontNamed(name, 12).has_value() || QFontDatabase::hasFamily(name);
}
} // namespace

KPAttributedString KUAttributedCreation::attributedString(const QString& string)
{
    return KPAttributedString(string);
}

KPAttributedString KUAttributedCreation::attributedStringWithAttributes(const QString& string,
                                                                        const KPTextAttributes& attributes)
{
    return KPAttributedString(string, attributes);
}

KPAttributedString KUAttributedCreation::attributedStringWithFont(const QString& string, const KPTextFont& font)
{
    KPTextAttributes attributes;
    attributes.font = font;
    return KPAttributedString(string, attributes);
}

KPAttributedString KUAttributedCreation::attributedStringWithFontName(const QString& string, const QString& fontName,
                                                                      double size)
{
    // The text is still returned, just without a font attribute, so a caller that appends it loses
    // no characters.
    if (!fontExists(fontName))
        return KPAttributedString(string);
    return attributedStringWithFont(string, KPTextFont{fontName, size});
}

KPAttributedString KUAttributedCreation::attributedStringWithFontName(const QString& string, const QString& fontName,
                                                                      double size, bool bold, bool italic)
{
    if (!fontExists(fontName))
        return KPAttributedString(string);
    return attributedStringWithFont(string, KPTextFont{fontName, size, bold, italic});
}

void KUCreation::appendString(KPAttributedString& text, const QString& string, const KPTextAttributes& attributes)
{
    text.append(KUAttributedCreation::attributedStringWithAttributes(string, attributes));
}

void KUCreation::appendString(KPAttributedString& text, const QString& string, const QString& fontName, double size)
{
    // An unknown font name still appends the string, without a font.
    text.append(KUAttributedCreation::attributedStringWithFontName(string, fontName, size));
}

void KUCreation::addAttributes(KPAttributedString& text, const KPTextAttributes& attributes)
{
    text.addAttributes(attributes);
}

void KUCreation::setLineBreakMode(KPAttributedString& text, KPParagraphStyle::LineBreakMode mode)
{
    KPTextAttributes attributes;
    // The style must exist before its mode can be set through the arrow. Being a fresh default, it
    // also resets alignment, spacing and whatever else an earlier paragraph style held.
    attributes.paragraphStyle = KPParagraphStyle{};
    attributes.paragraphStyle->lineBreakMode = mode;
    addAttributes(text, attributes);
}

KPAttributedString KUAttributedStringExtensions::stringByAddingAttributes(const KPAttributedString& text,
                                                                          const KPTextAttributes& attributes)
{
    // The change is made on a copy, so the caller's text keeps its attributes.
    KPAttributedString copy = text;
    KUCreation::addAttributes(copy, attributes);
    return copy;
}
