#include "Models/ConsoleStateReader.h"

#include <algorithm>
#include <cstring>

#include "Models/ConsoleModels.h"

namespace {

// Qt's JSON reader refuses a document nested deeper than this.
constexpr qsizetype kMaxDepth = 1024;
constexpr uchar kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
// What a piece may write of what earlier ones read: a comma, the start of a
// character, an artwork URL's null in place of its quote.
constexpr qsizetype kCarriedBytes = 16;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What a number may hold; the decoder judges the number itself.
bool isNumberPart(char c)
{
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A byte that is a whole character of a string by itself: ASCII but for the
// quote and the backslash. Qt's reader takes control characters as they are.
bool isPlain(char c)
{
    return uchar(c) < 0x80 && c != '"' && c != '\\';
}

// The character an escape stands for, as Qt's reader reads it.
char escaped(char letter)
{
    switch (letter) {
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return letter;
    }
}

} // namespace

ConsoleStateReader::ConsoleStateReader()
    : ConsoleStateReader(Limits{})
{}

ConsoleStateReader::ConsoleStateReader(Limits limits)
    : m_limits(limits)
    , m_longKeysLeft(limits.longKeysBytes)
{}

std::optional<QByteArray> ConsoleStateReader::read(QByteArrayView reply, QString *error, Limits limits)
{
    ConsoleStateReader reader(limits);
    reader.take(reply);
    return reader.finish(error);
}

ConsoleStateReader::Status ConsoleStateReader::take(QByteArrayView piece)
{
    if (m_status != Status::reading)
        return m_status;
    m_data = piece.data();
    m_size = piece.size();
    m_at = 0;
    // Room for all of the piece at once, as what is kept is never longer than
    // what was read, so it is written without a check; grown by doubling, so
    // copying stays linear, and never past one piece beyond the bound.
    const qsizetype room = m_size + kCarriedBytes;
    if (m_out.size() - m_length < room)
        m_out.resize(std::min(std::max(m_length + room, 2 * m_out.size()), m_limits.keptBytes + room));
    m_buffer = m_out.data();
    while (m_status == Status::reading && m_at < m_size)
        step();
    m_offset += m_size;
    m_data = nullptr;
    m_size = m_at = 0;
    m_buffer = nullptr;
    if (m_status == Status::reading && m_length > m_limits.keptBytes) {
        m_status = Status::tooLarge;
        m_error = QStringLiteral("the state keeps more than %1 bytes").arg(m_limits.keptBytes);
    }
    return m_status;
}

std::optional<QByteArray> ConsoleStateReader::finish(QString *error)
{
    if (m_status == Status::reading && (m_expect != Expect::done || m_token != Token::none))
        fail("the document ends early");
    if (m_status != Status::reading) {
        if (error)
            *error = m_error;
        return std::nullopt;
    }
    m_out.resize(m_length);
    return std::move(m_out);
}

void ConsoleStateReader::fail(const char *reason)
{
    m_status = Status::malformed;
    m_error = QStringLiteral("invalid JSON at offset %1: %2").arg(m_offset + m_at).arg(QLatin1StringView(reason));
}

void ConsoleStateReader::write(char c)
{
    if (writing()) {
        Q_ASSERT(m_length < m_out.size());
        m_buffer[m_length++] = c;
    }
}

void ConsoleStateReader::write(const char *data, qsizetype size)
{
    if (writing()) {
        Q_ASSERT(m_length + size <= m_out.size());
        memcpy(m_buffer + m_length, data, size_t(size));
        m_length += size;
    }
}

void ConsoleStateReader::truncate(qsizetype size)
{
    if (writing() && size < m_length)
        m_length = size;
}

void ConsoleStateReader::step()
{
    if (m_token == Token::string) {
        readString();
        return;
    }
    const char c = m_data[m_at];
    if (m_token == Token::number) {
        if (!isNumberPart(c)) {
            m_token = Token::none;
            endValue(true);
            return;
        }
        qsizetype end = m_at;
        while (end < m_size && isNumberPart(m_data[end]))
            ++end;
        write(m_data + m_at, end - m_at);
        m_at = end;
        return;
    }
    if (m_token == Token::literal) {
        if (c != m_literal[m_literalRead]) {
            fail("illegal value");
            return;
        }
        write(c);
        ++m_at;
        if (m_literal[++m_literalRead] == '\0') {
            m_token = Token::none;
            endValue(true);
        }
        return;
    }
    // Qt's reader passes over a byte order mark before the document.
    if (m_expect == Expect::root && m_bomRead < 3 && (m_bomRead > 0 || m_offset + m_at == 0)) {
        if (uchar(c) == kByteOrderMark[m_bomRead]) {
            ++m_bomRead;
            ++m_at;
            return;
        }
        if (m_bomRead > 0) {
            fail("illegal value");
            return;
        }
    }
    if (isSpace(c)) {
        while (m_at < m_size && isSpace(m_data[m_at]))
            ++m_at;
        return;
    }
    switch (m_expect) {
    case Expect::root:
        if (c == '{' || c == '[')
            beginValue(c);
        else
            fail("illegal value");
        return;
    case Expect::value:
        beginValue(c);
        return;
    case Expect::valueOrEnd:
        if (c == ']')
            close(false);
        else
            beginValue(c);
        return;
    case Expect::keyOrEnd:
        if (c == '}') {
            close(true);
            return;
        }
        [[fallthrough]];
    case Expect::key:
        if (c != '"') {
            fail("a key must be a string");
            return;
        }
        m_stack.back().start = m_length;
        if (m_stack.back().kept > 0)
            write(',');
        ++m_at;
        beginString(Text::key);
        return;
    case Expect::colon:
        if (c != ':') {
            fail("missing name separator");
            return;
        }
        write(':');
        ++m_at;
        m_expect = Expect::value;
        return;
    case Expect::commaOrEnd: {
        const bool object = m_stack.back().object;
        if (c == ',') {
            ++m_at;
            m_expect = object ? Expect::key : Expect::value;
        } else if (c == (object ? '}' : ']')) {
            close(object);
        } else {
            fail("missing value separator");
        }
        return;
    }
    case Expect::done:
        fail("garbage at the end of the document");
        return;
    }
}

void ConsoleStateReader::beginValue(char c)
{
    Text kind = Text::text;
    if (!m_stack.empty()) {
        Frame &parent = m_stack.back();
        if (parent.object) {
            if (parent.role == Role::request && parent.field == Field::trackKey)
                kind = Text::trackKey;
            else if (parent.role == Role::request && parent.field == Field::artworkUrl)
                kind = Text::artworkUrl;
        } else {
            parent.start = m_length;
            // The decoder reads no further names of a list.
            if (parent.role == Role::tables && parent.seen >= GuestText::kMaxTables && c == '"')
                kind = Text::skipped;
            else if (parent.kept > 0)
                write(',');
        }
    }
    switch (c) {
    case '{':
    case '[':
        ++m_at;
        open(c == '{');
        return;
    case '"':
        ++m_at;
        beginString(kind);
        return;
    case 't':
        m_literal = "true";
        break;
    case 'f':
        m_literal = "false";
        break;
    case 'n':
        m_literal = "null";
        break;
    default:
        if (isDigit(c) || c == '-' || c == '.') {
            m_token = Token::number;
            return;
        }
        fail("illegal value");
        return;
    }
    m_token = Token::literal;
    m_literalRead = 0;
}

void ConsoleStateReader::endValue(bool kept)
{
    if (m_stack.empty()) {
        m_expect = Expect::done;
        return;
    }
    Frame &frame = m_stack.back();
    ++frame.seen;
    if (kept)
        ++frame.kept;
    m_expect = Expect::commaOrEnd;
}

void ConsoleStateReader::open(bool object)
{
    if (qsizetype(m_stack.size()) >= kMaxDepth) {
        fail("too deeply nested document");
        return;
    }
    Role role = Role::other;
    if (m_stack.empty()) {
        role = object ? Role::root : Role::other;
    } else {
        const Frame &parent = m_stack.back();
        if (parent.object && parent.role == Role::root && parent.field == Field::requestList && !object)
            role = Role::requestList;
        else if (!parent.object && parent.role == Role::requestList && object)
            role = Role::request;
        else if (parent.object && parent.field == Field::tables && !object)
            role = Role::tables;
    }
    write(object ? '{' : '[');
    m_stack.push_back(Frame{object, role});
    m_expect = object ? Expect::keyOrEnd : Expect::valueOrEnd;
}

void ConsoleStateReader::close(bool object)
{
    write(object ? '}' : ']');
    ++m_at;
    const qsizetype depth = qsizetype(m_stack.size()) - 1;
    m_stack.pop_back();
    bool kept = true;
    if (m_dropDepth == depth) {
        m_dropDepth = -1;
        kept = false;
    }
    endValue(kept);
}

void ConsoleStateReader::beginString(Text kind)
{
    m_token = Token::string;
    // Field by field: a whole new state costs more than the string, for most.
    StringState &s = m_string;
    s.kind = kind;
    s.keeping = kind != Text::skipped;
    s.nulled = false;
    s.open = m_length;
    s.bytes = 0;
    s.units = 0;
    s.lastHigh = -1;
    s.pendingLength = 0;
    s.nameLength = 0;
    s.nameFits = true;
    if (kind != Text::skipped)
        write('"');
}

void ConsoleStateReader::readString()
{
    StringState &s = m_string;
    while (m_at < m_size && m_status == Status::reading) {
        const char c = m_data[m_at];
        if (s.pendingLength > 0) {
            pendingByte(c);
            continue;
        }
        if (c == '"') {
            ++m_at;
            endString();
            return;
        }
        if (isPlain(c)) {
            qsizetype end = m_at + 1;
            while (end < m_size && isPlain(m_data[end]))
                ++end;
            if (s.kind == Text::key)
                name(m_data + m_at, end - m_at);
            keep(m_data + m_at, end - m_at, end - m_at, false, false);
            m_at = end;
            continue;
        }
        s.pending[0] = c;
        s.pendingLength = 1;
        ++m_at;
        if (c == '\\')
            continue;
        // A UTF-8 lead byte, and the range its first continuation byte must fall in.
        const uchar lead = uchar(c);
        s.low = 0x80;
        s.high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            s.needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            s.needed = 2;
            if (lead == 0xE0)
                s.low = 0xA0;
            else if (lead == 0xED)
                s.high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            s.needed = 3;
            if (lead == 0xF0)
                s.low = 0x90;
            else if (lead == 0xF4)
                s.high = 0x8F; // nothing past U+10FFFF
        } else {
            --m_at;
            fail("invalid UTF8 string");
            return;
        }
    }
}

