#pragma once
// Owners for the system's handles: each closes what it holds exactly once.
#include <winsock2.h>
#include <windows.h>
#include <wininet.h>
#include <shlobj.h>
#include <wincrypt.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <security.h>

#include <utility>

template <typename Traits>
class CUniqueHandle {
public:
    using Handle = typename Traits::Handle;

    CUniqueHandle() = default;
    explicit CUniqueHandle(Handle handle) : m_handle(handle) {}
    ~CUniqueHandle() { Close(); }

    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_handle(other.Detach()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept {
        if (this != &other) Attach(other.Detach());
        return *this;
    }

    Handle Get() const { return m_handle; }
    bool IsValid() const { return m_handle != Traits::Invalid(); }
    explicit operator bool() const { return IsValid(); }

    void Attach(Handle handle) {
        Close();
        m_handle = handle;
    }
    Handle Detach() { return std::exchange(m_handle, Traits::Invalid()); }
    void Close() {
        if (IsValid()) Traits::Close(std::exchange(m_handle, Traits::Invalid()));
    }
    // For out-parameters of system calls.
    Handle* Receive() {
        Close();
        return &m_handle;
    }

private:
    Handle m_handle = Traits::Invalid();
};

// A handle whose "none" is null and which one call releases.
template <typename H, auto Release>
struct NullHandleTraits {
    using Handle = H;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { Release(h); }
};

struct FileHandleTraits {  // CreateFile, whose failure is INVALID_HANDLE_VALUE
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { ::CloseHandle(h); }
};
struct SocketTraits {
    using Handle = SOCKET;
    static Handle Invalid() { return INVALID_SOCKET; }
    static void Close(Handle h) { ::closesocket(h); }
};
struct CertStoreTraits {
    using Handle = HCERTSTORE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ::CertCloseStore(h, 0); }
};

// CreateThread, CreateEvent, CreateProcess...
using CHandle = CUniqueHandle<NullHandleTraits<HANDLE, &::CloseHandle>>;
using CFileHandle = CUniqueHandle<FileHandleTraits>;
using CRegKey = CUniqueHandle<NullHandleTraits<HKEY, &::RegCloseKey>>;
using CInternetHandle = CUniqueHandle<NullHandleTraits<HINTERNET, &::InternetCloseHandle>>;
using CSocket = CUniqueHandle<SocketTraits>;
using CGdiObject = CUniqueHandle<NullHandleTraits<HGDIOBJ, &::DeleteObject>>;
using CMenuHandle = CUniqueHandle<NullHandleTraits<HMENU, &::DestroyMenu>>;
// Icons that were loaded with a size, not shared ones.
using CIconHandle = CUniqueHandle<NullHandleTraits<HICON, &::DestroyIcon>>;
// LocalAlloc'd blocks handed out by the system (DPAPI, CommandLineToArgvW).
using CLocalMemory = CUniqueHandle<NullHandleTraits<HLOCAL, &::LocalFree>>;
using CCertContext = CUniqueHandle<NullHandleTraits<PCCERT_CONTEXT, &::CertFreeCertificateContext>>;
using CCertChain =
    CUniqueHandle<NullHandleTraits<PCCERT_CHAIN_CONTEXT, &::CertFreeCertificateChain>>;
using CCertStore = CUniqueHandle<CertStoreTraits>;
// Buffers that the security package allocated for the caller.
using CSspiBuffer = CUniqueHandle<NullHandleTraits<void*, &::FreeContextBuffer>>;
// A view that MapViewOfFile gave.
using CViewOfFile = CUniqueHandle<NullHandleTraits<void*, &::UnmapViewOfFile>>;

// Memory shared with another process: a file mapping and this process's view of it, released
// together (the view first).
class CMappedView {
public:
    CMappedView() = default;
    CMappedView(const CMappedView&) = delete;
    CMappedView& operator=(const CMappedView&) = delete;

    // A new mapping of `bytes` in the paging file, zero-filled, mapped for reading and writing.
    bool CreateShared(size_t bytes) {
        m_view.Close();
        m_mapping.Attach(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              static_cast<DWORD>(bytes), nullptr));
        return m_mapping && MapWhole(bytes);
    }
    // Takes over a mapping handle that another process handed on, and maps `bytes` of it.
    bool Open(HANDLE mapping, size_t bytes) {
        m_view.Close();
        m_mapping.Attach(mapping);
        return m_mapping && MapWhole(bytes);
    }

    void* Get() const { return m_view.Get(); }
    HANDLE Mapping() const { return m_mapping.Get(); }
    explicit operator bool() const { return m_view.IsValid(); }

private:
    bool MapWhole(size_t bytes) {
        m_view.Attach(::MapViewOfFile(m_mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, bytes));
        return m_view.IsValid();
    }

    CHandle m_mapping;
    CViewOfFile m_view;  // declared last, so released first
};

// One reference to a COM object, released exactly once.
template <typename Interface>
class CComPtr {
public:
    CComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit CComPtr(Interface* object) : m_object(object) {}
    ~CComPtr() { Release(); }

    CComPtr(const CComPtr&) = delete;
    CComPtr& operator=(const CComPtr&) = delete;
    CComPtr(CComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != &other) {
            Release();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    Interface* Get() const { return m_object; }
    Interface* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    void Release() {
        if (m_object) std::exchange(m_object, nullptr)->Release();
    }
    // For out-parameters of QueryInterface and the like.
    Interface** Receive() {
        Release();
        return &m_object;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

private:
    Interface* m_object = nullptr;
};

// Security package handles (credentials, contexts) are two-word records with no invalid
// value, so the owner keeps a flag of its own.
template <typename Traits>
class CSecurityHandle {
public:
    CSecurityHandle() = default;
    ~CSecurityHandle() { Close(); }
    CSecurityHandle(const CSecurityHandle&) = delete;
    CSecurityHandle& operator=(const CSecurityHandle&) = delete;

    bool IsValid() const { return m_valid; }
    explicit operator bool() const { return m_valid; }
    // The handle for calls that take it; null while there is none, as those calls expect.
    PSecHandle Get() { return m_valid ? &m_handle : nullptr; }
    // Takes a handle that a call has just filled in.
    void Attach(const SecHandle& handle) {
        Close();
        m_handle = handle;
        m_valid = true;
    }
    void Close() {
        if (!m_valid) return;
        m_valid = false;
        Traits::Close(&m_handle);
    }

private:
    SecHandle m_handle = {};
    bool m_valid = false;
};

struct CredentialsHandleTraits {
    static void Close(PCredHandle h) { ::FreeCredentialsHandle(h); }
};
struct SecurityContextTraits {
    static void Close(PCtxtHandle h) { ::DeleteSecurityContext(h); }
};
using CCredentialsHandle = CSecurityHandle<CredentialsHandleTraits>;
using CSecurityContext = CSecurityHandle<SecurityContextTraits>;
