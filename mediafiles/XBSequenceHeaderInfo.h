#pragma once

#include "mediafiles/XBHeaderInfo.h"

// The header info of an image sequence: the header values of its first, a middle and its last
// frame. The metadata is always the first frame's. Only the image infos are stored
// ("FirstImageInfo", "MiddleImageInfo", "LastImageInfo", each when set); paths are not.
class XBSequenceHeaderInfo : public XBHeaderInfo
{
    KP_OBJECT(XBSequenceHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }

    // Null (and "KXDPXSequenceInfo initWithInfos gets wrong input!" logged) without a first
    // info or without exactly three paths (first, middle, last frame).
    template <typename T = XBSequenceHeaderInfo>
    static std::shared_ptr<T> headerInfoWithFirstInfo(const std::optional<QVariantMap>& firstInfo,
                                                      const std::optional<QVariantMap>& lastInfo,
                                                      const std::optional<QStringList>& paths)
    {
        auto info = std::make_shared<T>();
        return info->initWithFirstInfo(firstInfo, lastInfo, paths) ? info : nullptr;
    }
    bool initWithFirstInfo(const std::optional<QVariantMap>& firstInfo, const std::optional<QVariantMap>& lastInfo,
                           const std::optional<QStringList>& paths);
    // Logs "Couldn't find all image infos in metadata." when the first or last info is missing,
    // and keeps the header info all the same.
    bool initWithData(const QByteArray& data) override;
    QByteArray data() const override;

    std::optional<QVariantMap> firstImageInfo() const;
    void setFirstImageInfo(const std::optional<QVariantMap>& info);
    std::optional<QVariantMap> middleImageInfo() const;
    void setMiddleImageInfo(const std::optional<QVariantMap>& info);
    std::optional<QVariantMap> lastImageInfo() const;
    void setLastImageInfo(const std::optional<QVariantMap>& info);
    QString firstImagePath() const;
    void setFirstImagePath(const QString& path);
    QString middleImagePath() const;
    void setMiddleImagePath(const QString& path);
    QString lastImagePath() const;
    void setLastImagePath(const QString& path);

private:
    std::optional<QVariantMap> mFirstImageInfo;
    std::optional<QVariantMap> mMiddleImageInfo;
    std::optional<QVariantMap> mLastImageInfo;
    QString mFirstImagePath;
    QString mMiddleImagePath;
    QString mLastImagePath;
};
