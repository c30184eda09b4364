#pragma once

#include <QAbstractButton>

// The online, offline or missing light of a media rack box; its title ("Online", "Offline",
// "Missing") chooses the image, any other title draws nothing.
class KXMountIndicator : public QAbstractButton
{
public:
    explicit KXMountIndicator(QWidget* parent = nullptr);
    // The image name for a title; empty for an unknown title.
    static QString imageNameForTitle(const QString& title);
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
