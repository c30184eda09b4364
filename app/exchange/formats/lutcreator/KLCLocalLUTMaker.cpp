/*
 * Bakes a look file into an Iridas cube LUT and stores it as a one-entry zip archive. makeLUT
 * drives the work: cubeTextForLook loads the look, sets up the grade proxy's filter and samples it
 * into cube text, zipWithEntry wraps that text in memory, and klcWriteArchive puts the result on
 * disk. Each step hands its result to the next, and an empty byte array stands for failure, with
 * the reason in the optional errorMessage.
 */
#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"
#include "app/exchange/formats/lutcreator/KLCLUTMaker.h"

#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KXFilter2LUTController.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "platform/core/KPLog.h"
#include "platform/image/KPFilter.h"
#include "utilities/colour/KUTriple.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <zlib.h>

// QSaveFile collects the bytes in a temporary file and moves it into place only at commit, so a
// failed open, short write or failed commit leaves an older archive at the destination as it was.
// The message is logged even when the caller passes no errorMessage.
bool klcWriteArchive(const QString& destination, const QByteArray& data, QString* errorMessage)
{
    QSaveFile file(destination);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    file.cancelWriting();
    const QString message = QStringLiteral("ERROR: Couldn't write file \"%1\"").arg(destination);
    kpLog(message);
    if (errorMessage)
        *errorMessage = message;
    return false;
}

bool KLCLocalLUTMaker::isAvailable() const
{
    return KIDAlexaLookGradeProxy().filter() != nullptr;
}

QString KLCLocalLUTMaker::unavailableReason() const
{
    return isAvailable() ? QString() : KLCLocalFilterMissingMessage;
}

