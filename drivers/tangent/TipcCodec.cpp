/*
 * Turns the hub's byte stream into commands and builds the messages sent back. Received bytes go
 * through Framer::append, which cuts them into bodies at the length prefixes, and parseBody then
 * reads the commands of one body. The Framer carries an unfinished prefix or body from call to
 * call, so it belongs to one stream and needs reset() before another. The reply builders keep no
 * state and give whole messages, length included.
 */
#include "drivers/tangent/TipcCodec.h"

#include <QtEndian>

#include <cstdio>
#include <cstring>

const unsigned char* ReadFloat(const unsigned char* source, float* destination)
{
    // The byte order is changed on the integer and memcpy carries the bits over, so the value is
    // never converted as a number. The bytes 3F 80 00 00 give 1.0.
    const quint32 bits = qFromBigEndian<quint32>(source);
    std::memcpy(destination, &bits, 4);
    return source + 4;
}

unsigned char* WriteFloat(unsigned char* destination, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    qToBigEndian(bits, destination);
    return destination + 4;
}

namespace TipcCodec {

namespace {

// A cursor over one body. The reads and skip() don't check bounds themselves: the caller asks
// has() first for all the bytes it is about to consume. It points into the body without owning it.
class Reader
{
public:
    explicit Reader(const QByteArray& body)
        : mData(reinterpret_cast<const unsigned char*>(body.constData())), mSize(static_cast<quint64>(body.size()))
    {
    }
    bool atEnd() const { return mPos >= mSize; }
    // Subtracting avoids the overflow that mPos + bytes could have. It relies on mPos not
    // exceeding mSize, which holds as long as has() precedes each read.
    bool has(quint64 bytes) const { return mSize - mPos >= bytes; }
    quint32 u32()
    {
        const quint32 value = qFromBigEndian<quint32>(mData + mPos);
        mPos += 4;
        return value;
    }
    float f32()
    {
        float value;
        ReadFloat(mData + mPos, &value);
        mPos += 4;
        return value;
    }
    void skip(quint64 bytes) { mPos += bytes; }

private:
    const unsigned char* mData;
    quint64 mSize;
    quint64 mPos = 0;
};

void appendU32(QByteArray& out, quint32 value)
{
    unsigned char bytes[4];
    qToBigEndian(value, bytes);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

void appendString(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The count is of UTF-8 bytes, not characters: "é" counts as 2.
    appendU32(out, static_cast<quint32>(utf8.size()));
    out.append(utf8);
}

QByteArray message(quint32 command, const QByteArray& fields)
{
    QByteArray out;
    // The length covers the command and the fields but not itself, so a message without fields
    // says 4 and takes 8 bytes.
    appendU32(out, static_cast<quint32>(4 + fields.size()));
    appendU32(out, command);
    out.append(fields);
    return out;
}

} // namespace

std::vector<Command> parseBody(const QByteArray& body)
{
    std::vector<Command> commands;
    parseBody(body, commands);
    return commands;
}

void parseBody(const QByteArray& body, std::vector<Command>& commands)
{
    commands.clear();
    Reader r(body);
    while (!r.atEnd()) {
        // One to three bytes left over cannot hold a command and end the body. Here and at the
        // early returns below, the commands already collected stay in the vector.
        if (!r.has(4))
            break;
        const quint32 command = r.u32();
        switch (command) {
        case 1: {
            if (!r.has(8))
                return;
            r.u32();
            // Widened to 64 bits before the multiplication: 0x20000000 entries times 8 would wrap
            // to 0 in 32 bits and pass the check.
            const quint64 entries = r.u32();
            if (!r.has(entries * 8))
                return;
            r.skip(entries * 8);
            commands.push_back({Command::Kind::Handshake});
            break;
        }
        case 2: {
            if (!r.has(8))
                return;
            const quint32 id = r.u32();
            commands.push_back({Command::Kind::Change, id, r.f32()});
            break;
        }
        case 3:
        case 4:
        case 11: {
            if (!r.has(4))
                return;
            const quint32 id = r.u32();
            const auto kind = command == 3   ? Command::Kind::Reset
                              : command == 4 ? Command::Kind::ValueRequest
                                             : Command::Kind::Action;
            commands.push_back({kind, id});
            break;
        }
        case 5:  // menu change: id, increment
        case 10: // 8 bytes, not used
            if (!r.has(8))
                return;
            r.skip(8);
            break;
        case 6: // menu reset: id
        case 7: // menu string request: id
        case 8: // 4 bytes, not used
        case 9: // mode change: id
            if (!r.has(4))
                return;
            r.skip(4);
            break;
        default:
            return; // unknown: its fields cannot be told from the next command
        }
    }
    return;
}

Framer::Status Framer::append(const QByteArray& data, std::vector<QByteArray>& bodies)
{
    qsizetype pos = 0;
    while (pos < data.size()) {
        if (!mInBody) {
            // The prefix itself may arrive split: with 3 of its bytes held from the last call,
            // only 1 is taken here.
            const qsizetype take = std::min<qsizetype>(4 - mLength.size(), data.size() - pos);
            mLength.append(data.constData() + pos, take);
            pos += take;
            if (mLength.size() < 4)
                break;
            const quint32 length = qFromBigEndian<quint32>(mLength.constData());
            mLength.clear();
            // A zero length has no body, so the next four bytes are again a prefix.
            if (length == 0)
                continue;
            // Leaves the rest of data unread; bodies found earlier in this call are still in the
            // vector.
            if (length > kMaxLength)
                return Status::TooLong;
            // A body of 1025 bytes is still counted down to its end but not stored, which keeps
            // the next prefix in step. One of 1024 is kept.
            mDiscarding = length > kMaxBody;
            if (mDiscarding)
                std::fprintf(stderr, "message too long: %u\n", length);
            mInBody = true;
            mMissing = length;
            mBody.clear();
            continue;
        }
        // Never reaches into the next message: with 12 bytes missing and 20 at hand, 12 are taken
        // and the other 8 start a new prefix.
        const qsizetype take = std::min<qsizetype>(mMissing, data.size() - pos);
        // mBody must be empty because the tail of a body begun in an earlier call also satisfies
        // take == mMissing, yet is only part of it.
        if (!mDiscarding && mBody.isEmpty() && take == qsizetype(mMissing)) {
            // The whole body is in this data: handed out without a copy.
            bodies.push_back(QByteArray::fromRawData(data.constData() + pos, take));
            pos += take;
            mMissing = 0;
            mInBody = false;
            continue;
        }
        if (!mDiscarding)
            mBody.append(data.constData() + pos, take);
        pos += take;
        mMissing -= static_cast<quint32>(take);
        if (mMissing == 0) {
            mInBody = false;
            if (!mDiscarding)
                bodies.push_back(std::move(mBody));
            // Gives the moved-from array a known empty value before the next body.
            mBody = QByteArray();
            mDiscarding = false;
        }
    }
    return Status::Ok;
}

void Framer::reset()
{
    *this = Framer();
}

QByteArray handshakeReply(const QString& application, const QString& resourceFolder, const QString& third)
{
    QByteArray fields;
    appendString(fields, application);
    appendString(fields, resourceFolder);
    appendString(fields, third);
    return message(0x81, fields);
}

QByteArray valueReply(quint32 id, float value)
{
    QByteArray out;
    appendValueReply(out, id, value);
    return out;
}

void appendValueReply(QByteArray& out, quint32 id, float value)
{
    // Built in place: the hub asks for values at every knob turn.
    unsigned char m[20];
    // 16 counts the command, the id, the value and the closing zero, 4 bytes each; the length
    // itself makes it 20.
    qToBigEndian<quint32>(16, m);
    qToBigEndian<quint32>(0x82, m + 4);
    qToBigEndian<quint32>(id, m + 8);
    WriteFloat(m + 12, value);
    qToBigEndian<quint32>(0, m + 16);
    out.append(reinterpret_cast<const char*>(m), 20);
}

QByteArray allChange()
{
    return message(0x84, {});
}

QByteArray modeValue(quint32 mode)
{
    QByteArray fields;
    appendU32(fields, mode);
    return message(0x85, fields);
}

} // namespace TipcCodec
