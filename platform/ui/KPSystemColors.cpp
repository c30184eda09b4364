/*
 * Answers colour requests by name from one table of override functions, with fixed RGB values
 * where an entry is empty. An override changes what color() returns from then on, but a palette
 * only holds copies taken when applySelectionColors() runs. A new selection colour therefore
 * reaches the application palette at the next updateApplicationPalette().
 */
#include "platform/ui/KPSystemColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace {
// The last enumerator is 6, which gives 7 entries; a name added after it would index past the
// array unless this line changes too.
constexpr int kpSystemColorCount = int(KPSystemColors::Name::SecondarySelectedControl) + 1;

std::array<KPSystemColors::Provider, kpSystemColorCount>& kpSystemColorOverrides()
{
    // Built at the first call, so an override set during static initialisation elsewhere finds the
    // array ready.
    static std::array<KPSystemColors::Provider, kpSystemColorCount> overrides;
    return overrides;
}

QColor kpPlatformColor(KPSystemColors::Name name)
{
    using Name = KPSystemColors::Name;
    switch (name) {
    case Name::DarkGray:
        return QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
    case Name::LightGray:
        return QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3);
    case Name::White:
    case Name::AlternateSelectedControlText:
        return QColor::fromRgbF(1, 1, 1);
    case Name::ControlText:
        return QColor::fromRgbF(0, 0, 0);
    case Name::AlternateSelectedControl:
        return QColor::fromRgbF(0.0196f, 0.3176f, 0.8392f);
    case Name::SecondarySelectedControl:
        return QColor::fromRgbF(0.8314f, 0.8314f, 0.8314f);
    }
    return {};
}
} // namespace

QColor KPSystemColors::color(Name name)
{
    const Provider& provider = kpSystemColorOverrides()[size_t(name)];
    return provider ? provider() : kpPlatformColor(name);
}

void KPSystemColors::setOverride(Name name, Provider provider)
{
    kpSystemColorOverrides()[size_t(name)] = std::move(provider);
}

void KPSystemColors::applySelectionColors(QPalette& palette)
{
    // The Disabled group keeps the colours it had.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight,
                         group == QPalette::Active ? alternateSelectedControlColor() : secondarySelectedControlColor());
        palette.setColor(group, QPalette::HighlightedText, alternateSelectedControlTextColor());
    }
}

void KPSystemColors::updateApplicationPalette()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Starting from the current palette preserves the roles that are not set here.
    QPalette palette = QGuiApplication::palette();
    applySelectionColors(palette);
    QGuiApplication::setPalette(palette);
}
