/*
 * Builds the theme's table of colours, keyed by identifier string. Each group method returns its
 * own map, and colorIdentifierMap merges them into a new one on every call. Many entries are
 * shades of a base colour held in a local variable, so changing that base moves the whole family
 * together. Some bases are fixed values and others come from KPSystemColors, so those families
 * follow the system colours.
 */
#include "shared/shell/KXXandorackColorProvider.h"

#include "extensions/appkit/KUColorExtensions.h"
#include "platform/ui/KPSystemColors.h"

#include <QColor>

KP_REGISTER_CLASS(KXXandorackColorProvider, KIColorProvider);

namespace {
QColor kxThemeGrey(float white, float alpha = 1)
{
    return QColor::fromRgbF(white, white, white, alpha);
}

// Every component runs from 0 to 1, hue included: 0.5 is 180 degrees on the colour wheel.
QColor kxThemeHsb(float hue, float saturation, float brightness)
{
    return QColor::fromHsvF(hue, saturation, brightness, 1.0f);
}

// A positive delta lightens and a negative one darkens.
QColor kxBrighter(const QColor& color, double delta)
{
    return KUColorExtensions::colorByChangingBrightness(color, delta);
}
} // namespace

QVariantMap KXXandorackColorProvider::colorIdentifierMap() const
{
    QVariantMap map;
    // Inserting a map replaces the values of keys already present, so if two groups define the
    // same identifier, the later one in this list wins.
    for (const QVariantMap& group :
         {colorsForJobStatusView(), colorsForBars(), colorsForViewBackgrounds(), colorsForOrnaments(),
          colorsForSummaryView(), colorsForText(), colorsForTables(), colorsForInformationView()})
        map.insert(group);
    return map;
}

QVariantMap KXXandorackColorProvider::colorsForJobStatusView()
{
    // The failed background: the orange (1, 65/255, 0) one step brighter, which the clamp keeps at
    // full brightness.
    const QColor failed = QColor::fromRgbF(1.0f, 65.0f / 255.0f, 0.0f).toHsv();
    // Bars are fully saturated at brightness 0.4, while the running and succeeded backgrounds are
    // pale, at saturation 0.3. Each pair shares a hue: 0.6 (216 degrees, blue) for running, 0.3
    // (108 degrees, green) for success. Hue 1.0 is 360 degrees, the same red as 0.
    return {
        {QStringLiteral("failed.bar"), kxThemeHsb(1.0f, 1.0f, 0.4f)},
        {QStringLiteral("successful.bar"), kxThemeHsb(0.3f, 1.0f, 0.4f)},
        {QStringLiteral("running.bar"), kxThemeHsb(0.6f, 1.0f, 0.4f)},
        {QStringLiteral("scheduled.bar"), kxThemeHsb(0.5f, 1.0f, 0.4f)},
        {KXColorKeyJobStatusBackgroundFailed, kxBrighter(failed, 0.2)},
        {KXColorKeyJobStatusBackgroundRunning, kxThemeHsb(0.6f, 0.3f, 1.0f)},
        {KXColorKeyJobStatusBackgroundSucceeded, kxThemeHsb(0.3f, 0.3f, 0.9f)},
    };
}

QVariantMap KXXandorackColorProvider::colorsForBars()
{
    const QColor toolbar = kxThemeGrey(0.47f);
    const QColor tabBar = kxThemeGrey(0.31f);
    // Unlike the two fixed greys above, this base comes from the system's dark grey.
    const QColor modal = kxBrighter(KPSystemColors::darkGrayColor(), -0.15);
    // The toolbar runs from darker to lighter, while both tab bars run from lighter to darker and
    // share the same steps, so a change to one set needs the other to keep them alike. The
    // selected item's gradient goes from clear to an opaque dark grey and back to clear, so it
    // fades out at both ends.
    return {
        {QStringLiteral("toolbar.start"), kxBrighter(toolbar, -0.09)},
        {QStringLiteral("toolbar.end"), kxBrighter(toolbar, 0.09)},
        {QStringLiteral("toolbar.top"), kxBrighter(toolbar, 0.3)},
        {QStringLiteral("toolbar.bottom"), kxBrighter(toolbar, -0.3)},
        {QStringLiteral("toolbar.ridge"), kxBrighter(toolbar, -0.05)},
        {QStringLiteral("tabBar.start"), kxBrighter(tabBar, 0.07)},
        {QStringLiteral("tabBar.end"), kxBrighter(tabBar, -0.07)},
        {QStringLiteral("tabBar.top"), kxBrighter(tabBar, 0.07)},
        {QStringLiteral("tabBar.bottom"), kxBrighter(tabBar, -0.2)},
        {QStringLiteral("modalTabBar.start"), kxBrighter(modal, 0.07)},
        {QStringLiteral("modalTabBar.end"), kxBrighter(modal, -0.07)},
        {QStringLiteral("modalTabBar.top"), kxBrighter(modal, 0.07)},
        {QStringLiteral("modalTabBar.bottom"), kxBrighter(modal, -0.2)},
        {QStringLiteral("modalTabBar.selectedItemGradientColors"),
         QVariantList{kxThemeGrey(0, 0), kxThemeGrey(0.1f), kxThemeGrey(0, 0)}},
    };
}

