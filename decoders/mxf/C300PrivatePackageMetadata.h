#pragma once

#include <QByteArray>
#include <QVariantMap>
#include <optional>

// The 50-byte private metadata package of a C300 frame's system item: ten packs of five bytes
// (a tag that is not examined, then four payload bytes, big-endian), decoded into "shutterSpeed1",
// "shutterSpeed2", "fNumber1", "fNumber2", "wbMode", "wbPreset", "colorTemperature" and
// "isoSpeed" as unsigned numbers. Made for one package and decoded once. A shorter package
// reads as if padded with zero bytes.
class C300PrivatePackageMetadata
{
public:
    explicit C300PrivatePackageMetadata(const QByteArray& data);

    QByteArray data() const { return mData; }
    void setData(const QByteArray& data);
    QVariantMap privateMetadata();

    std::optional<QVariantMap> focusPack();
    std::optional<QVariantMap> zoomPack();
    std::optional<QVariantMap> lensePack();
    std::optional<QVariantMap> shutterSpeedPack();
    std::optional<QVariantMap> shutterValuePack();
    std::optional<QVariantMap> fNumberPack();
    std::optional<QVariantMap> whiteBalancePack();
    std::optional<QVariantMap> gainPack();
    std::optional<QVariantMap> statusPack();
    std::optional<QVariantMap> isoPack();

    static constexpr int kPackageSize = 50;

private:
    // Byte k of the pack at the cursor (0 past the data), then the cursor moved by one pack.
    std::uint8_t packByte(int k) const;
    std::uint32_t pack16(int first) const { return std::uint32_t(packByte(first)) << 8 | packByte(first + 1); }
    void skipPack() { mBytes += 5; }

    QByteArray mData;
    qsizetype mBytes = 0;
};
