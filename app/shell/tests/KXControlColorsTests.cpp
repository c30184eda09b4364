/*
 * Checks that a numeric control theme selects the selection colours, both when asked directly and
 * through the platform's named colours once installed, and that installing sets the application
 * palette. The theme is state shared by the whole process, so the tests set it back to 0 or start
 * by setting it.
 */
#include "app/shell/KXControlColors.h"
#include "platform/ui/KPSystemColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

QColor grey(float white)
{
    return QColor::fromRgbF(white, white, white);
}

// The first checks need a process in which no theme was set before, so they come ahead of install
// and setCurrentTheme.
TEST(KXControlColors, ThemeChoosesTheSetAtEveryRequest)
{
    // Before any call: the default set.
    EXPECT_EQ(KXControlColors::currentControlTheme(), 0);
    EXPECT_EQ(KXControlColors::alternateSelectedControlColor(), QColor::fromRgbF(0.219f, 0.458f, 0.8431f));
    EXPECT_EQ(KXControlColors::alternateSelectedControlTextColor(), grey(1));
    EXPECT_EQ(KXControlColors::secondarySelectedControlColor(), grey(0.8431f));

    KXControlColors::install();
    struct Case
    {
        int theme;
        QColor selection, text, secondary;
    };
    // Theme 7 has no set of its own: it is reported back as 7 but gets the colours of theme 0.
    const Case cases[] = {
        {2, grey(0.749f), grey(0), grey(0.749f)},
        {0, QColor::fromRgbF(0.219f, 0.458f, 0.8431f), grey(1), grey(0.8431f)},
        {7, QColor::fromRgbF(0.219f, 0.458f, 0.8431f), grey(1), grey(0.8431f)},
    };
    for (const Case& c : cases) {
        KXControlColors::setCurrentTheme(c.theme);
        EXPECT_EQ(KXControlColors::currentControlTheme(), c.theme);
        // The platform's named colours answer the application's, read at the moment of the call.
        EXPECT_EQ(KPSystemColors::alternateSelectedControlColor(), c.selection) << c.theme;
        EXPECT_EQ(KPSystemColors::alternateSelectedControlTextColor(), c.text) << c.theme;
        EXPECT_EQ(KPSystemColors::secondarySelectedControlColor(), c.secondary) << c.theme;
    }
    KXControlColors::setCurrentTheme(0);
}

TEST(KXControlColors, ApplicationPaletteHighlightFollowsTheDefaultTheme)
{
    KXControlColors::setCurrentTheme(0);
    KXControlColors::install();
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), QColor::fromRgbF(0.219f, 0.458f, 0.8431f));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::HighlightedText), grey(1));
    // An inactive window takes the secondary grey, not the blue.
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight), grey(0.8431f));
}

} // namespace