QVariantMap KXXandorackColorProvider::colorsForViewBackgrounds()
{
    // Base for the general content and information backgrounds, and for the sheet through a darker
    // step. Changing it also changes the strips coloured by KXUserInterfaceConfiguratorShared.
    const QColor library = kxBrighter(KPSystemColors::darkGrayColor(), -0.07);
    QColor sheet = kxBrighter(library, -0.05);
    // Slightly see-through: 4 percent of what lies behind the sheet shows.
    sheet.setAlphaF(0.96f);
    return {
        {KXColorKeyContentGeneralBackground, library},
        {QStringLiteral("center.content.background"), kxBrighter(KPSystemColors::darkGrayColor(), -0.15)},
        {KXColorKeyInfoBackgroundBright, library},
        {KXColorKeyInfoBackgroundDark, kxBrighter(library, -0.02)},
        {QStringLiteral("modalSheet.background"), sheet},
    };
}

QVariantMap KXXandorackColorProvider::colorsForOrnaments()
{
    // The shadow is the one translucent entry here, at alpha 0.7, so it darkens or tints what it
    // covers instead of replacing it.
    return {
        {QStringLiteral("divider"), kxBrighter(KPSystemColors::darkGrayColor(), -0.2)},
        {QStringLiteral("center.top.shadow"), kxThemeGrey(0.3f, 0.7f)},
        {QStringLiteral("pathControl.text"), kxThemeGrey(0.9f)},
    };
}

QVariantMap KXXandorackColorProvider::colorsForSummaryView()
{
    // Read from the inside out: the system grey is darkened, then its saturation is changed, then
    // its hue. A grey has no hue of its own, so the saturation step is what lets a tint show.
    const QColor summary = KUColorExtensions::colorByChangingHue(
        KUColorExtensions::colorByChangingSaturation(kxBrighter(KPSystemColors::darkGrayColor(), -0.14), 0.15), 0.1);
    // Start and end are the same shade with a lighter middle, which makes the gradient symmetric.
    return {
        {QStringLiteral("summary.start"), kxBrighter(summary, -0.02)},
        {QStringLiteral("summary.middle"), kxBrighter(summary, 0.05)},
        {QStringLiteral("summary.end"), kxBrighter(summary, -0.02)},
        {QStringLiteral("summary.shadow.top"), kxThemeGrey(0.0f)},
        {QStringLiteral("summary.shadow.bottom"), kxThemeGrey(1.0f)},
    };
}

QVariantMap KXXandorackColorProvider::colorsForText()
{
    // Joined to the two light HUD constants below, so a lookup for those text colours needs the
    // constant followed by ".text", not the constant alone.
    const QString suffix = QStringLiteral(".text");
    return {
        {QStringLiteral("statistics.label.textField.text"), KPSystemColors::lightGrayColor()},
        {QStringLiteral("statistics.heading.textField.text"), KPSystemColors::lightGrayColor()},
        {QStringLiteral("statistics.value.textField.text"), KPSystemColors::whiteColor()},
        {QStringLiteral("statistics.value.textField.background"), kxThemeGrey(0.15f)},
        {QStringLiteral("darkInformation.title"), kxThemeGrey(0.25f)},
        {QStringLiteral("darkInformation.label.text"), KPSystemColors::controlTextColor()},
        {QStringLiteral("darkInformation.label.placeholder"), kxBrighter(KPSystemColors::controlTextColor(), 0.2)},
        {KXColorKeyLightHUDValue + suffix, KPSystemColors::whiteColor()},
        {KXColorKeyLightHUDLabel + suffix, KPSystemColors::lightGrayColor()},
    };
}

QVariantMap KXXandorackColorProvider::colorsForTables()
{
    // A fixed blue, hue 0.603 being about 217 degrees, whereas the secondary selection is derived
    // from a system colour. Both gradients end darker than they start.
    const QColor primary = kxThemeHsb(0.603f, 0.74f, 0.8f);
    const QColor secondary = kxBrighter(KPSystemColors::secondarySelectedControlColor(), -0.35);
    return {
        {KXColorKeyTableSelectionPrimaryStart, primary},
        {KXColorKeyTableSelectionPrimaryEnd, kxBrighter(primary, -0.3)},
        {KXColorKeyTableSelectionSecondaryStart, secondary},
        {KXColorKeyTableSelectionSecondaryEnd, kxBrighter(secondary, -0.18)},
    };
}

QVariantMap KXXandorackColorProvider::colorsForInformationView()
{
    // White is already at full brightness, so a softer label colour has to come from a negative
    // step.
    return {{QStringLiteral("information.label"), kxBrighter(KPSystemColors::whiteColor(), -0.2)}};
}
