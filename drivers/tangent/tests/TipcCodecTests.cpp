/*
 * Checks TIPC messages byte for byte against hex written out by hand. Incoming bytes pass two
 * steps that are tested apart: the Framer cuts a stream into bodies by their four-byte big-endian
 * length word, and parseBody turns one body into a list of commands. Bad input is expected to end
 * in fewer commands or a status, and the framer must go on to the next message after one that it
 * drops.
 */
#include "drivers/tangent/TipcCodec.h"

#include <gtest/gtest.h>

using TipcCodec::Command;

namespace {

QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(text);
}

// The caller must keep the stream alive while it uses the result, because bodies may point into
// its data.
std::vector<QByteArray> frame(const QByteArray& stream)
{
    TipcCodec::Framer framer;
    std::vector<QByteArray> bodies;
    EXPECT_EQ(framer.append(stream, bodies), TipcCodec::Framer::Status::Ok);
    return bodies;
}

} // namespace

TEST(TipcCodec, RepliesAndFloats)
{
    // The length word counts what follows it: 0x10 is 16 bytes, namely command 0x82, id 42 (0x2A),
    // the float 0.5 (3F000000) and a zero word.
    EXPECT_EQ(TipcCodec::valueReply(42, 0.5f), hexBytes("00000010000000820000002A3F00000000000000"));
    EXPECT_EQ(TipcCodec::allChange(), hexBytes("0000000400000084"));
    EXPECT_EQ(TipcCodec::modeValue(3), hexBytes("000000080000008500000003"));
    const QString folder = QStringLiteral("/opt/k\u00f6rvane/share/korvane/tangent/");
    const QByteArray handshake = TipcCodec::handshakeReply(QStringLiteral("Korvane"), folder);
    const QByteArray path = folder.toUtf8();
    // The 23 is the fixed part: command 4, name length 4, "Korvane" 7, path length 4 and closing
    // zero word 4. Lengths count UTF-8 bytes, so the two-byte letter in the folder catches a codec
    // that counts characters.
    EXPECT_EQ(handshake, QByteArray::fromHex(QByteArray::number(23 + path.size(), 16).rightJustified(8, '0')) +
                             hexBytes("00000081") + hexBytes("00000007") + "Korvane" +
                             QByteArray::fromHex(QByteArray::number(path.size(), 16).rightJustified(8, '0')) + path +
                             hexBytes("00000000"));
    unsigned char bytes[4];
    // Both helpers return the position just past the four bytes, so that calls can be chained
    // along a buffer.
    EXPECT_EQ(WriteFloat(bytes, -2.5f), bytes + 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 4), hexBytes("C0200000"));
    float back = 0;
    EXPECT_EQ(ReadFloat(bytes, &back), bytes + 4);
    EXPECT_EQ(back, -2.5f);
}

TEST(TipcCodec, BodiesAndHostileCommands)
{
    struct Case
    {
        const char* name;
        QByteArray body;
        std::vector<Command> commands;
    };
    // These bodies have no length word. Commands without a result must still consume their exact
    // fields: 8 takes one word and 0x0A two, or else 0x0B would not be read as the action with 7.
    // The size of an unknown command such as 0x4D can't be known, so parsing stops there, although
    // the words after it would read as a request. Commands parsed before a cut-off field are kept.
    const Case cases[] = {
        {"request", hexBytes("000000040000002A"), {{Command::Kind::ValueRequest, 42}}},
        {"skips then action",
         hexBytes("00000008AAAAAAAA0000000ABBBBBBBBCCCCCCCC0000000B00000007"),
         {{Command::Kind::Action, 7}}},
        {"handshake n=2", hexBytes("00000001000000000000000211111111111111112222222222222222"), {{Command::Kind::Handshake}}},
        {"handshake n=1e6 in 12 bytes", hexBytes("0000000100000000000F4240"), {}},
        {"change", hexBytes("00000002000000053F800000"), {{Command::Kind::Change, 5, 1.0f}}},
        {"menu and mode commands consumed",
         hexBytes("00000005000000013F800000"
                  "0000000600000001"
                  "0000000700000001"
                  "0000000900000002"
                  "0000000300000009"),
         {{Command::Kind::Reset, 9}}},
        {"unknown ends the body", hexBytes("0000004D000000040000000400000001"), {}},
        {"fields past the end", hexBytes("000000040000002A00000002000000"), {{Command::Kind::ValueRequest, 42}}},
        {"truncated command word", hexBytes("000000040000002A0000"), {{Command::Kind::ValueRequest, 42}}},
        {"menu change short", hexBytes("0000000500000001"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TipcCodec::parseBody(c.body), c.commands) << c.name;
}

TEST(TipcCodec, FramesInAnySplitAndRefusesHugeLengths)
{
    // Three messages but two bodies: the first has length zero and yields none.
    const QByteArray stream = hexBytes("00000000"
                                       "00000008000000040000002A"
                                       "0000000C00000002000000013F000000");
    const std::vector<QByteArray> whole = frame(stream);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0], hexBytes("000000040000002A"));
    // Tries each pair of cuts in the 32 bytes, empty pieces included, so length words get split as
    // well. The framer carries the unfinished part between calls, hence a new one for each split.
    for (qsizetype a = 0; a <= stream.size(); ++a)
        for (qsizetype b = a; b <= stream.size(); ++b) {
            TipcCodec::Framer framer;
            std::vector<QByteArray> bodies;
            // Bodies may point into the data handed in: the pieces live as long as they do.
            const QByteArray first = stream.left(a), second = stream.mid(a, b - a), third = stream.mid(b);
            framer.append(first, bodies);
            framer.append(second, bodies);
            framer.append(third, bodies);
            ASSERT_EQ(bodies, whole) << a << " " << b;
        }

    // Over 1024 bytes: read and dropped whole; the next message is handled.
    TipcCodec::Framer framer;
    std::vector<QByteArray> bodies;
    EXPECT_EQ(framer.append(hexBytes("000F4240") + QByteArray(1000000, '\x04'), bodies), TipcCodec::Framer::Status::Ok);
    EXPECT_TRUE(bodies.empty());
    // Held in a variable, unlike the dropped message above, because the body found here may point
    // into it.
    const QByteArray next = hexBytes("00000008000000040000002A");
    framer.append(next, bodies);
    ASSERT_EQ(bodies.size(), 1u);
    // 0x00100001 is 1048577, one more than 2 to the power 20. The length word alone is enough for
    // the refusal.
    EXPECT_EQ(framer.append(hexBytes("00100001"), bodies), TipcCodec::Framer::Status::TooLong);
}