void ConsoleStateReader::pendingByte(char c)
{
    StringState &s = m_string;
    if (s.pending[0] == '\\') {
        // Qt's reader takes any byte after a backslash for itself; a UTF-8
        // lead byte leaves the rest of its character stray, and that fails.
        if (s.pendingLength == 1) {
            ++m_at;
            s.pending[s.pendingLength++] = c;
            if (c == 'u')
                return;
            if (s.kind == Text::key) {
                const char decoded = escaped(c);
                name(&decoded, 1);
            }
            s.pendingLength = 0;
            keep(s.pending, 2, 1, true, false);
            return;
        }
        if (hexValue(c) < 0) {
            fail("invalid escape sequence");
            return;
        }
        ++m_at;
        s.pending[s.pendingLength++] = c;
        if (s.pendingLength < 6)
            return;
        int value = 0;
        for (int i = 2; i < 6; ++i)
            value = value * 16 + hexValue(s.pending[i]);
        if (s.kind == Text::key) {
            const char decoded = char(value);
            if (value < 0x80)
                name(&decoded, 1);
            else
                s.nameFits = false;
        }
        s.pendingLength = 0;
        keep(s.pending, 6, 1, true, value >= 0xD800 && value <= 0xDBFF);
        return;
    }
    const uchar byte = uchar(c);
    if (byte < s.low || byte > s.high) {
        fail("invalid UTF8 string");
        return;
    }
    ++m_at;
    s.pending[s.pendingLength++] = c;
    s.low = 0x80;
    s.high = 0xBF;
    if (--s.needed > 0)
        return;
    s.nameFits = false;
    const int length = s.pendingLength;
    s.pendingLength = 0;
    keep(s.pending, length, length == 4 ? 2 : 1, true, false);
}

