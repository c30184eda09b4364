#pragma once

#include "app/exchange/formats/KXALEExportEnums.h"
#include "app/exchange/formats/KXGenericCSVArchiver.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

class KDManagedObjectContext;

// The text of an Avid Log Exchange file for versions, each with one of its media files: the
// template "ale_template.ale.txt" with the video format, the frame rate, the column line and one
// data line per version, the lines made by the CSV writer with tabs and no quoting. Columns are
// the default set and the groups switched on, ordered by header. Main thread.
class KXALEExporter : public KPObject, public KXGenericCSVArchiverDelegate
{
    KP_OBJECT(KXALEExporter)

public:
    // Raises an invalid-argument exception "Couldn't load ALE template" when the template
    // cannot be read.
    KXALEExporter();

    KXGenericCSVArchiver& csvArchiver() { return *mCsvArchiver; }
    QString aleTemplateString() const { return mAleTemplateString; }
    void setAleTemplateString(const QString& text) { mAleTemplateString = text; }

    std::shared_ptr<KXALEVideoFormatEnum> videoFormat() const { return mVideoFormat; }
    void setVideoFormat(std::shared_ptr<KXALEVideoFormatEnum> value) { mVideoFormat = std::move(value); }
    std::shared_ptr<KXALESceneShotTakeFormatEnum> sceneShotTakeFormat() const { return mSceneShotTakeFormat; }
    void setSceneShotTakeFormat(std::shared_ptr<KXALESceneShotTakeFormatEnum> value)
    {
        mSceneShotTakeFormat = std::move(value);
    }
    std::shared_ptr<KXALEMatchingModeEnum> matchingMode() const { return mMatchingMode; }
    void setMatchingMode(std::shared_ptr<KXALEMatchingModeEnum> value) { mMatchingMode = std::move(value); }
    std::shared_ptr<KXALEClipNameFormatEnum> clipNameFormat() const { return mClipNameFormat; }
    void setClipNameFormat(std::shared_ptr<KXALEClipNameFormatEnum> value) { mClipNameFormat = std::move(value); }

    bool includeMasterInfo = false;
    bool includeExposureInfo = false;
    bool includeFormatInfo = false;
    bool includeUserInfo = false;
    bool includeFileInfo = false;

    // The context the records are read from; the model manager's main context unless set.
    void setManagedObjectContext(KDManagedObjectContext* context) { mContext = context; }

    // The ALE text, or nothing after logging why (lastErrorMessage()). A version or media file
    // that no longer exists is such a failure; empty lists give the column line alone.
    std::optional<QString> aleForVideoVersionIDs(const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                                                 const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                                 const KPManagedObjectID& folderID);
    QString lastErrorMessage() const { return mLastErrorMessage; }

    QString replaceProjectInfoInString(const QString& text) const;
    // Header to key path.
    QMap<QString, QString> visibleColumns() const;
    QMap<QString, QString> columnsDefault() const;
    QMap<QString, QString> columnsMasterInfo() const;
    QMap<QString, QString> columnsExposureInfo() const;
    QMap<QString, QString> columnsFormatInfo() const;
    QMap<QString, QString> columnsUserInfo() const;
    QMap<QString, QString> columnsFileInfo() const;

private:
    void fail(const QString& message);

    std::shared_ptr<KXGenericCSVArchiver> mCsvArchiver;
    QString mAleTemplateString;
    std::shared_ptr<KXALEVideoFormatEnum> mVideoFormat;
    std::shared_ptr<KXALESceneShotTakeFormatEnum> mSceneShotTakeFormat;
    std::shared_ptr<KXALEMatchingModeEnum> mMatchingMode;
    std::shared_ptr<KXALEClipNameFormatEnum> mClipNameFormat;
    KDManagedObjectContext* mContext = nullptr;
    QString mLastErrorMessage;
};
