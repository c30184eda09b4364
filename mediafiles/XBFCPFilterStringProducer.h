#pragma once

#include "platform/core/KPObject.h"

#include <QByteArray>
#include <QString>
#include <mutex>

// The base of the Final Cut Pro filter-string producers: it holds the filter's text template
// ("<name>.txt" among the resources) and encodes binary parameter data as text.
class XBFCPFilterStringProducer : public KPObject
{
    KP_OBJECT(XBFCPFilterStringProducer)
public:
    // Logs "Can't init KXFilterStringProducer with template %@" when there is no such resource
    // and carries on without a template.
    explicit XBFCPFilterStringProducer(const QString& templateName);

    // The resource of that name and type in the main bundle's resource folders, else in this
    // library's, else in any other library's; empty when there is none.
    static QString pathForResource(const QString& name, const QString& type);

    // The xx-encoded window of prefix blob, data and suffix blob, made by the "xxencode"
    // program of the resources in a private temporary folder; a null string (and a log line)
    // when the program or a blob is missing, the program fails or gives fewer than 190 lines.
    static QString fcpxXMLEncodedXXStringFromData(const QByteArray& data);
    // The data archived twice with the keyed archiver, uuencoded without line breaks.
    static QString fcpXMLEncodedUUStringFromData(const QByteArray& data);

    QString filterTemplate() const;
    void setFilterTemplate(const QString& filterTemplate);

private:
    mutable std::mutex mTemplateMutex;
    QString mFilterTemplate;
};
