#pragma once
// Why a target did not answer, as the probe that asked it saw it. It travels with the result
// from the probe to the notice, so that a notice can say what happened and what to do.
// Portable; the probes (probe/, Kestping.exe) map their platform's errors to it.

enum class FailureCause {
    kUnknown,               // no answer, for a reason the probe did not tell apart
    kTimedOut,              // nothing came back within the attempt's bound
    kRefused,               // the host refused the connection (no server on that port)
    kNameNotFound,          // the name did not resolve
    kCertificateUntrusted,  // the server's certificate is not from a trusted authority
    kCertificateExpired,    // the server's certificate has ended (or is not valid yet)
    kCertificateWrongName,  // the server's certificate is for another name
    kConnectionReset,       // the connection was reset or closed before an answer
    kNoEchoReply,           // a PING host sent no echo reply
    kHelperNotStarted,  // the helper that asks (Tovrel's probe copy, Kestping.exe) could not start
};
