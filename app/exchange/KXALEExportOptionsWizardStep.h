#pragma once

#include "app/exchange/formats/KXALEExportEnums.h"
#include "app/wizards/KXWizardStepController.h"

#include <memory>

// The ALE export's options (layout "KXALEExportOptions"): the video format, the scene/shot/take
// split, the matching column and the clip name format, each an enumeration persisted under its
// key ("ALEVideoFormat", "ALESceneShotTakeFormat", "ALEMatchingMode", "ALEClipNameFormat"), and
// the five column groups ("ALEExportMasterInfo" … "ALEExportFileInfo", on by default).
class KXALEExportOptionsWizardStep : public KXWizardStepController
{
    KP_OBJECT(KXALEExportOptionsWizardStep)

public:
    static inline const QString groupKeys[5] = {QStringLiteral("ALEExportMasterInfo"), QStringLiteral("ALEExportExposureInfo"),
                                                QStringLiteral("ALEExportFormatInfo"), QStringLiteral("ALEExportUserInfo"),
                                                QStringLiteral("ALEExportFileInfo")};

    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXALEExportOptionsWizardStep> create();
    KXALEExportOptionsWizardStep();

    std::shared_ptr<KXALEVideoFormatEnum> videoFormat() const { return mVideoFormat; }
    std::shared_ptr<KXALESceneShotTakeFormatEnum> sceneShotTakeFormat() const { return mSceneShotTakeFormat; }
    std::shared_ptr<KXALEMatchingModeEnum> matchingMode() const { return mMatchingMode; }
    std::shared_ptr<KXALEClipNameFormatEnum> clipNameFormat() const { return mClipNameFormat; }

private:
    std::shared_ptr<KXALEVideoFormatEnum> mVideoFormat;
    std::shared_ptr<KXALESceneShotTakeFormatEnum> mSceneShotTakeFormat;
    std::shared_ptr<KXALEMatchingModeEnum> mMatchingMode;
    std::shared_ptr<KXALEClipNameFormatEnum> mClipNameFormat;
};