void ConsoleStateReader::name(const char *part, qsizetype size)
{
    StringState &s = m_string;
    if (s.nameFits && size <= qsizetype(sizeof(s.name)) - s.nameLength) {
        memcpy(s.name + s.nameLength, part, size_t(size));
        s.nameLength += int(size);
    } else {
        s.nameFits = false;
    }
}

// Writes what a string's next character or run of plain bytes allows: `whole`
// when it is one character, which is kept whole or not at all.
void ConsoleStateReader::keep(const char *raw, qsizetype size, qsizetype units, bool whole, bool highSurrogate)
{
    StringState &s = m_string;
    s.units += units;
    if (!s.keeping)
        return;
    switch (s.kind) {
    case Text::skipped:
        return;
    case Text::key:
    case Text::text: {
        const qsizetype room = m_limits.textBytes - s.bytes;
        if (size <= room) {
            s.lastHigh = highSurrogate ? m_length : -1;
            write(raw, size);
            s.bytes += size;
            return;
        }
        if (!whole && room > 0) {
            write(raw, room);
            s.bytes += room;
        } else if (s.lastHigh >= 0) {
            // Half a pair is no character.
            truncate(s.lastHigh);
        }
        s.keeping = false;
        return;
    }
    case Text::artworkUrl:
        if (s.units > QueueCard::kMaxArtworkUrlLength) {
            truncate(s.open);
            s.keeping = false;
            s.nulled = true;
            return;
        }
        write(raw, size);
        s.bytes += size;
        return;
    case Text::trackKey:
        write(raw, size);
        s.bytes += size;
        if (s.units > QueueCard::kMaxTrackKeyLength && s.bytes > m_longKeysLeft) {
            dropRequest();
            s.keeping = false;
        }
        return;
    }
}

