// menduro_driver: reads and drives the live Menduro main window from another process, for
// end-to-end tests and for a person who wants to look. One command per input line (or per
// argv element); one line of JSON per command on stdout.
//
// Everything that needs a pointer in the target (list view, header and status bar messages)
// goes through memory allocated inside the target, because those messages are not marshalled
// across processes. Menus are the exception Wine adds: its menu objects live in the owning
// process only, so when GetMenuItemCount refuses a foreign menu we run the menu calls on a
// short-lived thread inside the target (see RemoteCaller).

#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
#include <richedit.h>
#include <tlhelp32.h>
#include <psapi.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A window on a loaded machine may take many seconds to answer one message: it is given up to
// a minute before it counts as hung.
constexpr UINT kSendTimeoutMs = 60000;
constexpr size_t kTextChars = 32768; // generous: a cell or a menu item never comes close
constexpr DWORD kPaintSettleMs = 300;
constexpr DWORD kInputSettleMs = 200;

// ---------------------------------------------------------------- errors

struct DriverError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message) {
    throw DriverError(message);
}

struct Win32Error : DriverError {
    Win32Error(const std::string& message, DWORD code) : DriverError(message), code(code) {}
    DWORD code;
};

[[noreturn]] void FailWin32(const std::string& what) {
    DWORD code = GetLastError();
    throw Win32Error(what + " failed: " + std::to_string(code), code);
}

template <class F> struct OnExit {
    F f;
    ~OnExit() { f(); }
};
template <class F> OnExit<F> MakeOnExit(F f) {
    return OnExit<F>{f};
}

struct Handle {
    HANDLE h = nullptr;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(Handle&& other) noexcept : h(other.h) { other.h = nullptr; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

// ---------------------------------------------------------------- text and JSON

std::string ToUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr,
                                   nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    if (text.empty())
        return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size);
    return out;
}

std::string Quote(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string Quote(const std::wstring& text) {
    return Quote(ToUtf8(text));
}

std::string Array(const std::vector<std::string>& rawItems) {
    std::string out = "[";
    for (size_t i = 0; i < rawItems.size(); ++i)
        out += (i ? "," : "") + rawItems[i];
    return out + "]";
}

std::string Numbers(std::initializer_list<long long> values) {
    std::vector<std::string> items;
    for (long long v : values)
        items.push_back(std::to_string(v));
    return Array(items);
}

std::string Bool(bool value) {
    return value ? "true" : "false";
}

class JsonObject {
  public:
    JsonObject& Add(const std::string& key, const std::string& rawValue) {
        body_ += (body_.empty() ? "" : ",") + Quote(key) + ":" + rawValue;
        return *this;
    }
    std::string Str() const { return "{" + body_ + "}"; }

  private:
    std::string body_;
};

std::string RectJson(const RECT& r) {
    return Numbers({r.left, r.top, r.right - r.left, r.bottom - r.top});
}

// ---------------------------------------------------------------- messages to the target

LRESULT SendTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const char* what) {
    DWORD_PTR result = 0;
    SetLastError(0);
    if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result))
        FailWin32(std::string("SendMessageTimeout(") + what + ")");
    return (LRESULT)result;
}

void PostTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!PostMessageW(hwnd, message, wParam, lParam))
        FailWin32("PostMessageW");
}

// Wine answers GetClassNameW on a window destroyed meanwhile with ERROR_INVALID_PARAMETER; it
// is reported as a vanished window, so that a state read meeting a replaced pane is made again.
std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256];
    if (GetClassNameW(hwnd, name, 256))
        return name;
    if (!IsWindow(hwnd))
        throw Win32Error("GetClassNameW: window gone", ERROR_INVALID_WINDOW_HANDLE);
    FailWin32("GetClassNameW");
}

// WM_GETTEXT is marshalled by the system. Rich edit reports its length with bare CRs but
// returns CRLFs, hence the doubled buffer.
std::wstring WindowText(HWND hwnd) {
    LRESULT length = SendTo(hwnd, WM_GETTEXTLENGTH, 0, 0, "WM_GETTEXTLENGTH");
    std::vector<wchar_t> buffer(2 * (size_t)length + 2, L'\0');
    LRESULT got = SendTo(hwnd, WM_GETTEXT, buffer.size(), (LPARAM)buffer.data(), "WM_GETTEXT");
    return std::wstring(buffer.data(), (size_t)got);
}

// ---------------------------------------------------------------- memory in the target

class RemoteMemory {
  public:
    RemoteMemory(HANDLE process, size_t size, DWORD protect = PAGE_READWRITE)
        : process_(process), size_(size) {
        address_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, protect);
        if (!address_)
            FailWin32("VirtualAllocEx");
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    ~RemoteMemory() {
        if (address_)
            VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }

    ULONG_PTR At(size_t offset) const { return (ULONG_PTR)address_ + offset; }

    // For memory a stuck remote thread may still touch: freeing it would crash the target.
    void Leak() { address_ = nullptr; }

    void Write(size_t offset, const void* data, size_t size) {
        if (offset + size > size_)
            Fail("remote write out of range");
        SIZE_T done = 0;
        if (!WriteProcessMemory(process_, (void*)At(offset), data, size, &done) || done != size)
            FailWin32("WriteProcessMemory");
    }
    void Read(size_t offset, void* data, size_t size) const {
        if (offset + size > size_)
            Fail("remote read out of range");
        SIZE_T done = 0;
        if (!ReadProcessMemory(process_, (void*)At(offset), data, size, &done) || done != size)
            FailWin32("ReadProcessMemory");
    }
    std::wstring ReadString(size_t offset, size_t maxChars) const {
        std::vector<wchar_t> buffer(maxChars + 1, L'\0');
        Read(offset, buffer.data(), maxChars * sizeof(wchar_t));
        return std::wstring(buffer.data(), wcsnlen(buffer.data(), maxChars));
    }
    void WriteString(size_t offset, const std::wstring& text) {
        Write(offset, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }

  private:
    HANDLE process_;
    size_t size_;
    void* address_ = nullptr;
};

// ---------------------------------------------------------------- the target window

struct Target {
    HWND main = nullptr;
    DWORD pid = 0;
    DWORD tid = 0;
};

HWND FindMainWindow(bool mustBeVisible) {
    HWND hidden = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"MENDURO", nullptr); w;
         w = FindWindowExW(nullptr, w, L"MENDURO", nullptr)) {
        if (IsWindowVisible(w))
            return w;
        if (!hidden)
            hidden = w;
    }
    return mustBeVisible ? nullptr : hidden;
}

Target TargetOf(HWND main) {
    Target t;
    t.main = main;
    t.tid = GetWindowThreadProcessId(main, &t.pid);
    if (!t.tid)
        FailWin32("GetWindowThreadProcessId");
    return t;
}

Target RequireTarget() {
    HWND main = FindMainWindow(false);
    if (!main)
        Fail("no MENDURO window");
    return TargetOf(main);
}

bool IsWow64(HANDLE process) {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(process, &wow64))
        FailWin32("IsWow64Process");
    return wow64 != FALSE;
}

// Structures placed in the target and the injected call stub assume both sides have the
// same pointer size.
Handle OpenTarget(const Target& t) {
    HANDLE h = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                               PROCESS_QUERY_INFORMATION | PROCESS_CREATE_THREAD | SYNCHRONIZE,
                           FALSE, t.pid);
    if (!h)
        FailWin32("OpenProcess");
    Handle process(h);
    if (IsWow64(process.h) != IsWow64(GetCurrentProcess()))
        Fail("target and driver differ in bitness; use the driver built for the target's");
    return process;
}

struct ChildSearch {
    HWND parent;
    const wchar_t* className;
    std::vector<HWND> found;
};

