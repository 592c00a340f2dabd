#include "platform/TlsChannel_win.h"

#include "platform/SecureWipe_win.h"

#include <schannel.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// One TLS record is at most 16 KiB of data plus its header, padding and MAC; a handshake
// flight (the server's certificates) is read record by record, so this leaves room to spare.
constexpr size_t kMaxIncoming = 64 * 1024;
constexpr size_t kReadChunk = 16 * 1024;
// A handshake is a handful of rounds; a package that keeps asking for another without
// taking any bytes is given up on.
constexpr int kMaxHandshakeRounds = 64;

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_EXTENDED_ERROR | ISC_REQ_MANUAL_CRED_VALIDATION;

}  // namespace

CTlsChannel::CTlsChannel(ITlsTransport& transport, unsigned waitMilliseconds)
    : m_transport(transport), m_wait(waitMilliseconds) {}

CTlsChannel::~CTlsChannel() { Close(); }

void CTlsChannel::Wipe() {
    // To the capacity: what an erase moved down, or a shorter record left, lies past the end.
    m_incoming.resize(m_incoming.capacity());
    SecureWipe(m_incoming.data(), m_incoming.size());
    m_incoming.clear();
    m_plain.resize(m_plain.capacity());
    if (!m_plain.empty()) SecureWipe(&m_plain[0], m_plain.size());
    m_plain.clear();
}

void CTlsChannel::AppendPlain(const char* bytes, size_t size) {
    // The plain text may hold tokens: a grown buffer is wiped before it goes, not left to the
    // heap as a copy.
    if (m_plain.size() + size > m_plain.capacity()) {
        std::string grown;
        grown.reserve(std::max(m_plain.size() + size, 2 * m_plain.capacity()));
        grown.append(m_plain);
        m_plain.resize(m_plain.capacity());
        if (!m_plain.empty()) SecureWipe(&m_plain[0], m_plain.size());
        m_plain.swap(grown);
    }
    m_plain.append(bytes, size);
}

void CTlsChannel::Close() {
    if (m_state == State::kEstablished) SendShutdown();
    m_state = State::kClosed;
    m_context.Close();
    m_credentials.Close();
    Wipe();
}

bool CTlsChannel::Expired(unsigned long long start) const {
    return ::GetTickCount64() - start >= m_wait;
}

bool CTlsChannel::ReadMore(bool& peerClosed) {
    peerClosed = false;
    if (m_incoming.size() >= kMaxIncoming) return false;
    std::string chunk;
    if (!m_transport.Receive(chunk, std::min(kReadChunk, kMaxIncoming - m_incoming.size())))
        return false;
    if (chunk.empty()) {
        peerClosed = true;
        return false;
    }
    m_incoming.insert(m_incoming.end(), chunk.begin(), chunk.end());
    SecureWipe(&chunk[0], chunk.size());
    return true;
}

CTlsChannel::Result CTlsChannel::Open(const std::wstring& serverName) {
    if (m_state != State::kNew) return Result::kFailed;
    const Result result = Secure(serverName);
    m_state = result == Result::kEstablished ? State::kEstablished : State::kBroken;
    return result;
}

CTlsChannel::Result CTlsChannel::Secure(const std::wstring& name) {
    SCHANNEL_CRED credentials = {};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
    // The certificate is checked here, with the account's name; no client certificate.
    credentials.dwFlags =
        SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    SecHandle handle = {};
    TimeStamp expiry = {};
    SECURITY_STATUS status = ::AcquireCredentialsHandleW(
        nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &credentials,
        nullptr, nullptr, &handle, &expiry);
    if (status != SEC_E_OK) {
        // Systems whose SChannel knows no TLS 1.3 refuse the whole set: ask for 1.2 alone.
        credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        status = ::AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W),
                                             SECPKG_CRED_OUTBOUND, nullptr, &credentials, nullptr,
                                             nullptr, &handle, &expiry);
    }
    if (status != SEC_E_OK) return Result::kFailed;
    m_credentials.Attach(handle);

    const Result result = Handshake(name);
    if (result != Result::kEstablished) return result;
    if (::QueryContextAttributesW(m_context.Get(), SECPKG_ATTR_STREAM_SIZES, &m_sizes) !=
            SEC_E_OK ||
        m_sizes.cbMaximumMessage == 0)
        return Result::kFailed;
    return CheckCertificate(name);
}

