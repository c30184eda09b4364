#pragma once

#include "inputdevice/KIDPlaceholderImportFileScanner.h"

#include <QStringList>

class KPGallery;
class QWidget;
struct KUSuppressibleAlert;

// A scanner that walks nothing: a page reports its rows to the step itself.
class KXGalleryFileScanner : public KIDPlaceholderImportFileScanner
{
public:
    void startScanning() override { running = true; }
    void stopScanning() override {}
    bool scanning() const override { return running; }
    QStringList ignoredFolders() const override { return folders; }
    QStringList ignoredFiles() const override { return files; }
    QHash<QString, QString> ignoredReasons() const override { return reasons; }
    bool running = false;
    QStringList folders;
    QStringList files;
    QHash<QString, QString> reasons;
};

// The gallery pages of the offload file selection step: "ingest.fileSelection." with "scanning",
// "scanned", "duplicates", "partial", "log" and "c300Warning".
void kxRegisterMediaFileSelectionGalleryPages(KPGallery& gallery);
// The alert's box with its suppression box under the texts, as the presenter shows it.
QWidget* kxSuppressibleAlertPage(KUSuppressibleAlert alert);
