#pragma once

// The platform log lines written while a capture lives: the log's descriptor points at a private
// temporary file, restored (and the file removed) when the capture ends.

#include "platform/core/KPFolders.h"
#include "platform/core/KPLog.h"

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <unistd.h>

class KGLogCapture
{
public:
    KGLogCapture() : mSaved(kpStandardErrorDescriptor())
    {
        mPath = KPFolders::makeTemporaryFolder(QStringLiteral("logcapture")) + QStringLiteral("/log.txt");
        mFile = ::open(QFile::encodeName(mPath).constData(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
        kpSetStandardErrorDescriptor(mFile);
    }
    ~KGLogCapture()
    {
        kpSetStandardErrorDescriptor(mSaved);
        ::close(mFile);
        QFile::remove(mPath);
    }
    KGLogCapture(const KGLogCapture&) = delete;
    KGLogCapture& operator=(const KGLogCapture&) = delete;

    QString text() const
    {
        QFile file(mPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    int mSaved;
    int mFile;
    QString mPath;
};