SECURITY_STATUS CTlsChannel::Step(const wchar_t* serverName, bool withInput) {
    SecBuffer input[2] = {};
    input[0].BufferType = SECBUFFER_TOKEN;
    input[0].cbBuffer = static_cast<ULONG>(m_incoming.size());
    input[0].pvBuffer = m_incoming.data();
    input[1].BufferType = SECBUFFER_EMPTY;
    SecBufferDesc inputDesc = {SECBUFFER_VERSION, 2, input};
    SecBuffer output[1] = {};
    output[0].BufferType = SECBUFFER_TOKEN;
    SecBufferDesc outputDesc = {SECBUFFER_VERSION, 1, output};
    const bool first = !m_context;
    SecHandle created = {};
    ULONG attributes = 0;
    const SECURITY_STATUS status = ::InitializeSecurityContextW(
        m_credentials.Get(), m_context.Get(), const_cast<wchar_t*>(serverName), kContextFlags, 0, 0,
        withInput ? &inputDesc : nullptr, 0, first ? &created : nullptr, &outputDesc, &attributes,
        nullptr);
    const CSspiBuffer token(output[0].pvBuffer);
    if (first && !FAILED(status)) m_context.Attach(created);
    // Also on failure: it may be the alert that tells the server why.
    if (token && output[0].cbBuffer > 0)
        m_transport.Send(std::string(static_cast<const char*>(token.Get()), output[0].cbBuffer));
    if (withInput && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) {
        // What the package did not take belongs to the next message.
        if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer <= m_incoming.size())
            m_incoming.erase(m_incoming.begin(), m_incoming.end() - input[1].cbBuffer);
        else
            m_incoming.clear();
    }
    return status;
}

CTlsChannel::Result CTlsChannel::Handshake(const std::wstring& serverName) {
    const unsigned long long start = ::GetTickCount64();
    bool needRead = false;
    bool heardAnything = false;
    for (int round = 0; round < kMaxHandshakeRounds; ++round) {
        if (needRead) {
            if (Expired(start)) return heardAnything ? Result::kFailed : Result::kNoAnswer;
            bool peerClosed = false;
            if (!ReadMore(peerClosed))
                return heardAnything || peerClosed ? Result::kFailed : Result::kNoAnswer;
            heardAnything = true;
        }
        // The first call has no input: it makes the client's hello.
        const SECURITY_STATUS status = Step(serverName.c_str(), m_context.IsValid());
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            needRead = true;
            continue;
        }
        if (FAILED(status)) return Result::kFailed;
        if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
            needRead = false;  // a client certificate was asked for: go on without one
            continue;
        }
        if (status == SEC_E_OK) return Result::kEstablished;
        if (status != SEC_I_CONTINUE_NEEDED) return Result::kFailed;
        needRead = m_incoming.empty();
    }
    return Result::kFailed;
}

CTlsChannel::Result CTlsChannel::CheckCertificate(const std::wstring& serverName) {
    PCCERT_CONTEXT received = nullptr;
    if (::QueryContextAttributesW(m_context.Get(), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &received) !=
            SEC_E_OK ||
        received == nullptr)
        return Result::kUntrusted;
    const CCertContext certificate(received);

    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara = {};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    // A chain engine of its own, made now: the default one may keep the trust stores as it
    // first read them, and an authority the user added since (while the program runs) would
    // not count until a restart.
    CERT_CHAIN_ENGINE_CONFIG engineConfig = {};
    engineConfig.cbSize = sizeof engineConfig;
    HCERTCHAINENGINE engine = nullptr;
    if (!::CertCreateCertificateChainEngine(&engineConfig, &engine)) engine = nullptr;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    const BOOL builtOk =
        ::CertGetCertificateChain(engine, certificate.Get(), nullptr, certificate.Get()->hCertStore,
                                  &chainPara, 0, nullptr, &built);
    // The chain keeps what it needs of the engine.
    if (engine) ::CertFreeCertificateChainEngine(engine);
    if (!builtOk || built == nullptr) return Result::kUntrusted;
    const CCertChain chain(built);

    // Wine's policy check passes a lone certificate from an unknown authority; the chain's
    // own status does not, so both must be clean. Revocation is not asked for (it needs the
    // network), so its "unknown" marks are no fault.
    const DWORD notChecked =
        CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    if ((chain.Get()->TrustStatus.dwErrorStatus & ~notChecked) != 0) return Result::kUntrusted;

    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(serverName.c_str());
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS policyStatus = {};
    policyStatus.cbSize = sizeof policyStatus;
    if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.Get(), &policy,
                                            &policyStatus) ||
        policyStatus.dwError != 0)
        return Result::kUntrusted;
    return Result::kEstablished;
}

