/*
 * Stamps a rendered PDF in two passes: the page sizes of the body are read first, then an overlay
 * with one page of texts for each body page is drawn in memory. Both documents go into a temporary
 * folder, qpdf merges them there, and the merged file is read back as the result. The same font
 * and line height serve measuring and drawing, so the reported height matches what is drawn.
 */
#include "reports/print/KXReportPDFStamping.h"

#include "platform/core/KPFolders.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <exception>
#include <vector>

namespace {

QFont kxHeaderFooterFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(9.0);
    return font;
}

// The page sizes of the document in points (the media boxes); empty when it does not parse.
QList<QSizeF> kxPageSizes(const QByteArray& document, QString* error)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("report", document.constData(), size_t(document.size()));
        QList<QSizeF> sizes;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
            // A media box need not start at the origin, so the size is the difference of its
            // corners: a box from (10, 10) to (605, 852) gives 595 x 842.
            sizes.append(QSizeF(box.urx - box.llx, box.ury - box.lly));
        }
        return sizes;
    } catch (const std::exception& exception) {
        if (error)
            *error = QString::fromUtf8(exception.what());
        return {};
    }
}

bool kxWrite(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // The file is closed when it goes out of scope on return, so qpdf later opens files that are
    // fully written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

QString KXReportPDFStamping::siteCountString(int page, int firstPage, int pageCount)
{
    // Page 5 of a range of 3 pages that starts at 4 gives "5/6", since 4 + 3 - 1 = 6.
    return QStringLiteral("%1/%2").arg(page).arg(firstPage + pageCount - 1);
}

double KXReportPDFStamping::headerFooterHeight()
{
    return QFontMetricsF(kxHeaderFooterFont()).boundingRect(QStringLiteral("TEST")).height() + 5.0;
}

int KXReportPDFStamping::pageCount(const QByteArray& document)
{
    QString error;
    const QList<QSizeF> sizes = kxPageSizes(document, &error);
    // The error text tells the two empty cases apart: a document without pages counts 0, one that
    // does not parse counts -1.
    return error.isEmpty() ? int(sizes.size()) : -1;
}

// The error pointer must not be null, as the failure paths write through it unchecked; on success
// it is left alone.
QByteArray KXReportPDFStamping::stamp(const QByteArray& body, const Texts& texts, const QMarginsF& margins, QString* error)
{
    QString reason;
    const QList<QSizeF> sizes = kxPageSizes(body, &reason);
    if (sizes.isEmpty()) {
        *error = reason.isEmpty() ? QStringLiteral("The rendered report has no pages") : reason;
        return {};
    }
    // One page of texts per body page, of the same size.
    QByteArray overlay;
    {
        QBuffer buffer(&overlay);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the page sizes and margins below
        // need no conversion.
        writer.setResolution(72);
        writer.setCreator(texts.footerLeft);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        // The painter opens the first page as it begins, so the first size must be set before it;
        // later sizes are set before newPage for the same reason.
        writer.setPageSize(QPageSize(sizes.first(), QPageSize::Point));
        QPainter painter(&writer);
        painter.setFont(kxHeaderFooterFont());
        painter.setPen(QColor(0x33, 0x33, 0x33));
        const double height = headerFooterHeight();
        for (qsizetype index = 0; index < sizes.size(); ++index) {
            const QSizeF page = sizes.at(index);
            if (index > 0) {
                writer.setPageSize(QPageSize(page, QPageSize::Point));
                writer.newPage();
            }
            const double width = page.width() - margins.left() - margins.right();
            // The header ends 4 points above the body but never starts less than 2 points from the
            // top edge. With a top margin of 42, a height of 16 gives 42 - 16 - 4 = 22, while a
            // height of 40 would give -2 and is raised to 2.
            const QRectF header(margins.left(), std::max(2.0, margins.top() - height - 4.0), width, height);
            const QRectF footer(margins.left(), page.height() - margins.bottom() + 4.0, width, height);
            painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, texts.headerLeft);
            painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, texts.headerRight);
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, texts.footerLeft);
            painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, siteCountString(int(index) + 1, 1, int(sizes.size())));
        }
        // Ending the painter completes the PDF in the buffer; the overlay bytes must not be used
        // before this.
        painter.end();
    }
    // The folder and its three files are removed when this goes out of scope, which is after the
    // result has been read into memory.
    QTemporaryDir folder(KPFolders::temporaryDirectory() + QStringLiteral("/report-stamp-XXXXXX"));
    const QString bodyPath = folder.filePath(QStringLiteral("body.pdf"));
    const QString overlayPath = folder.filePath(QStringLiteral("overlay.pdf"));
    const QString outputPath = folder.filePath(QStringLiteral("stamped.pdf"));
    if (!folder.isValid() || !kxWrite(bodyPath, body) || !kxWrite(overlayPath, overlay)) {
        *error = QStringLiteral("Could not write the report's pages for stamping");
        return {};
    }
    try {
        const QByteArray bodyArg = QFile::encodeName(bodyPath);
        const QByteArray overlayArg = QFile::encodeName(overlayPath);
        const QByteArray outputArg = QFile::encodeName(outputPath);
        // The lone "--" closes the overlay options, so the next argument is taken as the output
        // file. The array only points into the byte arrays above, which must outlive the job.
        const char* argv[] = {"qpdf", bodyArg.constData(),   "--overlay", overlayArg.constData(),
                              "--",   outputArg.constData(), nullptr};
        QPDFJob job;
        job.initializeFromArgv(argv);
        job.run();
        // qpdf still writes its output when it ends with warnings, so that exit code is accepted.
        if (job.getExitCode() != qpdf_exit_success && job.getExitCode() != qpdf_exit_warning) {
            *error = QStringLiteral("Stamping the report's pages failed");
            return {};
        }
    } catch (const std::exception& exception) {
        *error = QStringLiteral("Stamping the report's pages failed: %1").arg(QString::fromUtf8(exception.what()));
        return {};
    }
    QFile output(outputPath);
    if (!output.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The stamped report could not be read");
        return {};
    }
    return output.readAll();
}
