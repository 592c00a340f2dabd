#pragma once
// The mail that the real SMTP peer (tests/peers/smtp_peer.py) took, as it saved it: each
// message's DATA bytes (<n>.eml) and its envelope (<n>.json) in $TOVREL_PEER_DIR/smtp_mail.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct CPeerMail {
    std::string message;  // as received between DATA and the final "."
    std::string info;     // JSON: mail_from, rcpt_tos, login
};

// The peer's folder as Wine sees it: Unix paths live on drive Z:.
inline std::string PeerMailFolder() {
    const char* dir = std::getenv("TOVREL_PEER_DIR");
    std::string path = dir != nullptr ? dir : "";
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path + "\\smtp_mail\\";
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every saved mail whose message or envelope holds `token`.
inline std::vector<CPeerMail> PeerMailsHolding(const std::string& token) {
    std::vector<CPeerMail> mails;
    const std::string folder = PeerMailFolder();
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((folder + "*.eml").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return mails;
    do {
        const std::string name = found.cFileName;
        CPeerMail mail;
        mail.message = ReadWholeFile(folder + name);
        mail.info = ReadWholeFile(folder + name.substr(0, name.size() - 4) + ".json");
        if (mail.message.find(token) != std::string::npos ||
            mail.info.find(token) != std::string::npos)
            mails.push_back(mail);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return mails;
}