bool CTlsChannel::Send(const std::string& bytes) {
    if (m_state != State::kEstablished) return false;
    size_t offset = 0;
    while (offset < bytes.size()) {
        const size_t length = std::min<size_t>(bytes.size() - offset, m_sizes.cbMaximumMessage);
        std::vector<char> record(m_sizes.cbHeader + length + m_sizes.cbTrailer);
        std::memcpy(record.data() + m_sizes.cbHeader, bytes.data() + offset, length);
        SecBuffer buffers[4] = {};
        buffers[0].BufferType = SECBUFFER_STREAM_HEADER;
        buffers[0].cbBuffer = m_sizes.cbHeader;
        buffers[0].pvBuffer = record.data();
        buffers[1].BufferType = SECBUFFER_DATA;
        buffers[1].cbBuffer = static_cast<ULONG>(length);
        buffers[1].pvBuffer = record.data() + m_sizes.cbHeader;
        buffers[2].BufferType = SECBUFFER_STREAM_TRAILER;
        buffers[2].cbBuffer = m_sizes.cbTrailer;
        buffers[2].pvBuffer = record.data() + m_sizes.cbHeader + length;
        buffers[3].BufferType = SECBUFFER_EMPTY;
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        const bool sealed = ::EncryptMessage(m_context.Get(), 0, &desc, 0) == SEC_E_OK;
        bool sent = false;
        if (sealed) {
            const size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
            sent = m_transport.Send(std::string(record.data(), std::min(total, record.size())));
        }
        // The line may be a password's Base64 form or a token; a failed seal leaves it in
        // clear here.
        SecureWipe(record.data(), record.size());
        if (!sealed) {
            m_state = State::kBroken;
            return false;
        }
        if (!sent) return false;
        offset += length;
    }
    return true;
}

bool CTlsChannel::DecryptRecord() {
    if (m_incoming.empty()) return false;
    SecBuffer buffers[4] = {};
    buffers[0].BufferType = SECBUFFER_DATA;
    buffers[0].cbBuffer = static_cast<ULONG>(m_incoming.size());
    buffers[0].pvBuffer = m_incoming.data();
    for (int i = 1; i < 4; ++i) buffers[i].BufferType = SECBUFFER_EMPTY;
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = ::DecryptMessage(m_context.Get(), &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
    if (status == SEC_I_CONTEXT_EXPIRED) {
        m_state = State::kPeerClosed;  // the server's closing alert
        m_incoming.resize(m_incoming.capacity());
        SecureWipe(m_incoming.data(), m_incoming.size());
        m_incoming.clear();
        return true;
    }
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
        m_state = State::kBroken;
        return false;
    }
    std::vector<char> extra;
    for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer != nullptr)
            AppendPlain(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
        else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.pvBuffer != nullptr)
            extra.assign(static_cast<const char*>(buffer.pvBuffer),
                         static_cast<const char*>(buffer.pvBuffer) + buffer.cbBuffer);
    }
    // The record was decrypted in place: the buffer holds its plain text now, wiped before it goes.
    m_incoming.resize(m_incoming.capacity());
    SecureWipe(m_incoming.data(), m_incoming.size());
    m_incoming = std::move(extra);
    if (status == SEC_I_RENEGOTIATE) {
        // Handshake messages after the handshake (a TLS 1.3 session ticket, a key update)
        // go back to the package, which may answer them.
        if (Step(nullptr, true) != SEC_E_OK) {
            m_state = State::kBroken;
            return false;
        }
    }
    return true;
}

bool CTlsChannel::Receive(std::string& data, size_t maxBytes) {
    data.clear();
    if (m_state != State::kEstablished && m_state != State::kPeerClosed) return false;
    const unsigned long long start = ::GetTickCount64();
    while (m_plain.empty() && m_state == State::kEstablished) {
        if (DecryptRecord()) continue;
        if (m_state == State::kBroken || Expired(start)) return false;
        bool peerClosed = false;
        if (!ReadMore(peerClosed)) {
            if (!peerClosed) return false;
            m_state = State::kPeerClosed;  // closed without an alert: like a plain close
        }
    }
    // Whole records that came with this one are handed out too, as a plain socket would give
    // everything that has arrived.
    while (m_plain.size() < maxBytes && m_state == State::kEstablished && DecryptRecord()) {
    }
    if (m_state == State::kBroken) return false;
    const size_t taken = std::min(maxBytes, m_plain.size());
    data.assign(m_plain, 0, taken);
    m_plain.erase(0, taken);
    return true;
}

void CTlsChannel::SendShutdown() {
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control[1] = {};
    control[0].BufferType = SECBUFFER_TOKEN;
    control[0].cbBuffer = sizeof type;
    control[0].pvBuffer = &type;
    SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, control};
    if (::ApplyControlToken(m_context.Get(), &controlDesc) != SEC_E_OK) return;
    Step(nullptr, false);  // its token is the closing alert
}
