#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The platform's string-encoding numbers.
enum KPStringEncoding : quint32 {
    KPASCIIStringEncoding = 1,
    KPNEXTSTEPStringEncoding = 2,
    KPJapaneseEUCStringEncoding = 3,
    KPUTF8StringEncoding = 4,
    KPISOLatin1StringEncoding = 5,
    KPSymbolStringEncoding = 6,
    KPShiftJISStringEncoding = 8,
    KPISOLatin2StringEncoding = 9,
    KPUnicodeStringEncoding = 10,
    KPWindowsCP1251StringEncoding = 11,
    KPWindowsCP1252StringEncoding = 12,
    KPWindowsCP1253StringEncoding = 13,
    KPWindowsCP1254StringEncoding = 14,
    KPWindowsCP1250StringEncoding = 15,
    KPISO2022JPStringEncoding = 21,
    KPMacOSRomanStringEncoding = 30,
    KPUTF16StringEncoding = KPUnicodeStringEncoding,
    KPUTF16BigEndianStringEncoding = 0x90000100,
    KPUTF16LittleEndianStringEncoding = 0x94000100,
    KPUTF32StringEncoding = 0x8c000100,
    KPUTF32BigEndianStringEncoding = 0x98000100,
    KPUTF32LittleEndianStringEncoding = 0x9c000100,
};

// True for an encoding number this platform can convert (NEXTSTEP and Symbol have no converter).
bool kpIsSupportedEncoding(quint32 encoding);

// The text in the encoding; std::nullopt when a character has no form in it (or the encoding is
// unknown). With lossy conversion, such characters are simplified where they can be (accents
// dropped, ligatures split) and replaced by "?" otherwise.
std::optional<QByteArray> kpEncodeString(const QString& text, quint32 encoding, bool allowLossy = false);

// The bytes decoded; std::nullopt when they are not valid in the encoding. UTF-16 and UTF-32
// without a byte-order mark are read big-endian; a UTF-8 byte-order mark is dropped.
std::optional<QString> kpDecodeString(const QByteArray& bytes, quint32 encoding);
