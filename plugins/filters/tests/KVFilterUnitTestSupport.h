#pragma once

// What the unit tests share: the units loaded from the build's Filters folder, filters by name,
// rendering, captured log lines and the python3 oracles.

#include "platform/image/KPFilter.h"
#include "platform/image/KPImage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// Loads every unit of the build once; false (with the reason in message) when one fails.
bool kvtLoadUnits(QString* message = nullptr);
// A filter of a loaded unit with its defaults.
std::shared_ptr<KPFilter> kvtFilter(const QString& name);
QVariant kvtClassOperation(const QString& filter, const QString& operation, const QVariantList& arguments = {});

// An image of width × height float RGBA pixels given top row first.
std::shared_ptr<KPImage> kvtImage(const std::vector<float>& rgba, int width, int height);
// The pixels of an image's extent, top row first (empty when it does not render).
std::vector<float> kvtRender(const KPImage& image);
std::vector<float> kvtRender(const std::shared_ptr<KPImage>& image);

// The log lines written while the capture lives.
class KVTLogCapture
{
public:
    KVTLogCapture();
    ~KVTLogCapture();
    QString text();

private:
    int mSaved;
    int mFile;
    QString mPath;
};

// Runs a python3 script (file in the tests folder) with arguments; its standard output, or a null
// array when it fails (the reason in error).
QByteArray kvtPython(const QString& script, const QStringList& arguments, QString* error = nullptr);
// Floats of a python3 oracle's output, whitespace separated.
std::vector<double> kvtNumbers(const QByteArray& text);