BOOL CALLBACK NoteChildOfClass(HWND w, LPARAM argument) {
    auto* search = reinterpret_cast<ChildSearch*>(argument);
    if (GetParent(w) == search->parent && lstrcmpiW(ClassOf(w).c_str(), search->className) == 0)
        search->found.push_back(w);
    return TRUE;
}

// Direct children in z-order, which is creation order for these controls. Taken from one
// enumeration: the program may replace a control while it is read.
std::vector<HWND> ChildrenOfClass(HWND parent, const wchar_t* className) {
    ChildSearch search = {parent, className, {}};
    EnumChildWindows(parent, NoteChildOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ChildOfClass(HWND parent, const wchar_t* className, size_t index) {
    std::vector<HWND> all = ChildrenOfClass(parent, className);
    if (index >= all.size())
        Fail("no " + ToUtf8(className) + " child #" + std::to_string(index + 1));
    return all[index];
}

struct Controls {
    HWND list, log, status, button, qqLabel, problemLabel, qqEdit, problemEdit, notice;
};

// The log pane the user sees: a row's lines are shown in a pane laid over the whole log's,
// which is hidden meanwhile.
HWND ShownLogPane(HWND main) {
    for (HWND pane : ChildrenOfClass(main, L"RichEdit20W"))
        if (IsWindowVisible(pane))
            return pane;
    return ChildOfClass(main, L"RichEdit20W", 0);
}

Controls FindControls(HWND main) {
    return {ChildOfClass(main, L"SysListView32", 0),
            ShownLogPane(main),
            ChildOfClass(main, L"msctls_statusbar32", 0),
            ChildOfClass(main, L"Button", 0),
            ChildOfClass(main, L"Static", 0),
            ChildOfClass(main, L"Static", 1),
            ChildOfClass(main, L"Edit", 0),
            ChildOfClass(main, L"Edit", 1),
            ChildOfClass(main, L"Static", 2)};
}

RECT RectInClient(HWND child, HWND main) {
    RECT r;
    if (!GetWindowRect(child, &r))
        FailWin32("GetWindowRect");
    MapWindowPoints(nullptr, main, (POINT*)&r, 2);
    return r;
}

// ---------------------------------------------------------------- list view, header, status

class ListReader {
  public:
    ListReader(HANDLE process, HWND list)
        : list_(list), memory_(process, sizeof(LVITEMW) + (kTextChars + 1) * sizeof(wchar_t)) {}

    int ItemCount() { return (int)SendTo(list_, LVM_GETITEMCOUNT, 0, 0, "LVM_GETITEMCOUNT"); }

    int ColumnCount() {
        HWND header = (HWND)SendTo(list_, LVM_GETHEADER, 0, 0, "LVM_GETHEADER");
        if (!header)
            Fail("list view has no header");
        return (int)SendTo(header, HDM_GETITEMCOUNT, 0, 0, "HDM_GETITEMCOUNT");
    }

    std::wstring Cell(int item, int sub) {
        LVITEMW lv = {};
        lv.iSubItem = sub;
        lv.pszText = (LPWSTR)memory_.At(kTextOffset);
        lv.cchTextMax = (int)kTextChars;
        memory_.Write(0, &lv, sizeof lv);
        LRESULT length = SendTo(list_, LVM_GETITEMTEXTW, item, memory_.At(0), "LVM_GETITEMTEXTW");
        return memory_.ReadString(kTextOffset, (size_t)length);
    }

    std::wstring Column(int index) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT;
        column.pszText = (LPWSTR)memory_.At(kTextOffset);
        column.cchTextMax = (int)kTextChars;
        memory_.Write(0, &column, sizeof column);
        memory_.WriteString(kTextOffset, L"");
        if (!SendTo(list_, LVM_GETCOLUMNW, index, memory_.At(0), "LVM_GETCOLUMNW"))
            Fail("LVM_GETCOLUMNW failed for column " + std::to_string(index));
        return memory_.ReadString(kTextOffset, kTextChars);
    }

    void SetCell(int item, int sub, const std::wstring& text) {
        if (text.size() > kTextChars)
            Fail("text too long");
        LVITEMW lv = {};
        lv.iSubItem = sub;
        lv.pszText = (LPWSTR)memory_.At(kTextOffset);
        memory_.Write(0, &lv, sizeof lv);
        memory_.WriteString(kTextOffset, text);
        if (!SendTo(list_, LVM_SETITEMTEXTW, item, memory_.At(0), "LVM_SETITEMTEXTW"))
            Fail("LVM_SETITEMTEXTW failed for " + std::to_string(item) + "," + std::to_string(sub));
    }

    // In list client coordinates. Sub-item 0 with LVIR_BOUNDS would be the whole row.
    RECT CellRect(int item, int sub) {
        RECT r = {};
        r.top = sub;
        r.left = sub == 0 ? LVIR_LABEL : LVIR_BOUNDS;
        memory_.Write(0, &r, sizeof r);
        if (!SendTo(list_, LVM_GETSUBITEMRECT, item, memory_.At(0), "LVM_GETSUBITEMRECT"))
            Fail("no cell " + std::to_string(item) + "," + std::to_string(sub));
        memory_.Read(0, &r, sizeof r);
        return r;
    }

  private:
    static constexpr size_t kTextOffset = sizeof(LVITEMW);
    HWND list_;
    RemoteMemory memory_;
};

std::wstring StatusText(HANDLE process, HWND status) {
    LRESULT length = LOWORD(SendTo(status, SB_GETTEXTLENGTHW, 0, 0, "SB_GETTEXTLENGTHW"));
    RemoteMemory memory(process, ((size_t)length + 1) * sizeof(wchar_t));
    memory.WriteString(0, L"");
    SendTo(status, SB_GETTEXTW, 0, memory.At(0), "SB_GETTEXTW");
    return memory.ReadString(0, (size_t)length);
}

// ---------------------------------------------------------------- calls run inside the target

// Runs a user32 function on a new thread in the target with up to four integer arguments.
// The stub below loads the function and arguments from a parameter block, calls it and
// stores the return register back into the block, so pointer-sized results survive.
class RemoteCaller {
  public:
    RemoteCaller(HANDLE process, DWORD pid)
        : process_(process), code_(process, sizeof kStub, PAGE_EXECUTE_READWRITE),
          block_(process, sizeof(ULONG_PTR) * 6) {
        code_.Write(0, kStub, sizeof kStub);
        remoteUser32_ = ModuleBaseIn(pid, L"user32.dll");
    }

    ULONG_PTR Call(const char* user32Function, ULONG_PTR a1 = 0, ULONG_PTR a2 = 0, ULONG_PTR a3 = 0,
                   ULONG_PTR a4 = 0) {
        ULONG_PTR block[6] = {RemoteAddressOf(user32Function), a1, a2, a3, a4, 0};
        block_.Write(0, block, sizeof block);
        HANDLE thread =
            CreateRemoteThread(process_, nullptr, 0, (LPTHREAD_START_ROUTINE)code_.At(0),
                               (void*)block_.At(0), 0, nullptr);
        if (!thread)
            FailWin32("CreateRemoteThread");
        Handle owned(thread);
        if (WaitForSingleObject(thread, kSendTimeoutMs) != WAIT_OBJECT_0) {
            code_.Leak();
            block_.Leak();
            Fail(std::string("remote ") + user32Function + " did not finish");
        }
        block_.Read(0, block, sizeof block);
        return block[5];
    }

  private:
#ifdef _WIN64
    static constexpr unsigned char kStub[] = {
        0x53,                   // push rbx
        0x48, 0x83, 0xEC, 0x20, // sub rsp, 32 (shadow space; keeps rsp 16-byte aligned)
        0x48, 0x89, 0xCB,       // mov rbx, rcx
        0x48, 0x8B, 0x03,       // mov rax, [rbx]
        0x48, 0x8B, 0x4B, 0x08, // mov rcx, [rbx+8]
        0x48, 0x8B, 0x53, 0x10, // mov rdx, [rbx+16]
        0x4C, 0x8B, 0x43, 0x18, // mov r8, [rbx+24]
        0x4C, 0x8B, 0x4B, 0x20, // mov r9, [rbx+32]
        0xFF, 0xD0,             // call rax
        0x48, 0x89, 0x43, 0x28, // mov [rbx+40], rax
        0x48, 0x83, 0xC4, 0x20, // add rsp, 32
        0x5B,                   // pop rbx
        0xC3,                   // ret
    };
#else
    // stdcall callees pop only their own arguments, so esp is restored from esi.
    static constexpr unsigned char kStub[] = {
        0x53,                   // push ebx
        0x56,                   // push esi
        0x8B, 0x5C, 0x24, 0x0C, // mov ebx, [esp+12]
        0x89, 0xE6,             // mov esi, esp
        0xFF, 0x73, 0x10,       // push dword [ebx+16]
        0xFF, 0x73, 0x0C,       // push dword [ebx+12]
        0xFF, 0x73, 0x08,       // push dword [ebx+8]
        0xFF, 0x73, 0x04,       // push dword [ebx+4]
        0xFF, 0x13,             // call [ebx]
        0x89, 0xF4,             // mov esp, esi
        0x89, 0x43, 0x14,       // mov [ebx+20], eax
        0x5E,                   // pop esi
        0x5B,                   // pop ebx
        0xC2, 0x04, 0x00,       // ret 4
    };
#endif

    static ULONG_PTR ModuleBaseIn(DWORD pid, const wchar_t* module) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
        if (snapshot == INVALID_HANDLE_VALUE)
            FailWin32("CreateToolhelp32Snapshot");
        Handle owned(snapshot);
        MODULEENTRY32W entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Module32FirstW(snapshot, &entry); more;
             more = Module32NextW(snapshot, &entry))
            if (lstrcmpiW(entry.szModule, module) == 0)
                return (ULONG_PTR)entry.modBaseAddr;
        Fail("target has no " + ToUtf8(module));
    }

    ULONG_PTR RemoteAddressOf(const char* function) const {
        HMODULE local = GetModuleHandleW(L"user32.dll");
        FARPROC address = GetProcAddress(local, function);
        if (!address)
            FailWin32(std::string("GetProcAddress(") + function + ")");
        return remoteUser32_ + ((ULONG_PTR)address - (ULONG_PTR)local);
    }

    HANDLE process_;
    RemoteMemory code_;
    RemoteMemory block_;
    ULONG_PTR remoteUser32_ = 0;
};