void ConsoleStateReader::endString()
{
    StringState &s = m_string;
    m_token = Token::none;
    switch (s.kind) {
    case Text::key: {
        write('"');
        Frame &frame = m_stack.back();
        const QByteArrayView key(s.name, s.nameLength);
        frame.field = Field::other;
        if (s.nameFits) {
            if (frame.role == Role::root && (key == "queue" || key == "pending"))
                frame.field = Field::requestList;
            else if (frame.role == Role::request && key == "trackKey")
                frame.field = Field::trackKey;
            else if (frame.role == Role::request && key == "artworkUrl")
                frame.field = Field::artworkUrl;
            else if (key == "tables")
                frame.field = Field::tables;
        }
        m_expect = Expect::colon;
        return;
    }
    case Text::skipped:
        endValue(false);
        return;
    case Text::artworkUrl:
        if (s.nulled)
            write("null", 4);
        else
            write('"');
        break;
    case Text::trackKey:
        if (s.keeping && s.units > QueueCard::kMaxTrackKeyLength)
            m_longKeysLeft -= s.bytes;
        write('"');
        break;
    case Text::text:
        write('"');
        break;
    }
    endValue(true);
}

// The request being read goes from what is kept, and the rest of it is read
// without writing.
void ConsoleStateReader::dropRequest()
{
    if (!writing())
        return;
    const qsizetype depth = qsizetype(m_stack.size()) - 1;
    truncate(m_stack[depth - 1].start);
    m_dropDepth = depth;
}
