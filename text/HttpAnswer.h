#pragma once
// One HTTP/1.1 answer read as its bytes arrive, for an exchange written by hand (the token
// exchange): the status, the body by its Content-Length, its chunks or the end of the
// connection, and never more of it than the bounds allow. Portable.
#include <cstddef>
#include <string>

class CHttpAnswerReader {
public:
    enum class State {
        kMore,       // the answer goes on: more bytes are wanted
        kDone,       // status and whole body are in
        kTooLarge,   // the head or the body is larger than its bound (announced or sent)
        kMalformed,  // no HTTP answer, or one that broke off
    };

    CHttpAnswerReader(size_t maxHeadBytes, size_t maxBodyBytes)
        : m_maxHead(maxHeadBytes), m_maxBody(maxBodyBytes) {}
    // The body and what is held of it are wiped: an answer may carry tokens.
    ~CHttpAnswerReader();
    CHttpAnswerReader(const CHttpAnswerReader&) = delete;
    CHttpAnswerReader& operator=(const CHttpAnswerReader&) = delete;

    // What came next from the connection. Once the state is no longer kMore nothing more is
    // taken.
    State Take(const char* bytes, size_t size);
    // The connection ended: a body that runs to the end of the connection is whole now;
    // anything else broke off.
    State Ended();

    State Current() const { return m_state; }
    int Status() const { return m_status; }
    // The answer's Retry-After and Location headers as sent (empty when absent): a service
    // that asks to wait, a redirect that is never followed but may be named.
    const std::string& RetryAfter() const { return m_retryAfter; }
    const std::string& Location() const { return m_location; }
    const std::string& Body() const { return m_body; }
    // Hands the body over (the reader keeps no copy).
    std::string TakeBody();
    // Every byte of the connection taken so far, heads and framing included.
    size_t BytesTaken() const { return m_taken; }

    // How many bytes, at most, the next Take could still use (for a bounded read).
    size_t Wanted() const;

private:
    enum class Stage { kHead, kBody, kChunkSize, kChunkData, kChunkEnd, kTrailer };
    enum class Framing { kLength, kChunked, kToTheEnd };

    State ReadHead();
    State ReadBody();
    State Fail(State state);

    const size_t m_maxHead;
    const size_t m_maxBody;
    State m_state = State::kMore;
    Stage m_stage = Stage::kHead;
    Framing m_framing = Framing::kToTheEnd;
    int m_status = 0;
    size_t m_length = 0;    // the announced length, or what is left of the current chunk
    size_t m_bodyWire = 0;  // bytes of the body as they came, chunk framing included
    size_t m_taken = 0;
    std::string m_pending;  // taken and not yet read into head or body
    std::string m_body;
    std::string m_retryAfter;
    std::string m_location;
};
