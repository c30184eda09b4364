#pragma once

#include "ui/kit/KIColorizer.h"

#include <QString>

// The theme keys that other classes ask the colorizer for by name.
inline const QString KXColorKeyTableSelectionPrimaryStart = QStringLiteral("table.selection.primary.start");
inline const QString KXColorKeyTableSelectionPrimaryEnd = QStringLiteral("table.selection.primary.end");
inline const QString KXColorKeyTableSelectionSecondaryStart = QStringLiteral("table.selection.secondary.start");
inline const QString KXColorKeyTableSelectionSecondaryEnd = QStringLiteral("table.selection.secondary.end");
inline const QString KXColorKeyInfoBackgroundBright = QStringLiteral("info.content.background.bright");
inline const QString KXColorKeyInfoBackgroundDark = QStringLiteral("info.content.background.dark");
inline const QString KXColorKeyJobStatusBackgroundSucceeded = QStringLiteral("job.status.background.succeeded");
inline const QString KXColorKeyJobStatusBackgroundFailed = QStringLiteral("job.status.background.failed");
inline const QString KXColorKeyJobStatusBackgroundRunning = QStringLiteral("job.status.background.running");
inline const QString KXColorKeyContentGeneralBackground = QStringLiteral("library.background");
// Prefixes: the colour key is the prefix followed by ".text".
inline const QString KXColorKeyLightHUDLabel = QStringLiteral("hud.light.label");
inline const QString KXColorKeyLightHUDValue = QStringLiteral("hud.light.value");

// The application's theme: every colour of the dark look. The colorizer finds it by its name.
// The system colours are read when the map is built, so an application that replaces them does so
// before the colorizer is first asked.
class KXXandorackColorProvider : public KIColorProvider
{
    KP_OBJECT(KXXandorackColorProvider)

public:
    // The eight groups merged in this order; they share no key.
    QVariantMap colorIdentifierMap() const override;

    static QVariantMap colorsForJobStatusView();
    static QVariantMap colorsForBars();
    static QVariantMap colorsForViewBackgrounds();
    static QVariantMap colorsForOrnaments();
    static QVariantMap colorsForSummaryView();
    static QVariantMap colorsForText();
    static QVariantMap colorsForTables();
    static QVariantMap colorsForInformationView();
};
