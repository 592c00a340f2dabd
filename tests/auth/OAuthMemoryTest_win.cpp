// What a sign-in and two refreshes leave of their tokens in this process's memory: a sign-in
// at the OAuth peer (tests/peers/oauth_peer.py) and two refreshes, in-process as the programs
// run them, then every committed private page of the process is read and searched for each
// token that the peer issued, whole or in pieces of 16 characters and more (and whole as
// UTF-16). Nothing may be found where this
// program's own code keeps its data: the C runtime's heap, in which every std::string and
// every other allocation of ours lives, and the stacks of this program's threads. What is
// found elsewhere (the heaps and threads of Windows, where WinINet, SChannel and the system
// keep their buffers) is told.
//
// While the sign-in and the refreshes run, what our code frees is kept as it was freed (see
// g_keepFreed), so that a buffer given back unwiped is found however soon the heap would have
// reused it. The tokens are read from the peer's record only after all that, straight into
// pages of their own that the search leaves out, so that it finds no copy that it made itself;
// a copy planted where ours live shows that it finds what is there.
#include "auth/OAuthSignIn_win.h"
#include "settings/RegistryProfileStore_win.h"
#include "tests/support/OAuthPeer_win.h"
#include "tests/support/TlsPeer_win.h"
#include "text/SecureWipe.h"

#include <windows.h>
#include <malloc.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// While the sign-in and the refreshes run, what the program's code gives back to the heap is
// kept as it was given back: never reused, never written over by the heap's own bookkeeping
// (which takes the first bytes of a free block). So the search finds whatever a buffer held
// when it was freed without a wipe, as a heap that hands that memory out again only later
// would keep it all that time.
std::atomic<bool> g_keepFreed{false};

void* operator new(std::size_t size) {
    void* bytes = std::malloc(size != 0 ? size : 1);
    if (bytes == nullptr) throw std::bad_alloc();
    return bytes;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* bytes) noexcept {
    if (!g_keepFreed.load()) std::free(bytes);
}
void operator delete[](void* bytes) noexcept { ::operator delete(bytes); }
void operator delete(void* bytes, std::size_t) noexcept { ::operator delete(bytes); }
void operator delete[](void* bytes, std::size_t) noexcept { ::operator delete(bytes); }

