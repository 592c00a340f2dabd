/*
 * Reads an HTTP/1.x answer piece by piece into a status, two kept headers and a body of limited
 * size. Take() adds each piece to m_pending and runs ReadHead(), then ReadBody(), until neither
 * gets further; m_stage remembers the place, so a piece may break off anywhere. The head settles
 * the framing, which tells ReadBody() where the body ends; with neither a length nor chunks, the
 * caller has to report the end of the connection through Ended(). Every state but kMore is final.
 * The buffers may hold secrets, so a failure and the destructor wipe both.
 */
#include "text/HttpAnswer.h"

#include "text/SecureWipe.h"

#include <algorithm>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(const std::string& text) {
    std::string lower;
    for (char c : text) lower += Lower(c);
    return lower;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Decimal digits alone, at most `limit`; false for anything else or a larger number.
bool ReadLength(const std::string& text, size_t limit, size_t& value, bool& tooLarge) {
    value = 0;
    tooLarge = false;
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        if (value > limit) continue;  // keeps reading only to tell a number from junk
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    // With a limit of 100, "1234" stops growing at 123, which is enough to call it too large,
    // while "1234x" is still refused as junk.
    tooLarge = value > limit;
    return true;
}

// A chunk's size line: hexadecimal digits, then perhaps extensions after ';'.
bool ReadChunkSize(const std::string& line, size_t limit, size_t& value, bool& tooLarge) {
    value = 0;
    tooLarge = false;
    const std::string digits = Trimmed(line.substr(0, line.find(';')));
    // Sixteen hexadecimal digits fill 64 bits; leading zeros count towards them too.
    if (digits.empty() || digits.size() > 16) return false;
    for (char c : digits) {
        const char l = Lower(c);
        int digit;
        if (l >= '0' && l <= '9')
            digit = l - '0';
        else if (l >= 'a' && l <= 'f')
            digit = l - 'a' + 10;
        else
            return false;
        if (value > limit) continue;
        value = value * 16 + static_cast<size_t>(digit);
    }
    tooLarge = value > limit;
    return true;
}

}  // namespace

CHttpAnswerReader::~CHttpAnswerReader() {
    WipeText(m_pending);
    WipeText(m_body);
}

std::string CHttpAnswerReader::TakeBody() {
    std::string body = std::move(m_body);
    // Moving a short text can leave its bytes behind in m_body, so the emptied member is wiped as
    // well.
    WipeText(m_body);
    return body;
}

CHttpAnswerReader::State CHttpAnswerReader::Fail(State state) {
    m_state = state;
    WipeText(m_pending);
    WipeText(m_body);
    return m_state;
}

size_t CHttpAnswerReader::Wanted() const {
    if (m_state != State::kMore) return 0;
    // Asks for one byte beyond the limit at most, so that ReadHead() can see a head that is too
    // long; the result never drops to 0 while the state is kMore.
    if (m_stage == Stage::kHead) return m_maxHead + 1 - std::min(m_maxHead, m_pending.size());
    // The body's bound as it comes over the wire, and a little for the last chunk's framing.
    return m_maxBody + 1 + 512 - std::min(m_maxBody, m_bodyWire);
}

CHttpAnswerReader::State CHttpAnswerReader::Take(const char* bytes, size_t size) {
    if (m_state != State::kMore) return m_state;
    m_taken += size;
    if (m_stage != Stage::kHead) {
        m_bodyWire += size;
        // Checked before the bytes are stored. m_bodyWire counts chunk framing too, hence the 512
        // bytes of allowance over the body's own limit.
        if (m_bodyWire > m_maxBody + 512) return Fail(State::kTooLarge);
    }
    AppendToSecret(m_pending, bytes, size);  // it may hold tokens: no growing copy left
    // One piece may hold the head and several chunks, so the readers run again as long as the
    // state, the stage or the amount held changes. After an interim 1xx head only the amount
    // changes, and that is enough to read the next head.
    while (m_state == State::kMore) {
        const State before = m_state;
        const Stage stage = m_stage;
        const size_t pending = m_pending.size();
        if (m_stage == Stage::kHead)
            m_state = ReadHead();
        else
            m_state = ReadBody();
        // Nothing more can be read from what is held: wait for more bytes.
        if (m_state == before && m_stage == stage && m_pending.size() == pending) break;
    }
    // The readers merely return a failing state; the wiping happens here.
    if (m_state == State::kTooLarge || m_state == State::kMalformed) Fail(m_state);
    return m_state;
}

