#pragma once

#include "app/info/KXDetailSummaryController.h"
#include "model/KXModelForward.h"

#include <QList>
#include <optional>

// The strings of the data summary ("DW"): the selected clips (name or count), the labels of
// the volumes holding their files, their creation dates, how many file copies they have, the
// current clip's frame rate, the total frame count and file size, and how many are flagged.
class KXDataSummaryController : public KXDetailSummaryController
{
    KP_OBJECT(KXDataSummaryController)
public:
    explicit KXDataSummaryController(std::shared_ptr<KXSelectionController> selection = {});
    ~KXDataSummaryController() override;

    QString frameCountString() const { return storedString(QStringLiteral("frameCountString")); }
    QString fileSizeString() const { return storedString(QStringLiteral("fileSizeString")); }
    QString fpsString() const { return storedString(QStringLiteral("fpsString")); }
    QString flagString() const { return storedString(QStringLiteral("flagString")); }
    bool showFlag() const { return storedValue(QStringLiteral("showFlag")).toBool(); }
    QString backupString() const { return storedString(QStringLiteral("backupString")); }
    QString dateString() const { return storedString(QStringLiteral("dateString")); }
    QString reelString() const { return storedString(QStringLiteral("reelString")); }
    QString clipString() const { return storedString(QStringLiteral("clipString")); }
    float fps() const { return storedValue(QStringLiteral("fps")).toFloat(); }
    bool drop() const { return storedValue(QStringLiteral("drop")).toBool(); }

    void updateAllControls();
    void updateClipString();
    void updateVolumesString();
    void updateFlagString();
    void updateDateString();
    void updateBackupString();
    void resetFPSToCurrentClip();
    void updateFrameCountString();
    void updateFileSizeString();

protected:
    void selectionDidChange() override;
    void restrictionDidChange() override;

private:
    // The selected clips, listed once for all the strings of updateAllControls.
    QList<KXResourceOwnerRef> selectedClips() const;
    std::optional<QList<KXResourceOwnerRef>> mClips;
};
