#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// The USB HID layer under the Wave driver: finds the panels (vendor 0x04D8, product 0xFDCF),
// tells their arrival and removal, hands over their input reports and writes output reports.
// Signals are emitted on the thread that owns the transport (the main thread).
class WaveTransport : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kVendorID = 0x04D8;
    static constexpr quint16 kProductID = 0xFDCF;

    using QObject::QObject;
    ~WaveTransport() override = default;

    // Starts watching; panels already attached are announced from here on.
    virtual void start() = 0;
    // Writes one output report to the panel (the first byte is the report number); called on a
    // writer thread, so implementations are safe against calls for other panels and the owner.
    virtual bool writeReport(const QString& panel, const QByteArray& bytes) = 0;
    // Closes a panel whose writes keep failing; it is opened again at the next device event.
    virtual void closePanel(const QString& panel) = 0;

    // Receives every input report on the owner's thread: a plain call, since a panel sends up to
    // a few hundred reports a second.
    using InputHandler = std::function<void(const QString& panel, const QByteArray& report)>;
    void setInputHandler(InputHandler handler) { mInputHandler = std::move(handler); }

protected:
    void deliverInput(const QString& panel, const QByteArray& report)
    {
        if (mInputHandler)
            mInputHandler(panel, report);
    }

signals:
    void panelAttached(const QString& panel);
    void panelRemoved(const QString& panel);

private:
    InputHandler mInputHandler;
};