// ---------------------------------------------------------------- menus

struct MenuEntry {
    UINT id = 0;
    std::wstring text;
    HMENU submenu = nullptr;
    bool separator = false;
    bool enabled = true;
};

MENUITEMINFOW MenuInfoRequest(wchar_t* textBuffer) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STATE;
    info.dwTypeData = textBuffer;
    info.cch = (UINT)kTextChars;
    return info;
}

MenuEntry EntryFrom(const MENUITEMINFOW& info, std::wstring text) {
    MenuEntry entry;
    entry.id = info.wID;
    entry.submenu = info.hSubMenu;
    entry.separator = (info.fType & MFT_SEPARATOR) != 0;
    entry.enabled = (info.fState & MFS_DISABLED) == 0;
    entry.text = std::move(text);
    return entry;
}

class MenuReader {
  public:
    virtual ~MenuReader() = default;
    virtual int ItemCount(HMENU menu) = 0;
    virtual MenuEntry Entry(HMENU menu, int position) = 0;
    virtual const char* Via() const = 0;
};

class LocalMenuReader : public MenuReader {
  public:
    int ItemCount(HMENU menu) override { return GetMenuItemCount(menu); }
    MenuEntry Entry(HMENU menu, int position) override {
        std::vector<wchar_t> text(kTextChars + 1, L'\0');
        MENUITEMINFOW info = MenuInfoRequest(text.data());
        if (!GetMenuItemInfoW(menu, position, TRUE, &info))
            FailWin32("GetMenuItemInfoW");
        return EntryFrom(info, text.data());
    }
    const char* Via() const override { return "direct"; }
};

class RemoteMenuReader : public MenuReader {
  public:
    RemoteMenuReader(HANDLE process, DWORD pid)
        : caller_(process, pid),
          memory_(process, sizeof(MENUITEMINFOW) + (kTextChars + 1) * sizeof(wchar_t)) {}
    int ItemCount(HMENU menu) override {
        return (int)caller_.Call("GetMenuItemCount", (ULONG_PTR)menu);
    }
    MenuEntry Entry(HMENU menu, int position) override {
        MENUITEMINFOW info = MenuInfoRequest((wchar_t*)memory_.At(kTextOffset));
        memory_.Write(0, &info, sizeof info);
        memory_.WriteString(kTextOffset, L"");
        if (!(BOOL)caller_.Call("GetMenuItemInfoW", (ULONG_PTR)menu, position, TRUE, memory_.At(0)))
            Fail("remote GetMenuItemInfoW failed at " + std::to_string(position));
        memory_.Read(0, &info, sizeof info);
        return EntryFrom(info, memory_.ReadString(kTextOffset, kTextChars));
    }
    const char* Via() const override { return "remote-thread"; }

  private:
    static constexpr size_t kTextOffset = sizeof(MENUITEMINFOW);
    RemoteCaller caller_;
    RemoteMemory memory_;
};

std::string MenuItemsJson(MenuReader& reader, HMENU menu) {
    std::vector<std::string> items;
    int count = reader.ItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MenuEntry entry = reader.Entry(menu, i);
        JsonObject item;
        item.Add("id", std::to_string(entry.id))
            .Add("text", Quote(entry.text))
            .Add("enabled", entry.enabled ? "true" : "false");
        if (entry.separator)
            item.Add("separator", "true");
        items.push_back(item.Str());
    }
    return Array(items);
}

// Wine keeps menus in the owning process, so a foreign HMENU reads as -1 items here.
std::string MenuJson(HANDLE process, const Target& t, std::string* via) {
    HMENU bar = GetMenu(t.main);
    if (!bar)
        return "[]";
    LocalMenuReader local;
    std::unique_ptr<MenuReader> remote;
    MenuReader* reader = &local;
    if (local.ItemCount(bar) < 0) {
        remote.reset(new RemoteMenuReader(process, t.pid));
        reader = remote.get();
    }
    *via = reader->Via();
    std::vector<std::string> popups;
    int count = reader->ItemCount(bar);
    if (count < 0)
        Fail("GetMenuItemCount failed on the menu bar");
    for (int i = 0; i < count; ++i) {
        MenuEntry entry = reader->Entry(bar, i);
        std::string items = entry.submenu ? MenuItemsJson(*reader, entry.submenu) : "[]";
        popups.push_back(JsonObject().Add("text", Quote(entry.text)).Add("items", items).Str());
    }
    return Array(popups);
}

// ---------------------------------------------------------------- About box

