#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"
#include "app/exchange/formats/lutcreator/KLCLUTMaker.h"

#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KXFilter2LUTController.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPLog.h"
#include "platform/image/KPFilter.h"
#include "utilities/colour/KUTriple.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <zip.h>
#include <zlib.h>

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
    QString title = QFileInfo(lookPath).completeBaseName();
    title.remove(QLatin1Char('"')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return QStringLiteral("TITLE \"%1\"\n").arg(title).toUtf8() + text.toUtf8();
}

QByteArray KLCLocalLUTMaker::zipWithEntry(const QString& name, const QByteArray& data, QString* errorMessage)
{
    // minizip writes files: the archive is made in a private folder and read back.
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("lutarchive"));
    struct Remove
    {
        QString folder;
        ~Remove()
        {
            if (!folder.isEmpty())
                QDir(folder).removeRecursively();
        }
    } remove{folder};
    const QString path = QDir(folder).filePath(QStringLiteral("archive.zip"));
    const QString failure = QStringLiteral("ERROR: Couldn't make the archive of \"%1\"").arg(name);
    zipFile zip = folder.isEmpty() ? nullptr : zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        if (errorMessage)
            *errorMessage = failure;
        return QByteArray();
    }
    zip_fileinfo info{};
    const QDateTime now = QDateTime::currentDateTime();
    info.tmz_date.tm_year = uInt(now.date().year());
    info.tmz_date.tm_mon = uInt(now.date().month() - 1);
    info.tmz_date.tm_mday = uInt(now.date().day());
    info.tmz_date.tm_hour = uInt(now.time().hour());
    info.tmz_date.tm_min = uInt(now.time().minute());
    info.tmz_date.tm_sec = uInt(now.time().second());
    const QByteArray entry = name.toUtf8();
    bool written = zipOpenNewFileInZip64(zip, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    written = written && zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK;
    written = zipCloseFileInZip(zip) == ZIP_OK && written;
    written = zipClose(zip, nullptr) == ZIP_OK && written;
    QFile file(path);
    if (!written || !file.open(QIODevice::ReadOnly)) {
        if (errorMessage)
            *errorMessage = failure;
        return QByteArray();
    }
    return file.readAll();
}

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
