#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// The clip information of a playable: slate values and the user's notes, as the library holds
// them (absent values stay absent).
struct KRPlayableInfo
{
    QString scene;
    QString take;
    QString camera;
    QString reelName;
    std::optional<qint64> rating;
    QString caption;
    QString comment;
    std::optional<qint64> label;
    std::optional<bool> flag;

    bool operator==(const KRPlayableInfo&) const = default;
};

// One piece of media as the rendering layer sees it: a plain value with no tie to the library,
// so that it may travel to any thread. Playing category 0 plays a sequence of frame files
// (prefix, digits, frame range, postfix), 1 a movie file (movieFilePath).
class KRPlayable
{
public:
    KRPlayable() = default;
    virtual ~KRPlayable() = default;
    KRPlayable(const KRPlayable&) = default;
    KRPlayable& operator=(const KRPlayable&) = default;

    // The fields as a property-list dictionary keyed by field name (absent values left out),
    // and back; values of the wrong type are taken as absent.
    QVariantMap propertyList() const;
    static KRPlayable playableWithPropertyList(const QVariantMap& list);

    KRPlayableInfo info;
    QString name;
    QUrl URIIdentifier;
    qint64 playingCateogory = 0;
    qint64 headerType = 0;
    std::optional<qint64> rawPixelWidth;
    std::optional<qint64> rawPixelHeight;
    std::optional<qint64> rawCropOriginX;
    std::optional<qint64> rawCropOriginY;
    std::optional<qint64> keyFrameInterval;
    QString fileFormat;
    QString codec;
    QString importPluginIdentifier;
    std::optional<double> fps;
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;
    std::optional<qint64> frameCount;
    std::optional<qint64> clipStartFrame;
    std::optional<qint64> inPoint;
    std::optional<qint64> outPointInclusive;
    QString movieFilePath;
    qint64 numberOfDigits = 0;
    qint64 startFrame = 0;
    qint64 endFrameInclusive = 0;
    QString prefix;
    QString postfix;
};
