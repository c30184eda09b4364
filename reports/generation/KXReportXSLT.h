#pragma once

#include <QByteArray>
#include <QString>

struct _xmlDoc;

// XSLT 1.0 over libxslt, as the report templates need it: the style sheet's text is parsed with
// the given base URL (its imports resolve against it), applied without parameters under security
// preferences that forbid writing files, creating folders and every network access, and the
// result serialised by the style sheet's own xsl:output (so method="html" holds).
namespace KXReportXSLT {
// False with the collected messages of the parser and the transformation when the style sheet
// does not parse, the transformation fails, or it yields no document.
bool transform(const QByteArray& styleSheet, const QByteArray& baseURL, _xmlDoc* document, QByteArray* result, QString* error);
} // namespace KXReportXSLT