HWND FindOpenDialog(const Target& t) {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w;
         w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == t.pid && IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

bool IsPictureStatic(HWND w) {
    LONG_PTR type = GetWindowLongPtrW(w, GWL_STYLE) & SS_TYPEMASK;
    return type == SS_ICON || type == SS_BITMAP || type == SS_ENHMETAFILE;
}

std::string AboutJson(const Target& t) {
    HWND dialog = FindOpenDialog(t);
    if (!dialog)
        return "null";
    std::vector<std::string> texts, buttons;
    for (HWND w : ChildrenOfClass(dialog, L"Static"))
        if (!IsPictureStatic(w))
            texts.push_back(Quote(WindowText(w)));
    for (HWND w : ChildrenOfClass(dialog, L"Button"))
        buttons.push_back(Quote(WindowText(w)));
    return JsonObject()
        .Add("title", Quote(WindowText(dialog)))
        .Add("texts", Array(texts))
        .Add("buttons", Array(buttons))
        .Str();
}

// ---------------------------------------------------------------- state

std::string CellsJson(ListReader& list, int items, int columns) {
    std::vector<std::string> rows;
    for (int i = 0; i < items; ++i) {
        std::vector<std::string> row;
        for (int s = 0; s < columns; ++s)
            row.push_back(Quote(list.Cell(i, s)));
        rows.push_back(Array(row));
    }
    return Array(rows);
}

std::string ColumnsJson(ListReader& list, int columns) {
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c)
        names.push_back(Quote(list.Column(c)));
    return Array(names);
}

std::string RectsJson(const Controls& c, HWND main) {
    const std::pair<const char*, HWND> named[] = {
        {"list", c.list},       {"log", c.log},
        {"status", c.status},   {"button", c.button},
        {"qqLabel", c.qqLabel}, {"problemLabel", c.problemLabel},
        {"qqEdit", c.qqEdit},   {"problemEdit", c.problemEdit},
        {"notice", c.notice}};
    JsonObject rects;
    for (const auto& entry : named)
        rects.Add(entry.first, RectJson(RectInClient(entry.second, main)));
    return rects.Str();
}

// What the keyboard did to the list: the row with the focus, how many rows are selected (the
// list never selects one), and whether its columns scroll sideways.
std::string ListKeysJson(HWND list) {
    const LRESULT focused = SendTo(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED, "LVNI_FOCUSED");
    const LRESULT selected = SendTo(list, LVM_GETSELECTEDCOUNT, 0, 0, "LVM_GETSELECTEDCOUNT");
    const LONG style = GetWindowLongW(list, GWL_STYLE);
    return JsonObject()
        .Add("focused", std::to_string(focused))
        .Add("selected", std::to_string(selected))
        .Add("hscroll", Bool((style & WS_HSCROLL) != 0))
        .Str();
}

void AddState(const Target& t, JsonObject& out) {
    Handle process = OpenTarget(t);
    Controls c = FindControls(t.main);
    ListReader list(process.h, c.list);
    int items = list.ItemCount(), columns = list.ColumnCount();
    RECT client;
    if (!GetClientRect(t.main, &client))
        FailWin32("GetClientRect");
    out.Add("title", Quote(WindowText(t.main)))
        .Add("client", Numbers({client.right, client.bottom}))
        .Add("itemCount", std::to_string(items))
        .Add("columns", ColumnsJson(list, columns))
        .Add("cells", CellsJson(list, items, columns))
        .Add("log", Quote(WindowText(c.log)))
        .Add("status", Quote(StatusText(process.h, c.status)))
        .Add("button", JsonObject()
                           .Add("text", Quote(WindowText(c.button)))
                           .Add("enabled", Bool(IsWindowEnabled(c.button)))
                           .Str())
        .Add("labels", Array({Quote(WindowText(c.qqLabel)), Quote(WindowText(c.problemLabel))}))
        .Add("edits", Array({Quote(WindowText(c.qqEdit)), Quote(WindowText(c.problemEdit))}))
        .Add("rects", RectsJson(c, t.main))
        .Add("notice", JsonObject()
                           .Add("text", Quote(WindowText(c.notice)))
                           .Add("visible", Bool(IsWindowVisible(c.notice)))
                           .Str())
        .Add("listKeys", ListKeysJson(c.list))
        .Add("visible", Bool(IsWindowVisible(t.main)))
        .Add("about", AboutJson(t));
}

// ---------------------------------------------------------------- window geometry and input

SIZE ClientSize(HWND hwnd) {
    RECT r;
    if (!GetClientRect(hwnd, &r))
        FailWin32("GetClientRect");
    return {r.right, r.bottom};
}

void SetOuterSize(HWND hwnd, int width, int height) {
    if (!SetWindowPos(hwnd, nullptr, 0, 0, width, height,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        FailWin32("SetWindowPos");
}

// A narrow window can wrap its menu bar onto two lines, which AdjustWindowRectEx cannot
// know; one correction by the measured difference settles it.
SIZE ResizeClient(HWND main, int width, int height) {
    RECT want = {0, 0, width, height};
    DWORD style = (DWORD)GetWindowLongPtrW(main, GWL_STYLE);
    DWORD exStyle = (DWORD)GetWindowLongPtrW(main, GWL_EXSTYLE);
    if (!AdjustWindowRectEx(&want, style, GetMenu(main) != nullptr, exStyle))
        FailWin32("AdjustWindowRectEx");
    int outerW = want.right - want.left, outerH = want.bottom - want.top;
    SetOuterSize(main, outerW, outerH);
    SIZE got = ClientSize(main);
    if (got.cx != width || got.cy != height) {
        SetOuterSize(main, outerW + width - got.cx, outerH + height - got.cy);
        got = ClientSize(main);
    }
    return got;
}

RECT CellRectInMain(HANDLE process, const Controls& c, HWND main, int item, int sub) {
    ListReader list(process, c.list);
    RECT r = list.CellRect(item, sub);
    MapWindowPoints(c.list, main, (POINT*)&r, 2);
    return r;
}

// Scrolls the row into view first, as a person would before pointing at it.
LPARAM VisibleCellCentre(HANDLE process, HWND listWindow, int item, int sub) {
    SendTo(listWindow, LVM_ENSUREVISIBLE, item, FALSE, "LVM_ENSUREVISIBLE");
    ListReader list(process, listWindow);
    RECT r = list.CellRect(item, sub);
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void BringToTop(HWND main) {
    SetForegroundWindow(main);
    SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool MakeForeground(HWND main) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        BringToTop(main);
        if (GetForegroundWindow() == main)
            return true;
        Sleep(50);
    }
    return false;
}

void AddKey(std::vector<INPUT>& inputs, WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = (WORD)MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(in);
}

// Real keystrokes reach the target's queue with its key state, which is what
// TranslateAccelerator checks for the Alt modifier.
void SendAltChord(wchar_t ch) {
    SHORT scan = VkKeyScanW(ch);
    if (scan == -1)
        Fail("no key types this character");
    WORD vk = LOBYTE(scan);
    bool shift = (HIBYTE(scan) & 1) != 0;
    std::vector<INPUT> inputs;
    AddKey(inputs, VK_MENU, false);
    if (shift)
        AddKey(inputs, VK_SHIFT, false);
    AddKey(inputs, vk, false);
    AddKey(inputs, vk, true);
    if (shift)
        AddKey(inputs, VK_SHIFT, true);
    AddKey(inputs, VK_MENU, true);
    if (SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT)) != inputs.size())
        FailWin32("SendInput");
}

