/*
 * Chooses selection colours by a process-wide theme number and puts them in place of the system
 * ones. Each colour function reads the theme when called, so its answer follows the latest
 * setCurrentTheme().
 */
#include "app/shell/KXControlColors.h"

#include "platform/ui/KPSystemColors.h"

namespace {
int kxCurrentControlTheme = KXControlColors::KXControlThemeDefault;

QColor kxControlGrey(float white)
{
    return QColor::fromRgbF(white, white, white);
}

bool kxInformationTheme()
{
    // Every number other than the information theme gets the default colours.
    return kxCurrentControlTheme == KXControlColors::KXControlThemeInformation;
}
} // namespace

void KXControlColors::setCurrentTheme(int theme)
{
    // Only stores the number; the application palette is not refreshed here, as it is in
    // install().
    kxCurrentControlTheme = theme;
}

int KXControlColors::currentControlTheme()
{
    return kxCurrentControlTheme;
}

QColor KXControlColors::alternateSelectedControlColor()
{
    return kxInformationTheme() ? kxControlGrey(0.749f) : QColor::fromRgbF(0.219f, 0.458f, 0.8431f);
}

QColor KXControlColors::alternateSelectedControlTextColor()
{
    return kxInformationTheme() ? kxControlGrey(0) : kxControlGrey(1);
}

QColor KXControlColors::secondarySelectedControlColor()
{
    return kxInformationTheme() ? kxControlGrey(0.749f) : kxControlGrey(0.8431f);
}

void KXControlColors::install()
{
    using KPSystemColors::Name;
    // The functions themselves are registered, not their present colours. The palette update comes
    // last so that it finds all three overrides.
    KPSystemColors::setOverride(Name::AlternateSelectedControl, alternateSelectedControlColor);
    KPSystemColors::setOverride(Name::AlternateSelectedControlText, alternateSelectedControlTextColor);
    KPSystemColors::setOverride(Name::SecondarySelectedControl, secondarySelectedControlColor);
    KPSystemColors::updateApplicationPalette();
}