QByteArray KLCLocalLUTMaker::cubeTextForLook(const QString& lookPath, QString* errorMessage)
{
    const auto fail = [errorMessage](const QString& message) {
        if (errorMessage)
            *errorMessage = message;
        return QByteArray();
    };
    const auto look = KXAlexaLookXMLFile::lookWithPath(lookPath);
    if (!look || lookPath.isEmpty())
        return fail(QStringLiteral("ERROR: Couldn't read look file \"%1\"").arg(lookPath));
    KIDAlexaLookGradeProxy proxy;
    // Each triple is optional in the look; where one is absent its setter is not called and the
    // proxy keeps its own starting value.
    if (look->slope())
        proxy.setSlope(std::make_shared<KURGBTriple>(look->slope()->x(), look->slope()->y(), look->slope()->z()));
    if (look->offset())
        proxy.setOffset(std::make_shared<KURGBTriple>(look->offset()->x(), look->offset()->y(), look->offset()->z()));
    if (look->power())
        proxy.setPower(std::make_shared<KURGBTriple>(look->power()->x(), look->power()->y(), look->power()->z()));
    if (look->printerLights())
        proxy.setPrinterLights(std::make_shared<KURGBTriple>(look->printerLights()->x(), look->printerLights()->y(),
                                                             look->printerLights()->z()));
    proxy.setSaturation(look->saturation());
    if (look->toneMapChannelCount() == 1) {
        proxy.setToneMapChannelCount(1);
        proxy.setToneMapData(look->toneMapData());
    }
    const std::shared_ptr<KPFilter> filter = proxy.filter();
    if (!filter)
        return fail(KLCLocalFilterMissingMessage);
    // Read after the setters above, so that the look's values are among the parameters copied onto
    // the filter before it is sampled.
    const QVariantMap parameters = proxy.filterParameters();
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        filter->setValueForKey(it.value(), it.key());
    KXFilter2LUTController controller;
    controller.setFilter(filter);
    // LogC in over its full range, video out.
    const QByteArray lattice = controller.lutDataForSize(kLatticeSize);
    KGIridasCubeLUT cube;
    if (lattice.isEmpty() || !cube.initWithLutData(lattice, kLatticeSize))
        return fail(QStringLiteral("ERROR: Couldn't bake the look \"%1\"").arg(lookPath));
    const QString text = cube.lutString();
    if (text.isNull())
        return fail(QStringLiteral("ERROR: Couldn't bake the look \"%1\"").arg(lookPath));
    // The title sits between quotes on a line of its own, so quotes and line breaks are taken out
    // of the name. A look called a"b.v2.xml gives TITLE "ab.v2", since only the last extension is
    // dropped.
    QString title = QFileInfo(lookPath).completeBaseName();
    title.remove(QLatin1Char('"')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return QStringLiteral("TITLE \"%1\"\n").arg(title).toUtf8() + text.toUtf8();
}

namespace {

// Writes the lowest byte first, whatever the byte order of the machine: 0x04034b50 in 4 bytes
// comes out as 50 4b 03 04, which begins with "PK".
void appendLittle(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

QByteArray KLCLocalLUTMaker::zipWithEntry(const QString& name, const QByteArray& data, QString* errorMessage)
{
    // One deflated entry, made in memory: a local header, the data, the central directory and its end.
    const QByteArray entry = name.toUtf8();
    QByteArray deflated;
    z_stream stream{};
    // Negative window bits ask zlib for a raw deflate stream without its own header and checksum,
    // which is what a zip entry holds; the CRC is written separately in the headers.
    bool made = deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (made) {
        // The bound needs the initialised stream. It is large enough for the whole output, so one
        // deflate call with Z_FINISH can reach Z_STREAM_END; the buffer is then cut to the bytes
        // really produced.
        deflated.resize(qsizetype(deflateBound(&stream, uLong(data.size()))));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
        stream.avail_out = uInt(deflated.size());
        made = deflate(&stream, Z_FINISH) == Z_STREAM_END;
        deflated.resize(qsizetype(stream.total_out));
        deflateEnd(&stream);
    }
    // The headers store the name length in 2 bytes and the sizes in 4, so a longer name or larger
    // data ends in an error instead of an archive.
    if (!made || data.size() > 0x7fffffff || entry.size() > 0xffff) {
        if (errorMessage)
            *errorMessage = QStringLiteral("ERROR: Couldn't make the archive of \"%1\"").arg(name);
        return QByteArray();
    }
    // Taken over the data before compression, as the zip format requires.
    const quint32 crc =
        quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    const QDateTime now = QDateTime::currentDateTime();
    // Packed as hours, minutes and two-second steps: 13:45:30 gives 13 << 11 | 45 << 5 | 15 =
    // 28079.
    const quint32 time = quint32(now.time().hour() << 11 | now.time().minute() << 5 | now.time().second() / 2);
    // Years count from 1980, and an earlier clock is raised to 1980 to keep the field from going
    // negative. 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 22639.
    const quint32 date = quint32((std::max(now.date().year(), 1980) - 1980) << 9 | now.date().month() << 5 | now.date().day());
    // These 26 bytes stand in the same order in the local header and the central directory, so
    // both are written from here and cannot disagree.
    const auto common = [&](QByteArray& out) {
        appendLittle(out, 20, 2);     // version needed
        appendLittle(out, 0x0800, 2); // names in UTF-8
        appendLittle(out, 8, 2);      // deflated
        appendLittle(out, time, 2);
        appendLittle(out, date, 2);
        appendLittle(out, crc, 4);
        appendLittle(out, quint32(deflated.size()), 4);
        appendLittle(out, quint32(data.size()), 4);
        appendLittle(out, quint32(entry.size()), 2);
        appendLittle(out, 0, 2); // no extra field
    };
    QByteArray archive;
    // The fixed parts take 30 + 46 + 22 = 98 bytes and the name appears twice, so 128 spare bytes
    // avoid a reallocation.
    archive.reserve(deflated.size() + 2 * entry.size() + 128);
    appendLittle(archive, 0x04034b50, 4);
    common(archive);
    archive += entry;
    archive += deflated;
    // Must be taken before the directory is appended. With a 9-byte name and 1000 deflated bytes
    // it is 30 + 9 + 1000 = 1039, and the directory size below is 46 + 9 = 55.
    const quint32 directoryOffset = quint32(archive.size());
    appendLittle(archive, 0x02014b50, 4);
    appendLittle(archive, 0x0314, 2); // made by: Unix, 2.0
    common(archive);
    appendLittle(archive, 0, 2);              // no comment
    appendLittle(archive, 0, 2);              // disk 0
    appendLittle(archive, 0, 2);              // internal attributes
    appendLittle(archive, 0100644u << 16, 4); // a plain file, rw-r--r--
    appendLittle(archive, 0, 4);              // the local header's offset
    archive += entry;
    const quint32 directorySize = quint32(archive.size()) - directoryOffset;
    appendLittle(archive, 0x06054b50, 4);
    appendLittle(archive, 0, 2);
    appendLittle(archive, 0, 2);
    // One entry on this disk, then one entry in total.
    appendLittle(archive, 1, 2);
    appendLittle(archive, 1, 2);
    appendLittle(archive, directorySize, 4);
    appendLittle(archive, directoryOffset, 4);
    appendLittle(archive, 0, 2);
    return archive;
}

// The archive is written last, so a wrong format, an unreadable look or a failed bake returns
// false with its message on the operation and leaves the disk untouched.
bool KLCLocalLUTMaker::makeLUT(KLCLUTCreatorOperation& operation)
{
    if (operation.lutFormat() != QLatin1String("iridas")) {
        operation.setErrorMessage(KLCLocalFormatMessage);
        return false;
    }
    const QFileInfo look(operation.lookFilename());
    const QString entryName = look.completeBaseName() + QStringLiteral(".cube");
    operation.updateStatus(QStringLiteral("Making LUT file \"%1\"…").arg(entryName));
    QString message;
    const QByteArray cube = cubeTextForLook(operation.lookFilename(), &message);
    if (cube.isEmpty()) {
        operation.setErrorMessage(message);
        return false;
    }
    const QByteArray archive = zipWithEntry(entryName, cube, &message);
    if (archive.isEmpty()) {
        operation.setErrorMessage(message);
        return false;
    }
    // Set before the destination is chosen, because the fallback uses it: with no destination,
    // /a/My_Look.xml is written to /a/My_Look.zip.
    operation.setLutFilename(look.completeBaseName() + QStringLiteral(".zip"));
    const QString destination = operation.destinationFilename().isEmpty() ? look.dir().filePath(operation.lutFilename())
                                                                          : operation.destinationFilename();
    if (!klcWriteArchive(destination, archive, &message)) {
        operation.setErrorMessage(message);
        return false;
    }
    operation.updateStatus(QStringLiteral("Idle"));
    return true;
}