// Without real input, Alt is held by sharing the target's input state and setting it there,
// because TranslateAccelerator checks the key state, not the message's Alt context bit. The
// character is posted alone: a posted WM_SYSKEYDOWN would make TranslateMessage add another.
void PostAltChar(HWND main, DWORD targetThread, wchar_t ch) {
    DWORD self = GetCurrentThreadId();
    if (!AttachThreadInput(self, targetThread, TRUE))
        FailWin32("AttachThreadInput");
    auto detach = MakeOnExit([&] { AttachThreadInput(self, targetThread, FALSE); });
    BYTE saved[256], held[256];
    if (!GetKeyboardState(saved))
        FailWin32("GetKeyboardState");
    memcpy(held, saved, sizeof held);
    held[VK_MENU] |= 0x80;
    if (!SetKeyboardState(held))
        FailWin32("SetKeyboardState");
    auto restore = MakeOnExit([&] { SetKeyboardState(saved); });
    LPARAM altContext =
        1 | ((LPARAM)MapVirtualKeyW(LOBYTE(VkKeyScanW(ch)), MAPVK_VK_TO_VSC) << 16) | (1 << 29);
    PostTo(main, WM_SYSCHAR, ch, altContext);
    Sleep(kInputSettleMs); // the target must read Alt as down while it handles the character
}

struct CursorName {
    const wchar_t* id;
    const char* name;
};
const CursorName kCursors[] = {
    {IDC_ARROW, "arrow"},
    {IDC_HAND, "hand"},
    {IDC_IBEAM, "ibeam"},
    {IDC_WAIT, "wait"},
    {IDC_APPSTARTING, "appstarting"},
    {IDC_CROSS, "cross"},
    {IDC_SIZEALL, "sizeall"},
    {IDC_SIZEWE, "sizewe"},
    {IDC_SIZENS, "sizens"},
    {IDC_SIZENWSE, "sizenwse"},
    {IDC_SIZENESW, "sizenesw"},
    {IDC_NO, "no"},
    {IDC_HELP, "help"},
    {IDC_UPARROW, "uparrow"},
};

// Cursor handles are per process under Wine, so the names are resolved by loading the
// system cursors inside the target and comparing handles there.
std::string CursorNameIn(HANDLE process, DWORD pid, HCURSOR cursor) {
    if (!cursor)
        return "none";
    RemoteCaller caller(process, pid);
    for (const CursorName& c : kCursors)
        if ((HCURSOR)caller.Call("LoadCursorW", 0, (ULONG_PTR)c.id) == cursor)
            return c.name;
    return "other";
}

// ---------------------------------------------------------------- screenshots

std::vector<unsigned char> CaptureScreen(const RECT& area) {
    int w = area.right - area.left, h = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    if (!screen)
        FailWin32("GetDC");
    auto releaseScreen = MakeOnExit([&] { ReleaseDC(nullptr, screen); });
    HDC memory = CreateCompatibleDC(screen);
    if (!memory)
        FailWin32("CreateCompatibleDC");
    auto deleteMemory = MakeOnExit([&] { DeleteDC(memory); });
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    if (!bitmap)
        FailWin32("CreateCompatibleBitmap");
    auto deleteBitmap = MakeOnExit([&] { DeleteObject(bitmap); });
    HGDIOBJ old = SelectObject(memory, bitmap);
    BOOL copied = BitBlt(memory, 0, 0, w, h, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
    SelectObject(memory, old);
    if (!copied)
        FailWin32("BitBlt");
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h; // bottom-up, as BMP files store it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
    std::vector<unsigned char> pixels(stride * h);
    if (!GetDIBits(memory, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS))
        FailWin32("GetDIBits");
    return pixels;
}

void WriteBmp(const std::wstring& path, int w, int h, const std::vector<unsigned char>& pixels) {
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = (DWORD)pixels.size();
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + (DWORD)pixels.size();
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        FailWin32("CreateFileW");
    Handle owned(out);
    for (auto part : {std::make_pair((const void*)&file, sizeof file),
                      std::make_pair((const void*)&header, sizeof header),
                      std::make_pair((const void*)pixels.data(), pixels.size())}) {
        DWORD written = 0;
        if (!WriteFile(out, part.first, (DWORD)part.second, &written, nullptr) ||
            written != part.second)
            FailWin32("WriteFile");
    }
}

// ---------------------------------------------------------------- commands

using Args = std::vector<std::wstring>;

long long ParseNumber(const std::wstring& text) {
    wchar_t* end = nullptr;
    errno = 0;
    long long value = wcstoll(text.c_str(), &end, 10);
    if (text.empty() || *end != L'\0' || errno == ERANGE)
        Fail("not a number: " + ToUtf8(text));
    return value;
}

int ParseInt(const std::wstring& text) {
    return (int)ParseNumber(text);
}

void CmdWait(const Args& a, JsonObject& out) {
    DWORD timeout = (DWORD)ParseNumber(a[0]);
    DWORD start = GetTickCount();
    HWND main;
    while (!(main = FindMainWindow(true))) {
        if (GetTickCount() - start >= timeout)
            Fail("timed out waiting for a MENDURO window");
        Sleep(50);
    }
    Target t = TargetOf(main);
    out.Add("hwnd", std::to_string((ULONG_PTR)main)).Add("pid", std::to_string(t.pid));
}

// A run's start replaces the log pane: a read that meets a control just destroyed is made
// again.
void CmdState(const Args&, JsonObject& out) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        JsonObject state = out;
        try {
            AddState(RequireTarget(), state);
            out = state;
            return;
        } catch (const Win32Error& error) {
            if (attempt == kAttempts || error.code != ERROR_INVALID_WINDOW_HANDLE)
                throw;
            Sleep(kInputSettleMs);
        }
    }
}

// The menu is read on its own command, never by the state poll: under Wine it takes a thread
// created inside the target, and a thread created while the target's thread is inside the
// C library's allocator can deadlock the target (seen as a program hung in a futex wait).
// Tests call it, like `cursor`, only while the program is quiet.
void CmdMenu(const Args&, JsonObject& out) {
    Target t = RequireTarget();
    Handle process = OpenTarget(t);
    std::string via;
    const std::string menu = MenuJson(process.h, t, &via);
    out.Add("menu", menu).Add("menuVia", Quote(via));
}

void CmdSetCell(const Args& a, JsonObject&) {
    Target t = RequireTarget();
    Handle process = OpenTarget(t);
    ListReader list(process.h, ChildOfClass(t.main, L"SysListView32", 0));
    list.SetCell(ParseInt(a[0]), ParseInt(a[1]), a[2]);
}

void CmdSetText(const Args& a, JsonObject&) {
    Target t = RequireTarget();
    size_t index;
    if (a[0] == L"qq")
        index = 0;
    else if (a[0] == L"problem")
        index = 1;
    else
        Fail("settext wants qq or problem");
    HWND edit = ChildOfClass(t.main, L"Edit", index);
    if (!SendTo(edit, WM_SETTEXT, 0, (LPARAM)a[1].c_str(), "WM_SETTEXT"))
        Fail("WM_SETTEXT refused");
}

void CmdCommand(const Args& a, JsonObject&) {
    PostTo(RequireTarget().main, WM_COMMAND, MAKEWPARAM(ParseInt(a[0]), 0), 0);
}

void CmdPost(const Args& a, JsonObject&) {
    PostTo(RequireTarget().main, (UINT)ParseNumber(a[0]), (WPARAM)ParseNumber(a[1]),
           (LPARAM)ParseNumber(a[2]));
}

void CmdResize(const Args& a, JsonObject& out) {
    SIZE got = ResizeClient(RequireTarget().main, ParseInt(a[0]), ParseInt(a[1]));
    out.Add("client", Numbers({got.cx, got.cy}));
}

wchar_t OneChar(const std::wstring& arg) {
    if (arg.size() != 1)
        Fail("want exactly one character");
    return arg[0];
}

void CmdSysKeyPost(const Args& a, JsonObject& out) {
    Target t = RequireTarget();
    PostAltChar(t.main, t.tid, OneChar(a[0]));
    out.Add("method", Quote("post"));
}