CHttpAnswerReader::State CHttpAnswerReader::ReadHead() {
    const size_t end = m_pending.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (m_pending.size() > m_maxHead) return State::kTooLarge;
        return State::kMore;
    }
    if (end + 4 > m_maxHead) return State::kTooLarge;
    // Keeps the CRLF of the last header line, so each line in the loop below has an end to find.
    const std::string head = m_pending.substr(0, end + 2);
    const size_t headLength = end + 4;
    // The body bytes that came with the head count as body from here on.
    m_bodyWire = m_pending.size() - headLength;
    m_pending.erase(0, headLength);

    // "HTTP/1.x NNN reason"
    if (head.compare(0, 7, "HTTP/1.") != 0 || head.size() < 13 || head[8] != ' ')
        return State::kMalformed;
    int status = 0;
    // The size check above guarantees that indexes 9 to 12 exist.
    for (size_t i = 9; i < 12; ++i) {
        if (head[i] < '0' || head[i] > '9') return State::kMalformed;
        status = status * 10 + (head[i] - '0');
    }
    // The reason may be absent altogether, as in "HTTP/1.1 200" followed directly by CRLF.
    if (head[12] != ' ' && head[12] != '\r') return State::kMalformed;
    if (status >= 100 && status < 200) {
        // "100 Continue" and the like come before the answer itself.
        m_bodyWire = 0;
        return State::kMore;
    }
    m_status = status;

    bool haveLength = false;
    bool chunked = false;
    size_t at = head.find("\r\n") + 2;
    while (at < head.size()) {
        const size_t lineEnd = head.find("\r\n", at);
        const std::string line = head.substr(at, lineEnd - at);
        at = lineEnd + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return State::kMalformed;
        const std::string name = LowerText(Trimmed(line.substr(0, colon)));
        const std::string value = Trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            size_t length = 0;
            bool tooLarge = false;
            if (!ReadLength(value, m_maxBody, length, tooLarge)) return State::kMalformed;
            if (tooLarge) return State::kTooLarge;  // refused before a byte of it is read
            // A repeated length is accepted only if it says the same number.
            if (haveLength && length != m_length) return State::kMalformed;
            haveLength = true;
            m_length = length;
        } else if (name == "transfer-encoding") {
            const std::string lower = LowerText(value);
            // Only the last coding in the list decides the framing: "gzip, chunked" passes,
            // "chunked, gzip" does not.
            const size_t comma = lower.rfind(',');
            const std::string last =
                Trimmed(comma == std::string::npos ? lower : lower.substr(comma + 1));
            if (last != "chunked") return State::kMalformed;
            chunked = true;
        } else if (name == "retry-after") {
            m_retryAfter = value;
        } else if (name == "location") {
            m_location = value;
        }
    }
    // Chunked framing wins over a Content-Length; m_length is then reused for the size of each
    // chunk.
    if (chunked) {
        m_framing = Framing::kChunked;
        m_stage = Stage::kChunkSize;
    } else if (haveLength) {
        m_framing = Framing::kLength;
        m_stage = Stage::kBody;
    } else {
        m_framing = Framing::kToTheEnd;
        m_stage = Stage::kBody;
    }
    // Bytes that arrived together with the head have not been through the check in Take().
    if (m_bodyWire > m_maxBody + 512) return State::kTooLarge;
    if (m_framing == Framing::kLength && m_length == 0) return State::kDone;
    return State::kMore;
}

CHttpAnswerReader::State CHttpAnswerReader::ReadBody() {
    switch (m_stage) {
    case Stage::kBody: {
        if (m_framing == Framing::kLength) {
            // Takes no more than the announced length still lacks; surplus bytes stay in
            // m_pending.
            const size_t take = std::min(m_length - m_body.size(), m_pending.size());
            AppendToSecret(m_body, m_pending.data(), take);
            m_pending.erase(0, take);
            return m_body.size() == m_length ? State::kDone : State::kMore;
        }
        // This framing never reports kDone here, since only Ended() can tell that the body is
        // complete.
        AppendToSecret(m_body, m_pending.data(), m_pending.size());
        WipeText(m_pending);
        return m_body.size() > m_maxBody ? State::kTooLarge : State::kMore;
    }
    case Stage::kChunkSize: {
        const size_t end = m_pending.find("\r\n");
        if (end == std::string::npos)
            return m_pending.size() > 256 ? State::kMalformed : State::kMore;
        size_t size = 0;
        bool tooLarge = false;
        if (!ReadChunkSize(m_pending.substr(0, end), m_maxBody, size, tooLarge))
            return State::kMalformed;
        m_pending.erase(0, end + 2);
        // Refuses a chunk by its announced size, before its data is collected. An oversized number
        // is caught first, so the sum is formed only with a size within the limit.
        if (tooLarge || m_body.size() + size > m_maxBody) return State::kTooLarge;
        m_length = size;
        m_stage = size == 0 ? Stage::kTrailer : Stage::kChunkData;
        return State::kMore;
    }
    case Stage::kChunkData: {
        // m_length counts down what the chunk still lacks: with size 5 and 3 bytes held, 2 remain
        // for the next piece.
        const size_t take = std::min(m_length, m_pending.size());
        AppendToSecret(m_body, m_pending.data(), take);
        m_pending.erase(0, take);
        m_length -= take;
        if (m_length == 0) m_stage = Stage::kChunkEnd;
        return State::kMore;
    }
    case Stage::kChunkEnd: {
        // The CRLF after the data may itself be split between two pieces.
        if (m_pending.size() < 2) return State::kMore;
        if (m_pending.compare(0, 2, "\r\n") != 0) return State::kMalformed;
        m_pending.erase(0, 2);
        m_stage = Stage::kChunkSize;
        return State::kMore;
    }
    case Stage::kTrailer: {
        // Trailer lines, if any, up to an empty one.
        const size_t end = m_pending.find("\r\n");
        if (end == std::string::npos)
            return m_pending.size() > 4096 ? State::kMalformed : State::kMore;
        // Trailer lines are dropped unread; a CRLF at offset 0 is the empty line that ends the
        // answer.
        m_pending.erase(0, end + 2);
        return end == 0 ? State::kDone : State::kMore;
    }
    case Stage::kHead:
        break;
    }
    // Reached only in the head stage, which Take() hands to ReadHead() instead.
    return State::kMalformed;
}

CHttpAnswerReader::State CHttpAnswerReader::Ended() {
    if (m_state != State::kMore) return m_state;
    // The end of the connection completes only a body without length or chunks. In any other stage
    // or framing the answer was cut short, and the part received is wiped.
    if (m_stage == Stage::kBody && m_framing == Framing::kToTheEnd) {
        m_state = State::kDone;
        return m_state;
    }
    return Fail(State::kMalformed);
}
