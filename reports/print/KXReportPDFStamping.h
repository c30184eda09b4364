#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QString>

// Lays the report's header and footer over every page of a rendered PDF: header left and right
// in the top margin, footer left and "page/last" right in the bottom margin, 9-point text. The
// texts are pages of a PDF of their own (QPdfWriter) laid over the body by qpdf's overlay, so the
// body keeps its selectable text. Any thread.
namespace KXReportPDFStamping {
struct Texts
{
    QString headerLeft;
    QString headerRight;
    QString footerLeft;
};
// "%i/%i": the page and the last page of a range that starts at the first page.
QString siteCountString(int page, int firstPage, int pageCount);
// The stamped document; empty with the reason on failure.
QByteArray stamp(const QByteArray& body, const Texts& texts, const QMarginsF& margins, QString* error);
// The height of the header and footer lines: the text "TEST" in the 9-point font plus 5.
double headerFooterHeight();
// Pages of a PDF document; -1 when it does not parse.
int pageCount(const QByteArray& document);
} // namespace KXReportPDFStamping
