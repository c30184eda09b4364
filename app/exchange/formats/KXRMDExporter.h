#pragma once

#include "inputdevice/KIDRMDUserInfo.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct _xmlDoc;
struct _xmlNode;

// The writer of a RED clip's RMD sidecar: an existing sidecar (or a new one) with one more edit,
// made the primary one, and the user-info fields merged in; everything else it holds (looks,
// colour, earlier edits, unknown elements, entity references) is carried through as read. It
// touches no file: the caller backs up and writes. One exporter per clip and export.
class KXRMDExporter
{
public:
    // Parses the file (no network, blanks kept, entities not substituted, no external DTD);
    // none, with the reason in `error`, when it cannot be read, is not well-formed XML or holds
    // no "sidecar" element. Without a path: a new document with the root "sidecar".
    static std::unique_ptr<KXRMDExporter> exporterWithRMDFileAtPath(const std::optional<QString>& path,
                                                                    QString* error = nullptr);
    ~KXRMDExporter();
    KXRMDExporter(const KXRMDExporter&) = delete;
    KXRMDExporter& operator=(const KXRMDExporter&) = delete;

    _xmlDoc* xmlDocument() const { return mDocument; }
    qint32 inPoint() const { return mInPoint; }
    void setInPoint(qint32 value) { mInPoint = value; }
    qint32 outPoint() const { return mOutPoint; }
    void setOutPoint(qint32 value) { mOutPoint = value; }
    const KIDRMDUserInfo& userInfo() const { return mUserInfo; }
    void setUserInfo(const KIDRMDUserInfo& value) { mUserInfo = value; }

    // Merges structure, a new edit and the user info into the document and answers the whole
    // document, indented, in UTF-8. Each call merges again (a second call adds a second edit).
    QString xmlString();

    // Element factories: new detached elements.
    static _xmlNode* sidecarElement();
    static _xmlNode* editsElement();
    static _xmlNode* editlistElement();
    static _xmlNode* clipuserinfoElement();
    static _xmlNode* userinfolistElement();
    static _xmlNode* userinfoElement();
    static _xmlNode* elementWithName(const QString& name, const QString& type, const QString& value);
    static _xmlNode* editElementWithInPoint(qint32 inPoint, qint32 outPoint, const QString& guid);
    _xmlNode* prefilledEditElementWithInPoint(qint32 inPoint, qint32 outPoint, const QString& guid) const;
    QList<_xmlNode*> userInfoElements() const;

    // The merging steps, in the order xmlString runs them.
    void createBasicStructure();
    void createInOutPointElements();
    void updatePrimaryEditsToEditElement(_xmlNode* edit);
    void createUserInfoElements();
    static void replaceChildrenInUserInfoElement(_xmlNode* userinfo, const QList<_xmlNode*>& children);

    // The GUID of a new edit: redcineGUID of the UUID text (the first 16 characters' codes).
    static QString editGUIDForUUID(const QString& uuid);
    // A new edit's GUID from a fresh UUID; tests may fix the UUIDs the exporter takes.
    void setUUIDSource(std::function<QString()> source) { mUUIDSource = std::move(source); }

private:
    explicit KXRMDExporter(_xmlDoc* document);
    // The first node in document order that the query finds from the node (the document when
    // null); none when nothing matches or the query fails.
    _xmlNode* firstMatch(const char* query, _xmlNode* from = nullptr) const;

    _xmlDoc* mDocument = nullptr;
    qint32 mInPoint = 0;
    qint32 mOutPoint = 0;
    KIDRMDUserInfo mUserInfo;
    std::function<QString()> mUUIDSource;
};
