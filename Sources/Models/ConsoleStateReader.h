#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Reads one live event's state as it arrives and keeps a compact copy of it
// for the strict decoder (JsonDecoder.h), so that no guest's field can make the
// state too large to read:
// - every text is cut, at a character, to kMaxTextBytes of JSON: at least 1,364
//   characters, more than the cleaning of a shown guest text ever reads
//   (DisplayText::fromGuest reads 4 x 300 + 4 of a title), so a cut text shows
//   as the whole one did;
// - a request's artwork URL longer than QueueCard::kMaxArtworkUrlLength becomes
//   null: the decoder takes no artwork from such an address either;
// - track keys longer than QueueCard::kMaxTrackKeyLength share kLongKeysBytes;
//   a request whose long key passes what is left of it is dropped whole, as a
//   cut key would name another request;
// - a "tables" list keeps the GuestText::kMaxTables names the decoder reads.
// The rest passes as it came, without white space, for the decoder to judge.
// Tokens are checked as far as finding their ends needs, and the text that is
// cut away as the decoder would have checked it, so a malformed reply fails as
// before. Work is linear in the reply; what is kept stays under kMaxKeptBytes
// (past it by at most one piece), whatever the reply's size.
//
// A value used by one reply: pieces are taken in order on one thread at a time.
class ConsoleStateReader {
public:
    static constexpr qsizetype kMaxTextBytes = 8 * 1024;
    static constexpr qsizetype kLongKeysBytes = 16 * 1024 * 1024;
    // A state of 20,000 requests keeps about 5 MB, one of 2,000 requests whose
    // titles were all cut 17 MB; this bounds the decoding that follows too.
    static constexpr qsizetype kMaxKeptBytes = 64 * 1024 * 1024;

    struct Limits {
        qsizetype textBytes = kMaxTextBytes;
        qsizetype longKeysBytes = kLongKeysBytes;
        qsizetype keptBytes = kMaxKeptBytes;
    };

    enum class Status { reading, malformed, tooLarge };

    ConsoleStateReader();
    explicit ConsoleStateReader(Limits limits);

    // Takes the next piece; once it answers other than `reading`, the rest of
    // the reply is of no use.
    Status take(QByteArrayView piece);
    // After the last piece: the compact state, or none with the reason in `error`.
    std::optional<QByteArray> finish(QString *error = nullptr);

    Status status() const { return m_status; }

    // The whole of `reply` read as one piece.
    static std::optional<QByteArray> read(QByteArrayView reply, QString *error, Limits limits);

private:
    enum class Role : quint8 { other, root, requestList, request, tables };
    enum class Field : quint8 { other, requestList, trackKey, artworkUrl, tables };
    enum class Expect : quint8 { root, value, valueOrEnd, key, keyOrEnd, colon, commaOrEnd, done };
    enum class Token : quint8 { none, string, number, literal };
    enum class Text : quint8 { key, text, trackKey, artworkUrl, skipped };

    struct Frame {
        bool object = false;
        Role role = Role::other;
        Field field = Field::other; // an object's member being read
        qsizetype kept = 0;         // values written
        qsizetype seen = 0;         // values read
        qsizetype start = 0;        // where the value being read begins in what is kept, before its comma
    };

    // One string being read.
    struct StringState {
        Text kind = Text::text;
        bool keeping = true;     // nothing past the cut is written
        bool nulled = false;     // an artwork URL written as null
        qsizetype open = 0;      // the opening quote's place in what is kept
        qsizetype bytes = 0;     // content written
        qsizetype units = 0;     // UTF-16 units read
        qsizetype lastHigh = -1; // where a trailing high surrogate escape begins in what is kept
        char pending[6] = {};    // the escape or UTF-8 sequence being read
        int pendingLength = 0;
        int needed = 0;   // UTF-8 continuation bytes still to come
        uchar low = 0x80; // the range of the next one
        uchar high = 0xBF;
        char name[12] = {}; // a key, as far as it can name a field
        int nameLength = 0;
        bool nameFits = true;
    };

    void fail(const char *reason);
    void write(char c);
    void write(const char *data, qsizetype size);
    void truncate(qsizetype size);
    bool writing() const { return m_dropDepth < 0; }

    void step();
    void beginValue(char c);
    void endValue(bool kept);
    void open(bool object);
    void close(bool object);

    void beginString(Text kind);
    void readString();
    void pendingByte(char c);
    void name(const char *part, qsizetype size);
    void keep(const char *raw, qsizetype size, qsizetype units, bool whole, bool highSurrogate);
    void endString();
    void dropRequest();

    Limits m_limits;
    Status m_status = Status::reading;
    QString m_error;
    QByteArray m_out;         // what is kept, then room for the piece being taken
    qsizetype m_length = 0;   // what is kept
    char *m_buffer = nullptr; // m_out's bytes while a piece is taken
    // The piece being taken.
    const char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_at = 0;
    qint64 m_offset = 0; // bytes taken before this piece
    Expect m_expect = Expect::root;
    Token m_token = Token::none;
    std::vector<Frame> m_stack;
    qsizetype m_dropDepth = -1; // the dropped request's frame while its rest is read
    qsizetype m_longKeysLeft = 0;
    int m_bomRead = 0;
    const char *m_literal = nullptr;
    int m_literalRead = 0;
    StringState m_string;
};
