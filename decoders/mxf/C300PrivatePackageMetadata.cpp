/*
 * Decodes a package of five-byte packs by moving one cursor, mBytes, through the data. Each pack
 * method reads relative to the cursor and then advances it by a pack, including those that return
 * nothing. The methods therefore depend on being called in package order, which privateMetadata
 * does while merging their entries into one map.
 */
#include "decoders/mxf/C300PrivatePackageMetadata.h"

C300PrivatePackageMetadata::C300PrivatePackageMetadata(const QByteArray& data) : mData(data) {}

void C300PrivatePackageMetadata::setData(const QByteArray& data)
{
    mData = data;
}

// Index 0 is the tag, so payload starts at 1. With 12 bytes of data the third pack starts at 10:
// its byte 1 is read from the data and its byte 2 gives 0.
std::uint8_t C300PrivatePackageMetadata::packByte(int k) const
{
    const qsizetype at = mBytes + k;
    return at < mData.size() ? std::uint8_t(mData[at]) : 0;
}

namespace {
QVariant kvnUnsigned(std::uint32_t value)
{
    return QVariant::fromValue<uint>(value);
}
} // namespace

// Yields no entries but must still skip, or the packs after it would be read five bytes too early.
std::optional<QVariantMap> C300PrivatePackageMetadata::focusPack()
{
    skipPack();
    return std::nullopt;
}

std::optional<QVariantMap> C300PrivatePackageMetadata::zoomPack()
{
    skipPack();
    return std::nullopt;
}

std::optional<QVariantMap> C300PrivatePackageMetadata::lensePack()
{
    skipPack();
    return std::nullopt;
}

std::optional<QVariantMap> C300PrivatePackageMetadata::shutterSpeedPack()
{
    // Values are read before skipPack, since pack16 counts from the cursor.
    QVariantMap values{{QStringLiteral("shutterSpeed1"), kvnUnsigned(pack16(1))},
                       {QStringLiteral("shutterSpeed2"), kvnUnsigned(pack16(3))}};
    skipPack();
    return values;
}

std::optional<QVariantMap> C300PrivatePackageMetadata::shutterValuePack()
{
    skipPack();
    return std::nullopt;
}

std::optional<QVariantMap> C300PrivatePackageMetadata::fNumberPack()
{
    QVariantMap values{{QStringLiteral("fNumber1"), kvnUnsigned(pack16(1))},
                       {QStringLiteral("fNumber2"), kvnUnsigned(pack16(3))}};
    skipPack();
    return values;
}

std::optional<QVariantMap> C300PrivatePackageMetadata::whiteBalancePack()
{
    // The top three bits are the mode and the low five the preset: 0x65 gives mode 3 and preset 5.
    // The temperature drops its top bit, so 0x95E0 gives 0x15E0, which is 5600.
    const std::uint8_t mode = packByte(1);
    QVariantMap values{{QStringLiteral("wbMode"), kvnUnsigned(mode >> 5)},
                       {QStringLiteral("wbPreset"), kvnUnsigned(mode & 0x1F)},
                       {QStringLiteral("colorTemperature"), kvnUnsigned(pack16(2) & 0x7FFF)}};
    skipPack();
    return values;
}

std::optional<QVariantMap> C300PrivatePackageMetadata::gainPack()
{
    skipPack();
    return std::nullopt;
}

std::optional<QVariantMap> C300PrivatePackageMetadata::statusPack()
{
    skipPack();
    return std::nullopt;
}

std::optional<QVariantMap> C300PrivatePackageMetadata::isoPack()
{
    // Four bytes, highest first: 00 00 03 20 gives 800.
    const std::uint32_t iso =
        std::uint32_t(packByte(1)) << 24 | std::uint32_t(packByte(2)) << 16 | std::uint32_t(packByte(3)) << 8 | packByte(4);
    skipPack();
    return QVariantMap{{QStringLiteral("isoSpeed"), kvnUnsigned(iso)}};
}

QVariantMap C300PrivatePackageMetadata::privateMetadata()
{
    QVariantMap result;
    using Pack = std::optional<QVariantMap> (C300PrivatePackageMetadata::*)();
    // The order of this table is the order of the packs in the package; moving an entry makes the
    // methods decode each other's bytes.
    static const Pack packs[] = {
        &C300PrivatePackageMetadata::focusPack,        &C300PrivatePackageMetadata::zoomPack,
        &C300PrivatePackageMetadata::lensePack,        &C300PrivatePackageMetadata::shutterSpeedPack,
        &C300PrivatePackageMetadata::shutterValuePack, &C300PrivatePackageMetadata::fNumberPack,
        &C300PrivatePackageMetadata::whiteBalancePack, &C300PrivatePackageMetadata::gainPack,
        &C300PrivatePackageMetadata::statusPack,       &C300PrivatePackageMetadata::isoPack};
    for (Pack pack : packs)
        if (const auto entries = (this->*pack)())
            for (auto it = entries->cbegin(); it != entries->cend(); ++it)
                result.insert(it.key(), it.value());
    return result;
}