// Real input when the window can be made foreground (it can under Wine without a window
// manager), posting otherwise.
void CmdSysKey(const Args& a, JsonObject& out) {
    Target t = RequireTarget();
    wchar_t ch = OneChar(a[0]);
    if (!MakeForeground(t.main))
        return CmdSysKeyPost(a, out);
    SendAltChord(ch);
    Sleep(kInputSettleMs);
    out.Add("method", Quote("sendinput"));
}

void CmdClick(const Args& a, JsonObject& out) {
    Target t = RequireTarget();
    Handle process = OpenTarget(t);
    HWND list = ChildOfClass(t.main, L"SysListView32", 0);
    LPARAM at = VisibleCellCentre(process.h, list, ParseInt(a[0]), ParseInt(a[1]));
    PostTo(list, WM_MOUSEMOVE, 0, at);
    PostTo(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostTo(list, WM_LBUTTONUP, 0, at);
    out.Add("at", Numbers({GET_X_LPARAM(at), GET_Y_LPARAM(at)}));
}

// Replays what a real pointer move does: WM_SETCURSOR (the class cursor comes back) and then
// WM_MOUSEMOVE. Both are sent rather than posted so the target has handled them when we look.
// GetCursorInfo reads the foreground thread's cursor under Wine, hence the foreground step.
void CmdCursor(const Args& a, JsonObject& out) {
    Target t = RequireTarget();
    Handle process = OpenTarget(t);
    HWND list = ChildOfClass(t.main, L"SysListView32", 0);
    bool foreground = MakeForeground(t.main);
    LPARAM at = VisibleCellCentre(process.h, list, ParseInt(a[0]), ParseInt(a[1]));
    SendTo(list, WM_SETCURSOR, (WPARAM)list, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), "WM_SETCURSOR");
    SendTo(list, WM_MOUSEMOVE, 0, at, "WM_MOUSEMOVE");
    CURSORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info))
        FailWin32("GetCursorInfo");
    out.Add("cursor", Quote(CursorNameIn(process.h, t.pid, info.hCursor)))
        .Add("handle", std::to_string((ULONG_PTR)info.hCursor))
        .Add("foreground", Bool(foreground));
}

struct TooltipSearch {
    DWORD tid;
    HWND found;
};

BOOL CALLBACK CheckTooltipCandidate(HWND w, LPARAM data) {
    auto* search = (TooltipSearch*)data;
    wchar_t name[64] = {};
    if (GetWindowThreadProcessId(w, nullptr) == search->tid && GetClassNameW(w, name, 64) &&
        !lstrcmpiW(name, TOOLTIPS_CLASSW)) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

// The tip of the result list as a person meets it: the real pointer is put over the cell
// (a tip hides again when the pointer is not over its tool) and the list is told of the move;
// the tip shows after its delay. Answers whether it showed and its text.
void CmdTooltip(const Args& a, JsonObject& out) {
    Target t = RequireTarget();
    Handle process = OpenTarget(t);
    HWND list = ChildOfClass(t.main, L"SysListView32", 0);
    bool foreground = MakeForeground(t.main);
    LPARAM at = VisibleCellCentre(process.h, list, ParseInt(a[0]), ParseInt(a[1]));
    POINT screen = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    ClientToScreen(list, &screen);
    SetCursorPos(screen.x, screen.y);
    SendTo(list, WM_MOUSEMOVE, 0, at, "WM_MOUSEMOVE");
    TooltipSearch search = {t.tid, nullptr};
    EnumWindows(CheckTooltipCandidate, (LPARAM)&search);
    if (!search.found)
        Fail("the target has no tooltip");
    const DWORD start = GetTickCount();
    bool visible = false;
    while (!(visible = IsWindowVisible(search.found) != FALSE) &&
           GetTickCount() - start < (DWORD)ParseInt(a[2]))
        Sleep(50);
    out.Add("visible", Bool(visible))
        .Add("text", Quote(visible ? WindowText(search.found) : std::wstring()))
        .Add("foreground", Bool(foreground));
}

void CmdCellRect(const Args& a, JsonObject& out) {
    Target t = RequireTarget();
    Handle process = OpenTarget(t);
    Controls c = FindControls(t.main);
    RECT cell = CellRectInMain(process.h, c, t.main, ParseInt(a[0]), ParseInt(a[1]));
    RECT list = RectInClient(c.list, t.main), seen;
    out.Add("rect", RectJson(cell)).Add("inView", Bool(IntersectRect(&seen, &cell, &list)));
}

void CmdScreenshot(const Args& a, JsonObject& out) {
    Target t = RequireTarget();
    BringToTop(t.main);
    RedrawWindow(t.main, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(kPaintSettleMs);
    SendTo(t.main, WM_NULL, 0, 0, "WM_NULL");
    RECT window;
    if (!GetWindowRect(t.main, &window))
        FailWin32("GetWindowRect");
    POINT origin = {0, 0};
    ClientToScreen(t.main, &origin);
    SIZE client = ClientSize(t.main);
    int w = window.right - window.left, h = window.bottom - window.top;
    WriteBmp(a[0], w, h, CaptureScreen(window));
    out.Add("path", Quote(a[0]))
        .Add("rect", RectJson(window))
        .Add("clientOrigin", Numbers({origin.x - window.left, origin.y - window.top}))
        .Add("client", Numbers({client.cx, client.cy}));
}

void CmdAboutClose(const Args&, JsonObject&) {
    HWND dialog = FindOpenDialog(RequireTarget());
    if (!dialog)
        Fail("no dialog open");
    PostTo(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

struct FileNameSearch {
    HWND named = nullptr;
    HWND firstEdit = nullptr;
};

BOOL CALLBACK CheckFileNameCandidate(HWND w, LPARAM data) {
    auto* search = reinterpret_cast<FileNameSearch*>(data);
    if (ClassOf(w) != L"Edit" || !IsWindowVisible(w))
        return TRUE;
    constexpr int kFileNameCombo = 0x47C, kFileNameEdit = 0x480;
    HWND parent = GetParent(w);
    if (GetDlgCtrlID(w) == kFileNameEdit ||
        (ClassOf(parent) == L"ComboBox" && GetDlgCtrlID(parent) == kFileNameCombo)) {
        search->named = w;
        return FALSE;
    }
    if (!search->firstEdit)
        search->firstEdit = w;
    return TRUE;
}

// The file name field of an open-file dialog: edt1, or the edit inside combo box cmb13,
// wherever it sits among the dialog's descendants; else the first visible edit.
HWND FileNameField(HWND dialog) {
    FileNameSearch search;
    EnumChildWindows(dialog, CheckFileNameCandidate, reinterpret_cast<LPARAM>(&search));
    return search.named ? search.named : search.firstEdit;
}

// Answers an open-file or save-as dialog of the target: types the path into its file name
// field and presses Open or Save. The field is the edit of combo box cmb13 or, in older
// dialogs, edt1. Gives the dialog's title and the name the field held before.
void CmdFileDialog(const Args& a, JsonObject& out) {
    const Target t = RequireTarget();
    HWND dialog = nullptr;
    for (int tries = 0; tries < 100 && !dialog; ++tries) {
        dialog = FindOpenDialog(t);
        if (!dialog)
            Sleep(50);
    }
    if (!dialog)
        Fail("no file dialog open");
    HWND field = FileNameField(dialog);
    if (!field)
        Fail("file dialog has no file name field");
    out.Add("title", Quote(WindowText(dialog))).Add("proposed", Quote(WindowText(field)));
    SendTo(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[0].c_str()), "WM_SETTEXT");
    PostTo(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Holds a file open, sharing it for reading only, until the driver ends: the program can then
// neither replace nor delete it, as when another program has it open.
void HoldFile(const std::wstring& path, DWORD share) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        FailWin32("CreateFileW");
}

void CmdHoldFile(const Args& a, JsonObject&) {
    HoldFile(a[0], FILE_SHARE_READ);
}

// As a program that opens a file for itself alone: nobody else can open it at all.
void CmdLockFile(const Args& a, JsonObject&) {
    HoldFile(a[0], 0);
}

DWORD ThreadCountOf(DWORD pid) {
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.h == INVALID_HANDLE_VALUE)
        FailWin32("CreateToolhelp32Snapshot");
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.h, &entry); more;
         more = Process32NextW(snapshot.h, &entry))
        if (entry.th32ProcessID == pid)
            return entry.cntThreads;
    Fail("process " + std::to_string(pid) + " is not in the process list");
}

// What the program holds: kernel handles, threads, private bytes and window-system objects,
// for soak tests that look for growth over many runs.
void CmdResources(const Args&, JsonObject& out) {
    const Target t = RequireTarget();
    Handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, t.pid));
    if (!process.h)
        FailWin32("OpenProcess");
    DWORD handles = 0;
    if (!GetProcessHandleCount(process.h, &handles))
        FailWin32("GetProcessHandleCount");
    // The commit charge: the private memory committed for the process.
    PROCESS_MEMORY_COUNTERS memory = {};
    if (!GetProcessMemoryInfo(process.h, &memory, sizeof memory))
        FailWin32("GetProcessMemoryInfo");
    out.Add("pid", std::to_string(t.pid))
        .Add("handles", std::to_string(handles))
        .Add("threads", std::to_string(ThreadCountOf(t.pid)))
        .Add("private_bytes", std::to_string(memory.PagefileUsage))
        .Add("working_set", std::to_string(memory.WorkingSetSize))
        .Add("gdi_objects", std::to_string(GetGuiResources(process.h, GR_GDIOBJECTS)))
        .Add("user_objects", std::to_string(GetGuiResources(process.h, GR_USEROBJECTS)));
}