namespace {

const char kProfile[] = "OAuthMemoryTest";

// Pages of their own, outside every heap, wiped and freed on destruction.
class CPages {
public:
    explicit CPages(size_t size)
        : m_size(size),
          m_bytes(static_cast<char*>(
              ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {}
    ~CPages() {
        if (m_bytes == nullptr) return;
        WipeBytes(m_bytes, m_size);
        ::VirtualFree(m_bytes, 0, MEM_RELEASE);
    }
    CPages(const CPages&) = delete;
    CPages& operator=(const CPages&) = delete;
    char* Bytes() const { return m_bytes; }
    size_t Size() const { return m_size; }
    bool Holds(const char* begin, size_t size) const {
        return begin < m_bytes + m_size && begin + size > m_bytes;
    }

private:
    size_t m_size;
    char* m_bytes;
};

// One token to look for, in the pages of the needles: its bytes, and its UTF-16 form.
struct CNeedle {
    const char* kind;  // "access" or "refresh"
    int number;        // its place among the tokens of its kind, from 1
    const char* ascii;
    size_t asciiSize;
    const char* wide;
    size_t wideSize;
};

// issued.jsonl, read into `pages` without a copy anywhere else: each token of each answer
// becomes a needle, its UTF-16 form written beside it.
bool ReadNeedles(const CPages& pages, std::vector<CNeedle>& needles) {
    const std::string path = tlspeer::PeerDir() + "oauth\\issued.jsonl";
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD read = 0;
    const DWORD room = static_cast<DWORD>(pages.Size() / 4);
    const BOOL ok = ::ReadFile(file, pages.Bytes(), room, &read, nullptr);
    ::CloseHandle(file);
    if (!ok || read == 0 || read == room) return false;
    char* wide = pages.Bytes() + room;
    char* const wideEnd = pages.Bytes() + pages.Size();
    int counts[2] = {0, 0};
    const char* const text = pages.Bytes();
    for (int kind = 0; kind < 2; ++kind) {
        const char* key = kind == 0 ? "\"access_token\": \"" : "\"refresh_token\": \"";
        const size_t keySize = std::strlen(key);
        for (const char* at = text; at < text + read;) {
            const char* found = std::search(at, text + read, key, key + keySize);
            if (found == text + read) break;
            const char* start = found + keySize;
            const char* end = std::find(start, text + read, '"');
            const size_t size = static_cast<size_t>(end - start);
            if (size == 0 || wide + 2 * size > wideEnd) return false;
            for (size_t i = 0; i < size; ++i) {
                wide[2 * i] = start[i];
                wide[2 * i + 1] = 0;
            }
            needles.push_back(
                {kind == 0 ? "access" : "refresh", ++counts[kind], start, size, wide, 2 * size});
            wide += 2 * size;
            at = end;
        }
    }
    return true;
}

struct CRange {
    const char* begin;
    const char* end;
    HANDLE heap;
    const char* block;  // "a block in use", "a free block", "a region"
};

// Where each heap of the process has its blocks, used and free, and its regions.
std::vector<CRange> HeapRanges() {
    std::vector<CRange> ranges;
    ranges.reserve(1 << 18);  // no growth of this heap while one is walked
    HANDLE heaps[256];
    const DWORD count = std::min<DWORD>(::GetProcessHeaps(256, heaps), 256);
    for (DWORD i = 0; i < count; ++i) {
        if (!::HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (::HeapWalk(heaps[i], &entry) && ranges.size() < ranges.capacity()) {
            const char* data = static_cast<const char*>(entry.lpData);
            if (entry.wFlags & PROCESS_HEAP_REGION)
                ranges.push_back({static_cast<const char*>(entry.Region.lpFirstBlock),
                                  static_cast<const char*>(entry.Region.lpLastBlock), heaps[i],
                                  "a region"});
            else
                ranges.push_back(
                    {data, data + entry.cbData + entry.cbOverhead, heaps[i],
                     entry.wFlags & PROCESS_HEAP_ENTRY_BUSY ? "a block in use" : "a free block"});
        }
        ::HeapUnlock(heaps[i]);
    }
    return ranges;
}

struct CFind {
    const CNeedle* needle;
    bool wide;
    const char* address;
    size_t length;  // of the token's characters there, one after another
    bool ours;
    std::string where;
};

// A piece of a token this long is as good as the token to whoever finds it (16 of its random
// characters are 96 bits), and a buffer that grew leaves pieces: pieces are looked for, each
// find taken as far as it goes.
constexpr size_t kPiece = 16;

bool TokenCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Every piece of every token by its text, as views into the needles' own pages.
using CPieces = std::unordered_multimap<std::string_view, std::pair<const CNeedle*, size_t>>;
CPieces PiecesOf(const std::vector<CNeedle>& needles) {
    CPieces pieces;
    for (const CNeedle& needle : needles)
        for (size_t offset = 0; offset + kPiece <= needle.asciiSize; ++offset)
            pieces.emplace(std::string_view(needle.ascii + offset, kPiece),
                           std::make_pair(&needle, offset));
    return pieces;
}

// The pieces of tokens in `copy` (what was read at `part`), each found once per run of token
// characters, from where its match with the token begins; none beginning at or after `step`
// (the next window's).
void FindPieces(const CPieces& pieces, const char* copy, size_t got, const char* part, size_t step,
                std::vector<CFind>& finds) {
    size_t run = 0;
    std::vector<const CNeedle*> told;  // in this run
    for (size_t at = 0; at < got; ++at) {
        if (!TokenCharacter(static_cast<unsigned char>(copy[at]))) {
            run = 0;
            told.clear();
            continue;
        }
        if (++run < kPiece) continue;
        const size_t start = at + 1 - kPiece;
        const auto matches = pieces.equal_range(std::string_view(copy + start, kPiece));
        for (auto match = matches.first; match != matches.second; ++match) {
            const CNeedle* needle = match->second.first;
            if (std::find(told.begin(), told.end(), needle) != told.end()) continue;
            told.push_back(needle);
            const size_t offset = match->second.second;
            size_t before = 0;
            while (before < offset && before < start &&
                   copy[start - 1 - before] == needle->ascii[offset - 1 - before])
                ++before;
            size_t after = 0;
            while (offset + kPiece + after < needle->asciiSize && start + kPiece + after < got &&
                   copy[start + kPiece + after] == needle->ascii[offset + kPiece + after])
                ++after;
            if (start - before < step)
                finds.push_back(
                    {needle, false, part + (start - before), before + kPiece + after, false, ""});
        }
    }
}

std::string Hex(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

struct CStack {
    const char* limit;
    const char* base;
    std::string module;  // where the thread started
    bool ours;           // in this program, or this thread
};

// The stack of every thread of the process, as its thread information block gives it, with
// the module that its thread started in.
std::vector<CStack> ThreadStacks() {
    struct CThreadBasics {
        LONG exitStatus;
        void* teb;
        void* clientId[2];
        ULONG_PTR affinity;
        LONG priority;
        LONG basePriority;
    };
    using CQuery = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<CQuery>(
        ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread"));
    std::vector<CStack> stacks;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (query == nullptr || snapshot == INVALID_HANDLE_VALUE) return stacks;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    char program[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, program, sizeof program);
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != ::GetCurrentProcessId()) continue;
        const HANDLE thread = ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread == nullptr) continue;
        CThreadBasics basics = {};
        void* start = nullptr;
        const bool known =
            query(thread, 0 /* basic information */, &basics, sizeof basics, nullptr) >= 0 &&
            basics.teb != nullptr;
        query(thread, 9 /* its start address */, &start, sizeof start, nullptr);
        ::CloseHandle(thread);
        if (!known) continue;
        const NT_TIB* tib = static_cast<const NT_TIB*>(basics.teb);
        char module[MAX_PATH] = "no module";
        HMODULE handle = nullptr;
        if (start != nullptr &&
            ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<const char*>(start), &handle))
            ::GetModuleFileNameA(handle, module, sizeof module);
        const bool self = entry.th32ThreadID == ::GetCurrentThreadId();
        stacks.push_back({static_cast<const char*>(tib->StackLimit),
                          static_cast<const char*>(tib->StackBase),
                          self ? std::string("this thread") : std::string(module),
                          self || std::strcmp(module, program) == 0});
    }
    ::CloseHandle(snapshot);
    return stacks;
}

// The heap of the other C runtime, ucrtbase.dll, when there is one: under Wine, that of
// Wine's own DLLs (WinINet, SChannel, crypt32), which this program does not use.
HANDLE SystemRuntimeHeap() {
    const HMODULE ucrt = ::GetModuleHandleA("ucrtbase.dll");
    const auto heapOf = reinterpret_cast<intptr_t (*)()>(
        ucrt != nullptr ? ::GetProcAddress(ucrt, "_get_heap_handle") : nullptr);
    return heapOf != nullptr ? reinterpret_cast<HANDLE>(heapOf()) : nullptr;
}

// Whose memory `address` is.
void Place(CFind& find, const std::vector<CRange>& heaps, const std::vector<CStack>& stacks) {
    const HANDLE runtime = reinterpret_cast<HANDLE>(_get_heap_handle());
    // A block tells more than the region around it: blocks first.
    for (const bool regions : {false, true}) {
        for (const CRange& range : heaps) {
            if (find.address < range.begin || find.address >= range.end) continue;
            if ((std::strcmp(range.block, "a region") == 0) != regions) continue;
            find.ours = range.heap == runtime;
            find.where = find.ours ? "the C runtime's heap (msvcrt.dll's), ours"
                         : range.heap == ::GetProcessHeap() ? "the process heap"
                         : range.heap == SystemRuntimeHeap()
                             ? "the heap of ucrtbase.dll, which the system's own DLLs use"
                             : "another heap of the system's";
            find.where += " " + Hex(range.heap) + ", " + range.block;
            return;
        }
    }
    for (const CStack& stack : stacks) {
        if (find.address < stack.limit || find.address >= stack.base) continue;
        find.ours = stack.ours;
        find.where = "the stack of a thread started in " + stack.module;
        return;
    }
    MEMORY_BASIC_INFORMATION region = {};
    ::VirtualQuery(find.address, &region, sizeof region);
    find.ours = false;
    MEMORY_BASIC_INFORMATION whole = region;
    size_t size = 0;
    for (const char* at = static_cast<const char*>(region.AllocationBase);
         ::VirtualQuery(at, &whole, sizeof whole) == sizeof whole &&
         whole.AllocationBase == region.AllocationBase;
         at += whole.RegionSize)
        size += whole.RegionSize;
    find.where = "private memory in no heap and on no thread's stack, " +
                 std::to_string(size / 1024) + " KiB allocated at " + Hex(region.AllocationBase);
}

// Every committed, readable private page, read through a window of its own (a page that
// goes away in between is no fault), searched for every piece of every token, and for every
// token in UTF-16.
std::vector<CFind> SearchMemory(const std::vector<CNeedle>& needles, const CPages& needlePages) {
    size_t longest = 0;
    for (const CNeedle& needle : needles) longest = std::max(longest, needle.wideSize);
    const size_t step = 1 << 20;
    CPages window(step + longest);
    std::vector<CFind> finds;
    finds.reserve(4096);
    const CPieces pieces = PiecesOf(needles);
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const char* at = static_cast<const char*>(system.lpMinimumApplicationAddress);
    const char* const last = static_cast<const char*>(system.lpMaximumApplicationAddress);
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    MEMORY_BASIC_INFORMATION region;
    while (at < last && ::VirtualQuery(at, &region, sizeof region) == sizeof region) {
        const char* base = static_cast<const char*>(region.BaseAddress);
        const char* end = base + region.RegionSize;
        at = end;
        if (region.State != MEM_COMMIT || region.Type != MEM_PRIVATE ||
            !(region.Protect & readable) || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
            continue;
        if (needlePages.Holds(base, region.RegionSize) || window.Holds(base, region.RegionSize))
            continue;
        for (const char* part = base; part < end; part += step) {
            const size_t size = std::min<size_t>(end - part, step + longest);
            SIZE_T got = 0;
            if (!::ReadProcessMemory(::GetCurrentProcess(), part, window.Bytes(), size, &got))
                continue;
            const char* const copy = window.Bytes();
            FindPieces(pieces, copy, got, part, step, finds);
            // UTF-16, as the system's wide calls would hold a token: whole tokens.
            for (const CNeedle& needle : needles) {
                for (const char* hit = copy; got >= needle.wideSize;) {
                    hit = std::search(hit, copy + got, needle.wide, needle.wide + needle.wideSize);
                    if (hit == copy + got) break;
                    // A find in the overlap is the next window's.
                    if (static_cast<size_t>(hit - copy) < step)
                        finds.push_back(
                            {&needle, true, part + (hit - copy), needle.asciiSize, false, ""});
                    ++hit;
                }
            }
            WipeBytes(window.Bytes(), window.Size());
        }
    }
    return finds;
}

TEST(OAuthMemory, ASignInAndTwoRefreshesLeaveNoTokenInClearInMemoryOfOurs) {
    ASSERT_TRUE(oauthpeer::TrustTestAuthority());
    for (const char* name : {"mode-authorize", "mode-token", "expires-in", "revoke-all",
                             "issued.jsonl", "requests.log"})
        oauthpeer::SetControl(name, "");
    ::RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\Quenfold\\") + kProfile).c_str());
    g_keepFreed = true;
    {
        CRegistryProfileStore profile("Quenfold", kProfile);
        COAuthClient client = DefaultOAuthClient(CMailAccount::kAuthMicrosoft);
        client.clientId = "ms-client";
        client.authorizeUrl = oauthpeer::kAuthorizeUrl;
        client.tokenUrl = oauthpeer::kTokenUrl;
        ASSERT_TRUE(WriteOAuthClient(profile, 0, client));
        profile.WriteProfileString("Info", "OAuthAuthorizeUrl1", client.authorizeUrl);
        profile.WriteProfileString("Info", "OAuthTokenUrl1", client.tokenUrl);

        COAuthSeams seams;
        seams.exchangeMilliseconds = 8000;
        seams.signInMilliseconds = 10000;
        oauthpeer::CBrowserStandIn browser(oauthpeer::CBrowserStandIn::Mode::kFollow);
        seams.openBrowser = [&browser](const std::string& url) { return browser.Open(url); };
        ASSERT_EQ(SignInAccount(profile, 0, client, seams), COAuthOutcome::kSignedIn);
        browser.Join();
        // Each refresh a day after the one before: the stored token is always due.
        int64_t now = static_cast<int64_t>(::time(nullptr));
        seams.now = [&now] { return now; };
        for (int refresh = 0; refresh < 2; ++refresh) {
            now += kMaxAccessTokenLifeSeconds;
            std::string token;
            EXPECT_EQ(RefreshBeforeSession(profile, 0, token, seams), COAuthOutcome::kRefreshed);
            EXPECT_FALSE(token.empty());
            WipeText(token);  // the caller's copy: a session wipes its own
        }
    }
    g_keepFreed = false;

    CPages needlePages(1 << 20);
    ASSERT_NE(needlePages.Bytes(), nullptr);
    std::vector<CNeedle> needles;
    ASSERT_TRUE(ReadNeedles(needlePages, needles));
    // A sign-in and two refreshes of a Microsoft registration: a new pair each time.
    const auto count = [&needles](const char* kind) {
        return std::count_if(needles.begin(), needles.end(), [kind](const CNeedle& needle) {
            return std::strcmp(needle.kind, kind) == 0;
        });
    };
    ASSERT_EQ(count("access"), 3);
    ASSERT_EQ(count("refresh"), 3);

    // A copy left on purpose, where ours live: the search must find it, and tell it as ours.
    std::string planted(needles.back().ascii, needles.back().asciiSize);
    std::vector<CFind> finds = SearchMemory(needles, needlePages);
    const std::vector<CRange> heaps = HeapRanges();
    const std::vector<CStack> stacks = ThreadStacks();
    size_t ours = 0;
    bool plantedFound = false;
    for (CFind& find : finds) {
        Place(find, heaps, stacks);
        if (find.address == planted.data() && !find.wide) {
            plantedFound = find.ours && find.length == planted.size();
            continue;
        }
        if (find.ours) ++ours;
        // Never the token itself: its kind, its number, where it was.
        std::printf("%s: %s token %d%s, %u of its %u characters, at %p, in %s\n",
                    find.ours ? "OURS" : "not ours", find.needle->kind, find.needle->number,
                    find.wide ? " (UTF-16)" : "", static_cast<unsigned>(find.length),
                    static_cast<unsigned>(find.needle->asciiSize),
                    static_cast<const void*>(find.address), find.where.c_str());
    }
    std::printf("%u tokens looked for, %u copies found, %u of them in memory of ours\n",
                static_cast<unsigned>(needles.size()), static_cast<unsigned>(finds.size()),
                static_cast<unsigned>(ours));
    WipeText(planted);
    EXPECT_TRUE(plantedFound);
    EXPECT_EQ(ours, 0u);
}

}  // namespace
