#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The hub's wire format: a big-endian u32 length, then a body of u32 commands with their
// fields; floats are big-endian IEEE singles, strings a u32 byte count and the bytes. Pure: the
// framer takes bytes in any split and hands out whole bodies; every field read stays inside its
// body.
namespace TipcCodec {

inline constexpr quint32 kMaxBody = 1024;          // longer bodies are read and dropped whole
inline constexpr quint32 kMaxLength = 1024 * 1024; // longer lengths end the connection

struct Command
{
    enum class Kind { Handshake, Change, Reset, ValueRequest, Action };
    Kind kind;
    quint32 id = 0;
    float delta = 0;
    bool operator==(const Command&) const = default;
};

// The commands of one body in order. Menu and mode commands (5, 6, 7, 9) and the skipped ones
// (8, 10) are consumed with their fields; an unknown command, or one whose fields run past the
// body, ends it.
std::vector<Command> parseBody(const QByteArray& body);
// The same into a vector that is cleared first (reused from body to body).
void parseBody(const QByteArray& body, std::vector<Command>& commands);

class Framer
{
public:
    enum class Status { Ok, TooLong };
    // Appends received bytes; whole bodies are appended to bodies (they may point into data, so
    // they are used while data lives). TooLong: the peer announced
    // more than kMaxLength; the stream cannot be trusted any further.
    Status append(const QByteArray& data, std::vector<QByteArray>& bodies);
    void reset();

private:
    QByteArray mLength;
    QByteArray mBody;
    quint32 mMissing = 0;
    bool mInBody = false;
    bool mDiscarding = false;
};

QByteArray handshakeReply(const QString& application, const QString& resourceFolder, const QString& third = {});
QByteArray valueReply(quint32 id, float value);
// The same appended to out.
void appendValueReply(QByteArray& out, quint32 id, float value);
QByteArray allChange();
QByteArray modeValue(quint32 mode);

} // namespace TipcCodec

// A big-endian float from source into destination (host order); returns source + 4.
const unsigned char* ReadFloat(const unsigned char* source, float* destination);
// The float's bit pattern big-endian at destination; returns destination + 4.
unsigned char* WriteFloat(unsigned char* destination, float value);