// ---------------------------------------------------------------- keyboard, focus, log pane

// Which of the window's controls has the keyboard focus of the target's thread.
std::string FocusName(const Target& t) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(t.tid, &info))
        FailWin32("GetGUIThreadInfo");
    if (!info.hwndFocus)
        return "none";
    if (info.hwndFocus == t.main)
        return "main";
    const Controls c = FindControls(t.main);
    const std::pair<const char*, HWND> named[] = {
        {"list", c.list},     {"log", c.log},       {"status", c.status},
        {"button", c.button}, {"qqEdit", c.qqEdit}, {"problemEdit", c.problemEdit}};
    for (const auto& entry : named)
        if (entry.second == info.hwndFocus)
            return entry.first;
    return "other";
}

void CmdFocus(const Args&, JsonObject& out) {
    out.Add("focus", Quote(FocusName(RequireTarget())));
}

// Posts a key press and release to the control that has the focus (the window itself when
// none has), as the keyboard would: the program's message loop sees them first.
void CmdKey(const Args& a, JsonObject& out) {
    const std::pair<const wchar_t*, WORD> keys[] = {
        {L"tab", VK_TAB},   {L"return", VK_RETURN}, {L"escape", VK_ESCAPE}, {L"space", VK_SPACE},
        {L"up", VK_UP},     {L"down", VK_DOWN},     {L"home", VK_HOME},     {L"end", VK_END},
        {L"left", VK_LEFT}, {L"right", VK_RIGHT},   {L"f5", VK_F5}};
    WORD vk = 0;
    for (const auto& key : keys)
        if (a[0] == key.first)
            vk = key.second;
    if (!vk)
        Fail("key wants tab, return, escape, space, up, down, home, end, left, right or f5");
    const Target t = RequireTarget();
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(t.tid, &info))
        FailWin32("GetGUIThreadInfo");
    HWND to = info.hwndFocus ? info.hwndFocus : t.main;
    const LPARAM scan = (LPARAM)MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16;
    PostTo(to, WM_KEYDOWN, vk, 1 | scan);
    PostTo(to, WM_KEYUP, vk, 1 | scan | (1 << 30) | (1u << 31));
    Sleep(kInputSettleMs);
    SendTo(t.main, WM_NULL, 0, 0, "WM_NULL"); // the keys have been handled
    out.Add("focus", Quote(FocusName(t)));
}

// The log pane's selection, in the pane's own character positions.
void AddLogSelection(const Target& t, JsonObject& out) {
    Handle process = OpenTarget(t);
    RemoteMemory memory(process.h, sizeof(CHARRANGE));
    SendTo(FindControls(t.main).log, EM_EXGETSEL, 0, memory.At(0), "EM_EXGETSEL");
    CHARRANGE range = {};
    memory.Read(0, &range, sizeof range);
    out.Add("selection", Numbers({range.cpMin, range.cpMax}));
}

void CmdLogSel(const Args&, JsonObject& out) {
    AddLogSelection(RequireTarget(), out);
}

// Selects in the log pane, or puts its caret somewhere when START equals END, as a click or
// a drag of the user would.
void CmdSetLogSel(const Args& a, JsonObject& out) {
    const Target t = RequireTarget();
    SendTo(FindControls(t.main).log, EM_SETSEL, ParseInt(a[0]), ParseInt(a[1]), "EM_SETSEL");
    AddLogSelection(t, out);
}

// A left click at a point of the log pane's client area.
void CmdLogClick(const Args& a, JsonObject&) {
    const Target t = RequireTarget();
    HWND log = FindControls(t.main).log;
    const LPARAM at = MAKELPARAM(ParseInt(a[0]), ParseInt(a[1]));
    PostTo(log, WM_MOUSEMOVE, 0, at);
    PostTo(log, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostTo(log, WM_LBUTTONUP, 0, at);
    Sleep(kInputSettleMs);
    SendTo(t.main, WM_NULL, 0, 0, "WM_NULL");
}

// Real keystrokes for a chord with Ctrl ("ctrl+s"): TranslateAccelerator reads the key state,
// which only real input sets. The window is made the foreground window first.
void CmdChord(const Args& a, JsonObject&) {
    const std::wstring prefix = L"ctrl+";
    if (a[0].size() != prefix.size() + 1 || a[0].compare(0, prefix.size(), prefix) != 0)
        Fail("chord wants ctrl+LETTER");
    const Target t = RequireTarget();
    if (!MakeForeground(t.main))
        Fail("the window cannot be made the foreground window");
    const WORD letter = (WORD)towupper(a[0].back());
    std::vector<INPUT> inputs;
    AddKey(inputs, VK_CONTROL, false);
    AddKey(inputs, letter, false);
    AddKey(inputs, letter, true);
    AddKey(inputs, VK_CONTROL, true);
    if (SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT)) != inputs.size())
        FailWin32("SendInput");
    Sleep(kInputSettleMs);
    SendTo(t.main, WM_NULL, 0, 0, "WM_NULL");
}

// Puts TEXT into a feedback field and answers whether the field shows all of it: the point
// at the right edge of its text area lies beyond the last character.
void CmdFieldFits(const Args& a, JsonObject& out) {
    const Target t = RequireTarget();
    const Controls c = FindControls(t.main);
    HWND edit = a[0] == L"qq" ? c.qqEdit : a[0] == L"problem" ? c.problemEdit : nullptr;
    if (!edit)
        Fail("fieldfits wants qq or problem");
    if (!SendTo(edit, WM_SETTEXT, 0, (LPARAM)a[1].c_str(), "WM_SETTEXT"))
        Fail("WM_SETTEXT refused");
    SendTo(edit, EM_SETSEL, 0, 0, "EM_SETSEL");
    RECT area = {}; // a system message: the system carries the rectangle across
    SendTo(edit, EM_GETRECT, 0, (LPARAM)&area, "EM_GETRECT");
    const LRESULT at =
        SendTo(edit, EM_CHARFROMPOS, 0, MAKELPARAM(area.right - 1, (area.top + area.bottom) / 2),
               "EM_CHARFROMPOS");
    out.Add("fits", Bool(LOWORD(at) >= a[1].size())).Add("shown", std::to_string(LOWORD(at)));
}

