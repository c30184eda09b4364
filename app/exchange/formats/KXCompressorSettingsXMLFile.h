#pragma once

#include <QString>
#include <QStringList>

// The few values read from one Compressor preset file (".setting"): the `setting` element's
// name, its own `description`, the `file-extension` of the output and the `encoder` name.
// Names and descriptions arrive percent-escaped twice. The file is read with libxml2's reader
// without network access and without entity substitution, so an external entity is never read.
class KXCompressorSettingsXMLFile
{
public:
    KXCompressorSettingsXMLFile() = default;
    // Reads and parses the file; isValid() tells whether that worked.
    explicit KXCompressorSettingsXMLFile(const QString& path);

    bool isValid() const { return mValid; }
    // True when the file was read and parsed; failures are logged.
    bool parseXMLFile(const QString& path);

    QString path() const { return mPath; }
    QString name() const { return mName; }
    QString description() const { return mDescription; }
    QString fileExtension() const { return mFileExtension; }
    QString encoderName() const { return mEncoderName; }

    // Text after a closing "</xmeml>" is dropped when its second character is NUL (the padding
    // some writers leave); otherwise the text stays as read.
    static QString textWithoutTrailingPadding(const QString& text);
    // Percent escapes decoded twice, as UTF-8.
    static QString twiceDecoded(const QString& text);

private:
    bool parseText(const QByteArray& utf8);
    // The element on top of the stack ends; the text is the last run reported.
    void endElement(const QString& element, const QByteArray& text);

    QString mPath;
    QString mName;
    QString mDescription;
    QString mFileExtension;
    QString mEncoderName;
    QStringList mElementStack;
    bool mValid = false;
};
