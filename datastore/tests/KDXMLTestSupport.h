#pragma once

#include "datastore/KDManagedObject.h"
#include "datastore/KDModelManager.h"
#include "logging/KUUnitTestAppender.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// An entity class of the export and generator test model that answers extra keys (the values of
// additional attributes and relationships).
class KDXMLTestObject : public KDManagedObject
{
    KP_OBJECT(KDXMLTestObject)
public:
    void setExtraValue(const QString& key, const QVariant& value) { setPrimitiveStoredValue(key, value); }
};

// The test model of fixtures/KDXMLTestModel.mom with a fresh database in a private folder, and a
// collector of the log lines.
struct KDXMLStoreFixture
{
    KDXMLStoreFixture();
    ~KDXMLStoreFixture();
    QString folder;
    QString dataBasePath;
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
    std::shared_ptr<KUUnitTestAppender> log;
    QStringList messages() const { return log->receivedLogStatements(); }
};

QString kdXMLTestModelPath();

// Runs a tool with arguments and standard input; false when it is missing or did not run.
bool kdXMLRunTool(const QString& tool, const QStringList& arguments, const QByteArray& input, QByteArray* output,
                  int* exitCode, QByteArray* errors = nullptr);
bool kdXMLToolAvailable(const QString& tool);
// "ok" when every id of the document at the path occurs once and every ref follows its id in
// document order (read with Python's own parser), else what is wrong.
QByteArray kdXMLCheckIdentifiers(const QString& path);