// Whether the log pane shows the first N characters of its first line on one line, inside
// the pane: the pane is wide enough for them.
void CmdLogFits(const Args& a, JsonObject& out) {
    const Target t = RequireTarget();
    HWND log = FindControls(t.main).log;
    const int count = ParseInt(a[0]);
    RECT area = {}; // a system message: the system carries the rectangle across
    SendTo(log, EM_GETRECT, 0, (LPARAM)&area, "EM_GETRECT");
    // The rich edit's own form of EM_POSFROMCHAR takes a point, which the system does not
    // carry across: it is placed in the target.
    Handle process = OpenTarget(t);
    RemoteMemory memory(process.h, 2 * sizeof(POINTL));
    SendTo(log, EM_POSFROMCHAR, memory.At(0), 0, "EM_POSFROMCHAR");
    SendTo(log, EM_POSFROMCHAR, memory.At(sizeof(POINTL)), count - 1, "EM_POSFROMCHAR");
    POINTL first = {}, last = {};
    memory.Read(0, &first, sizeof first);
    memory.Read(sizeof(POINTL), &last, sizeof last);
    const bool fits = first.y == last.y && last.x > first.x && last.x < area.right;
    out.Add("fits", Bool(fits))
        .Add("first", Numbers({first.x, first.y}))
        .Add("last", Numbers({last.x, last.y}))
        .Add("area", RectJson(area));
}

// The window's rectangle on the screen, and the work area of its monitor.
void CmdFrame(const Args&, JsonObject& out) {
    const Target t = RequireTarget();
    RECT window;
    if (!GetWindowRect(t.main, &window))
        FailWin32("GetWindowRect");
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(t.main, MONITOR_DEFAULTTONEAREST), &monitor))
        FailWin32("GetMonitorInfoW");
    out.Add("window", RectJson(window))
        .Add("workArea", RectJson(monitor.rcWork))
        .Add("screen", RectJson(monitor.rcMonitor));
}

void CmdClose(const Args&, JsonObject&) {
    PostTo(RequireTarget().main, WM_CLOSE, 0, 0);
}

struct Command {
    size_t argCount;
    bool lastIsText; // takes the rest of the line, spaces and all, and may be empty
    std::function<void(const Args&, JsonObject&)> run;
};

const std::map<std::wstring, Command>& Commands() {
    static const std::map<std::wstring, Command> table = {
        {L"wait", {1, false, CmdWait}},
        {L"state", {0, false, CmdState}},
        {L"menu", {0, false, CmdMenu}},
        {L"setcell", {3, true, CmdSetCell}},
        {L"settext", {2, true, CmdSetText}},
        {L"command", {1, false, CmdCommand}},
        {L"post", {3, false, CmdPost}},
        {L"resize", {2, false, CmdResize}},
        {L"syskey", {1, true, CmdSysKey}},
        {L"syskeypost", {1, true, CmdSysKeyPost}},
        {L"click", {2, false, CmdClick}},
        {L"cursor", {2, false, CmdCursor}},
        {L"tooltip", {3, false, CmdTooltip}},
        {L"cellrect", {2, false, CmdCellRect}},
        {L"screenshot", {1, true, CmdScreenshot}},
        {L"aboutclose", {0, false, CmdAboutClose}},
        {L"close", {0, false, CmdClose}},
        {L"filedialog", {1, true, CmdFileDialog}},
        {L"holdfile", {1, true, CmdHoldFile}},
        {L"lockfile", {1, true, CmdLockFile}},
        {L"resources", {0, false, CmdResources}},
        {L"focus", {0, false, CmdFocus}},
        {L"key", {1, false, CmdKey}},
        {L"logsel", {0, false, CmdLogSel}},
        {L"setlogsel", {2, false, CmdSetLogSel}},
        {L"logclick", {2, false, CmdLogClick}},
        {L"frame", {0, false, CmdFrame}},
        {L"chord", {1, false, CmdChord}},
        {L"fieldfits", {2, true, CmdFieldFits}},
        {L"logfits", {1, false, CmdLogFits}},
    };
    return table;
}

// Splits on single spaces; with lastIsText the final argument keeps the rest of the line.
Args SplitArgs(const std::wstring& rest, const Command& command) {
    Args args;
    size_t pos = 0;
    bool more = !rest.empty() || (command.lastIsText && command.argCount > 0);
    while (more && args.size() < command.argCount) {
        bool last = args.size() + 1 == command.argCount;
        size_t space = last && command.lastIsText ? std::wstring::npos : rest.find(L' ', pos);
        args.push_back(rest.substr(pos, space == std::wstring::npos ? space : space - pos));
        more = space != std::wstring::npos;
        pos = space + 1;
    }
    if (command.lastIsText && args.size() + 1 == command.argCount)
        args.push_back(L"");
    if (args.size() != command.argCount || more)
        Fail("expected " + std::to_string(command.argCount) + " argument(s)");
    return args;
}

std::string RunCommand(const std::wstring& line, bool* quit) {
    size_t space = line.find(L' ');
    std::wstring name = line.substr(0, space);
    std::wstring rest = space == std::wstring::npos ? L"" : line.substr(space + 1);
    if (name == L"quit") {
        *quit = true;
        return "{\"ok\":true}";
    }
    auto found = Commands().find(name);
    if (found == Commands().end())
        Fail("unknown command: " + ToUtf8(name));
    Args args = SplitArgs(rest, found->second);
    JsonObject out;
    out.Add("ok", "true");
    found->second.run(args, out);
    return out.Str();
}

struct Reply {
    std::string json;
    bool ok;
};

Reply Respond(const std::wstring& line, bool* quit) {
    try {
        return {RunCommand(line, quit), true};
    } catch (const std::exception& e) {
        return {JsonObject().Add("ok", "false").Add("error", Quote(e.what())).Str(), false};
    }
}

void WriteLine(const std::string& json) {
    std::string line = json + "\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(out, line.data(), (DWORD)line.size(), &written, nullptr);
    FlushFileBuffers(out);
}

class LineReader {
  public:
    bool Next(std::string& line) {
        line.clear();
        for (;;) {
            if (pos_ == size_ && !Fill())
                return !line.empty();
            char c = buffer_[pos_++];
            if (c == '\n')
                break;
            line += c;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first_ && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first_ = false;
        return true;
    }

  private:
    bool Fill() {
        DWORD got = 0;
        if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer_, sizeof buffer_, &got, nullptr) ||
            got == 0)
            return false;
        pos_ = 0;
        size_ = got;
        return true;
    }
    char buffer_[4096];
    size_t pos_ = 0, size_ = 0;
    bool first_ = true;
};

bool HandleLine(const std::wstring& line, bool* anyFailed) {
    if (line.empty())
        return true;
    bool quit = false;
    Reply reply = Respond(line, &quit);
    if (!reply.ok)
        *anyFailed = true;
    WriteLine(reply.json);
    return !quit;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    bool anyFailed = false;
    if (argc > 1) {
        for (int i = 1; i < argc && HandleLine(argv[i], &anyFailed); ++i) {
        }
        return anyFailed ? 1 : 0;
    }
    LineReader input;
    std::string line;
    while (input.Next(line) && HandleLine(FromUtf8(line), &anyFailed)) {
    }
    return 0;
}
