#include "auth/TokenJson.h"

#include "text/SecureWipe.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// What nlohmann's parser reports, as it reads (no tree is built): the members of the object
// inside the frame that ReadJsonObject puts around the text, "[pad, object, pad]". Depth 1 is
// the frame, 2 the object's members. Returning false ends the parse there.
class CMemberReader {
public:
    // `within` empty: the object's own members; otherwise those of the object that is its
    // member of that name.
    CMemberReader(CJsonMembers& members, const std::string& within)
        : m_members(members), m_within(within) {}
    bool Whole() const { return m_elements == 3 && m_depth == 0; }

    bool null() { return Scalar(); }
    bool boolean(bool) { return Scalar(); }
    bool number_integer(Json::number_integer_t value) {
        CJsonMember* member = Member();
        if (member != nullptr) {
            member->kind = CJsonMember::Kind::kInteger;
            member->integer = value;
            member->number = static_cast<double>(value);
        }
        return Scalar();
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        if (value <= static_cast<Json::number_unsigned_t>(INT64_MAX))
            return number_integer(static_cast<Json::number_integer_t>(value));
        return number_float(static_cast<double>(value), std::string());
    }
    bool number_float(Json::number_float_t value, const Json::string_t&) {
        CJsonMember* member = Member();
        if (member != nullptr) {
            member->kind = CJsonMember::Kind::kNumber;
            member->number = value;
        }
        return Scalar();
    }
    bool string(Json::string_t& value) {
        CJsonMember* member = Member();
        if (member != nullptr) {
            member->kind = CJsonMember::Kind::kString;
            member->text.assign(value.data(), value.size());  // one allocation, of its size
        }
        return Scalar();
    }
    bool binary(Json::binary_t&) { return false; }  // JSON text has none
    bool start_object(std::size_t) { return Open(true); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(Json::string_t& name) {
        if (m_depth == 2 && !m_within.empty()) {
            m_outer.assign(name.data(), name.size());
            return true;
        }
        if (m_depth != Depth()) return true;
        if (m_members.count(name) != 0) return false;
        m_name.assign(name.data(), name.size());
        m_members[m_name];
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    // The member that the value now read belongs to, or none (the frame's, a nested one).
    CJsonMember* Member() { return m_depth == Depth() ? &m_members[m_name] : nullptr; }
    // The depth of the members taken: the object's own, or those of its member m_within
    // while that is read.
    size_t Depth() const { return m_within.empty() ? 2 : m_inWithin ? 3 : 0; }
    // In the frame only the object may stand second; a pad is text.
    bool Scalar() { return m_depth != 1 || ++m_elements != 2; }
    bool Open(bool object) {
        if (m_depth == 0) {
            m_depth = 1;
            return !object;
        }
        if (m_depth == 1 && (++m_elements != 2 || !object)) return false;
        if (m_depth > kMaxJsonDepth) return false;  // the frame is one level more
        ++m_depth;
        if (m_depth == 3 && object && !m_within.empty() && m_outer == m_within) {
            if (m_seenWithin) return false;  // the member twice: which would count?
            m_inWithin = m_seenWithin = true;
        }
        return true;
    }
    bool Close() {
        if (m_depth == 3) m_inWithin = false;
        --m_depth;
        return true;
    }

    CJsonMembers& m_members;
    const std::string m_within;
    std::string m_outer;  // the object's member now read, when m_within is asked for
    bool m_inWithin = false;
    bool m_seenWithin = false;
    std::string m_name;
    size_t m_depth = 0;
    size_t m_elements = 0;  // of the frame
};

}  // namespace

CJsonMember::~CJsonMember() { WipeText(text); }

bool ReadJsonObject(const std::string& text, CJsonMembers& members) {
    return ReadJsonObjectMember(text, std::string(), members);
}

bool ReadJsonObjectMember(const std::string& text, const std::string& within,
                          CJsonMembers& members) {
    members.clear();
    // nlohmann's reader keeps the token it reads in two buffers of its own (the bytes as read,
    // for its messages, and the decoded text), which grow by copying, are cleared between
    // tokens but never wiped, and go back with the parser. Framed by two strings of blanks
    // longer than the whole text, the first grows both beyond anything that the text holds
    // before a byte of it is read, and the last overwrites all that the text left in them.
    size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;  // a UTF-8 byte order mark
    const size_t body = text.size() - start;
    const size_t pad = body + 8;
    std::string framed;
    framed.reserve(body + 2 * pad + 8);
    framed += "[\"";
    framed.append(pad, ' ');
    framed += "\",";
    framed.append(text, start, body);
    framed += ",\"";
    framed.append(pad, ' ');
    framed += "\"]";
    CWipeOnExit wipeFramed(framed);
    CMemberReader reader(members, within);
    bool whole = false;
    try {
        whole = Json::sax_parse(framed, &reader) && reader.Whole();
    } catch (const Json::exception&) {
        whole = false;
    }
    if (!whole) members.clear();
    return whole;
}

size_t JsonStringSize(const std::string& text) {
    size_t size = 2;
    for (unsigned char c : text) size += c == '"' || c == '\\' ? 2 : c < 0x20 ? 6 : 1;
    return size;
}

void AppendJsonString(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}
