#pragma once

#include "platform/core/KPObject.h"

#include <QPushButton>
#include <QUrl>

// A round "?" button that opens its help address in the default browser. "urlString" is the
// address's path and changes with "url". Never takes the keyboard focus.
class KIHelpButton : public QPushButton, public KPObject
{
    KP_OBJECT(KIHelpButton)

public:
    explicit KIHelpButton(QWidget* parent = nullptr);

    QUrl url() const { return mUrl; }
    void setUrl(const QUrl& url);
    // The path of the address; setting parses a whole address.
    QString urlString() const { return mUrl.path(); }
    void setUrlString(const QString& string);
    void showHelp();

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUrl mUrl;
};
