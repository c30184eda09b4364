/*
 * Maps a device identifier to a new scanner item for its card layout. One static table pairs an
 * identifier suffix with a factory; the lookup and the listing both walk that table, so they agree
 * on which layouts exist. Layouts that differ only in their folder or file names share one scanner
 * class and receive their patterns here.
 */
#include "inputdevice/formats/cards/KIDCardFormatRegistry.h"

#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"

#include <functional>

namespace {

struct KIDCardFormatEntry
{
    const char* suffix;
    // Receives the full identifier, prefix included. The ALEXA scanner depends on this: its two
    // entries share one class and are told apart only by the end of the identifier.
    std::function<KIDImportFileScannerItemRef(const QString& identifier)> make;
};

// Factory for scanner classes that need nothing but the identifier; those with patterns use a
// lambda below.
template <typename T> KIDImportFileScannerItemRef kidPlain(const QString& identifier)
{
    return std::make_shared<T>(identifier);
}

const QList<KIDCardFormatEntry>& kidCardFormats()
{
    // Built on the first call and shared by later ones. A new layout needs only an entry here to
    // be both found and listed.
    static const QList<KIDCardFormatEntry> formats = {
        {"arri.alexa", kidPlain<KIDAlexaImportFileScannerItem>},
        {"arri.amira", kidPlain<KIDAlexaImportFileScannerItem>},
        {"arri.arriraw", kidPlain<KIDArriRawImportFileScannerItem>},
        {"r3d", kidPlain<KIDR3DImportFileScannerItem>},
        {"canon.c300", kidPlain<KIDC300ImportFileScannerItem>},
        {"canon",
         [](const QString& id) {
             return std::make_shared<KIDDCIMMovieImportFileScannerItem>(id, QStringLiteral("^\\d{3}CANON$"),
                                                                        QStringLiteral("^MVI_\\d{4}\\.MOV$"));
         }},
        {"sony.f55", kidPlain<KIDF55ImportFileScannerItem>},
        {"gopro.hero", kidPlain<KIDHeroImportFileScannerItem>},
        {"nikon",
         [](const QString& id) {
             // Takes "100NIKON", or "ND" with three or four digits such as "101ND7000"; "100ND80"
             // has too few digits and is refused.
             return std::make_shared<KIDDCIMMovieImportFileScannerItem>(id, QStringLiteral("^\\d{3}(NIKON|ND\\d{3,4})$"),
                                                                        QStringLiteral("^DSC_\\d{4}\\.MOV$"));
         }},
        {"aja.kiPro",
         [](const QString& id) {
             // The part before the first underscore may not hold another one: "A1_140101_02.mov"
             // fits, "A_1_140101_02.mov" does not.
             return std::make_shared<KIDRecorderImportFileScannerItem>(id, QStringLiteral("^[^_]+_\\d{6}_\\d{2}\\.mov$"));
         }},
        {"atomos.general",
         [](const QString& id) {
             return std::make_shared<KIDRecorderImportFileScannerItem>(id,
                                                                       QStringLiteral("^.+_S\\d{3}_S\\d{3}_T\\d{3}\\.mov$"));
         }},
        {"qtake", kidPlain<KIDQTakeImportFileScannerItem>},
        {"dng.bolex.digitalbolex",
         [](const QString& id) {
             return std::make_shared<KIDCinemaDNGImportFileScannerItem>(
                 id, QStringLiteral("^\\d{3}_\\d{4}-\\d{2}-\\d{2}_\\d{6}_C\\d{3}$"));
         }},
        {"dng.blackmagic",
         [](const QString& id) {
             // Four time digits and a four-digit C number are required, against six and three for
             // the Bolex pattern above, so no folder name fits both.
             return std::make_shared<KIDCinemaDNGImportFileScannerItem>(
                 id, QStringLiteral("^.+_\\d{4}-\\d{2}-\\d{2}_\\d{4}_C\\d{4}$"));
         }},
        {"dng.indiecam",
         [](const QString& id) {
             return std::make_shared<KIDCinemaDNGImportFileScannerItem>(id, QStringLiteral("^INDIE_.+$"));
         }},
        {"dng.ikonoskop",
         [](const QString& id) { return std::make_shared<KIDCinemaDNGImportFileScannerItem>(id, QStringLiteral("^IKO_.+$")); }},
        {"canon.magicLantern.raw", kidPlain<KIDMagicLanternImportFileScannerItem>},
        {"generic", kidPlain<KIDGenericImportFileScannerItem>},
    };
    return formats;
}

} // namespace

KIDImportFileScannerItemRef KIDCardFormatRegistry::scannerItemForIdentifier(const QString& identifier)
{
    // Whole strings are compared, so "canon" does not catch "canon.c300" and the order of the
    // entries does not affect the result.
    for (const KIDCardFormatEntry& entry : kidCardFormats())
        if (kKIDImportPluginPrefix + QLatin1String(entry.suffix) == identifier)
            return entry.make(identifier);
    return nullptr;
}

QStringList KIDCardFormatRegistry::identifiers()
{
    QStringList identifiers;
    for (const KIDCardFormatEntry& entry : kidCardFormats())
        identifiers.append(kKIDImportPluginPrefix + QLatin1String(entry.suffix));
    return identifiers;
}
