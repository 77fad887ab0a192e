// The local service check: the background service's shared-memory table and a connection
// test to every live instance on the loopback address.
#include "install/local_service_check.h"

#include "install/service_slots.h"
#include "results/result_sink.h"
#include "results/run_number.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

const wchar_t* MappingNameOf(PlayerGeneration generation) {
    switch (generation) {
    case GENERATION_V1: return L"f182cd1a-751e-4a90-9153-cbf3eb0e2040-zxcORNet";
    case GENERATION_V2: return L"AC17095B-89CB-49cd-B0BC-7E069E466A55-zxcORNet";
    default: return nullptr;
    }
}

// The service writes the same words from its own process: every field is one plain 32-bit
// access, with no lock.
LocalServiceSlot ReadSlot(const volatile uint32_t* words) {
    return LocalServiceSlot{words[0], words[1], words[2]};
}

void ClearSlot(volatile uint32_t* words) {
    words[0] = 0;
    words[1] = 0;
    words[2] = 0;
}

// One generation's table as this check found it: whether it exists, why it cannot be used
// when it exists but cannot, and the ports of its live slots, each once, in slot order (the
// whole 32-bit value, as the log shows it).
struct ServiceTable {
    bool opened = false;
    std::wstring unusable;
    std::vector<uint32_t> livePorts;
};

std::wstring ErrorCodeText(DWORD error) {
    return L"errorcode=" + std::to_wstring(error);
}

void NoteLivePort(ServiceTable& table, uint32_t port) {
    if (std::find(table.livePorts.begin(), table.livePorts.end(), port) == table.livePorts.end())
        table.livePorts.push_back(port);
}

void SweepServiceTable(volatile uint32_t* words, ServiceTable& table) {
    const uint64_t now = static_cast<uint64_t>(time(nullptr));
    for (int slot = 0; slot < SERVICE_SLOT_COUNT; ++slot, words += SERVICE_SLOT_WORDS) {
        const LocalServiceSlot read = ReadSlot(words);
        switch (JudgeServiceSlot(read, now)) {
        case SLOT_IGNORED: break;
        case SLOT_STALE: ClearSlot(words); break;
        case SLOT_LIVE: NoteLivePort(table, read.port); break;
        }
    }
}

// Any program of the session may create the table first, for instance reserved and never
// committed: reading such a view faults. Only a view whose every byte of the table is
// committed, readable and writable is read. Returns why the view cannot be used; empty when
// it can.
std::wstring ViewProblem(const void* view) {
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(view, &region, sizeof region) != sizeof region)
        return ErrorCodeText(GetLastError());
    const uintptr_t start = reinterpret_cast<uintptr_t>(view);
    const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    // The caching modifiers leave the access as it is; a guard page faults on its first read.
    const DWORD access = region.Protect & 0xFF;
    if (region.State != MEM_COMMIT)
        return L"内存未提交";
    if (access != PAGE_READWRITE || (region.Protect & PAGE_GUARD))
        return L"不可写";
    if (regionEnd - start < SERVICE_TABLE_BYTES)
        return L"不足" + std::to_wstring(SERVICE_TABLE_BYTES) + L"字节";
    return std::wstring();
}

// A table that does not exist is a service that does not run; one that exists under the
// name but cannot be opened, mapped or read is said so, with why.
ServiceTable ReadServiceTable(PlayerGeneration generation) {
    ServiceTable table;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, MappingNameOf(generation));
    if (!mapping) {
        const DWORD error = GetLastError();
        table.opened = error != ERROR_FILE_NOT_FOUND;
        if (table.opened)
            table.unusable = ErrorCodeText(error);
        return table;
    }
    table.opened = true;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, SERVICE_TABLE_BYTES);
    table.unusable = view ? ViewProblem(view) : ErrorCodeText(GetLastError());
    if (table.unusable.empty())
        SweepServiceTable(static_cast<volatile uint32_t*>(view), table);
    if (view)
        UnmapViewOfFile(view);
    CloseHandle(mapping);
    return table;
}

// The port a live slot is reached at: the low 16 bits of its port field.
unsigned short ConnectPort(uint32_t port) {
    return static_cast<unsigned short>(port & 0xFFFF);
}

// Starts a non-blocking connection to 127.0.0.1:port. Returns the socket (INVALID_SOCKET
// once the attempt has ended) and sets *result: 0 for a connection made at once, the Winsock
// error of one that failed, WSAEWOULDBLOCK while it is under way.
SOCKET StartConnect(unsigned short port, int* result) {
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        *result = WSAGetLastError();
        return INVALID_SOCKET;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = htons(port);
    u_long nonBlocking = 1;
    *result =
        ioctlsocket(socket, FIONBIO, &nonBlocking) == 0 &&
                connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            ? 0
            : WSAGetLastError();
    if (*result == WSAEWOULDBLOCK)
        return socket;
    closesocket(socket);
    return INVALID_SOCKET;
}

// The error of a connection attempt that failed; a failure without an error is a refusal.
int ConnectError(SOCKET socket) {
    int error = 0;
    int length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
            SOCKET_ERROR ||
        error == 0)
        return WSAECONNREFUSED;
    return error;
}

// Waits until every attempt under way has ended or the time is up, and ends each.
void FinishConnects(std::vector<SOCKET>& sockets, std::vector<int>& results) {
    const DWORD started = GetTickCount();
    for (;;) {
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        for (const SOCKET socket : sockets)
            if (socket != INVALID_SOCKET) {
                FD_SET(socket, &writable);
                FD_SET(socket, &failed);
            }
        const DWORD elapsed = GetTickCount() - started;
        if (writable.fd_count == 0 || elapsed >= LOOPBACK_CONNECT_TIMEOUT_MS)
            break;
        const DWORD left = LOOPBACK_CONNECT_TIMEOUT_MS - elapsed;
        timeval limit = {static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
        const int ready = select(0, nullptr, &writable, &failed, &limit);
        if (ready <= 0) {
            const int error = ready == 0 ? WSAETIMEDOUT : WSAGetLastError();
            for (size_t i = 0; i < sockets.size(); ++i)
                if (sockets[i] != INVALID_SOCKET)
                    results[i] = error;
            break;
        }
        for (size_t i = 0; i < sockets.size(); ++i) {
            const SOCKET socket = sockets[i];
            if (socket == INVALID_SOCKET)
                continue;
            if (FD_ISSET(socket, &writable))
                results[i] = 0;
            else if (FD_ISSET(socket, &failed))
                results[i] = ConnectError(socket);
            else
                continue;
            closesocket(socket);
            sockets[i] = INVALID_SOCKET;
        }
    }
    for (size_t i = 0; i < sockets.size(); ++i)
        if (sockets[i] != INVALID_SOCKET) {
            if (results[i] == WSAEWOULDBLOCK)
                results[i] = WSAETIMEDOUT;
            closesocket(sockets[i]);
        }
}

// The lines of one generation, from its table and the connection results by port.
void ReportServiceTable(PlayerGeneration generation, const ServiceTable& table,
                        const std::map<unsigned short, int>& results, bool& alive,
                        bool& reachable) {
    const wchar_t* label = GenerationLabel(generation);
    if (!table.opened)
        WriteLog(3, ROW_SERVICE_ALIVE, L"%s 本机服务未运行\r\n", label);
    if (!table.unusable.empty())
        WriteLog(3, ROW_SERVICE_ALIVE, L"%s 本机服务状态表无法使用(%s)\r\n", label,
                 table.unusable.c_str());
    if (!table.opened || !table.unusable.empty())
        WriteLog(3, ROW_SERVICE_TALK, L"%s 与本机服务通信失败\r\n", label);
    for (const uint32_t port : table.livePorts) {
        alive = true;
        WriteLog(0, ROW_SERVICE_ALIVE, L"%s 本机服务正在运行, 通信端口 ：%d\r\n", label,
                 static_cast<int>(port));
        const int error = results.at(ConnectPort(port));
        if (error == 0) {
            reachable = true;
            WriteLog(0, ROW_SERVICE_TALK, L"%s 与本机服务通信正常\r\n", label);
        } else {
            WriteLog(3, ROW_SERVICE_TALK, L"%s 与本机服务通信失败(errcode:%d)\r\n", label, error);
        }
    }
}

} // namespace

std::vector<int> TestLoopbackPorts(const std::vector<unsigned short>& ports) {
    std::vector<int> results(ports.size(), WSAETIMEDOUT);
    std::vector<SOCKET> sockets(ports.size(), INVALID_SOCKET);
    for (size_t i = 0; i < ports.size() && i < FD_SETSIZE; ++i)
        sockets[i] = StartConnect(ports[i], &results[i]);
    FinishConnects(sockets, results);
    return results;
}

// Both tables are read first and every live port is tried at once: the check takes one
// connection time-out at most, however many slots name a port that never answers. The lines
// still come generation by generation, "V2.0" first, each port once.
void CheckLocalService() {
    const PlayerGeneration generations[] = {GENERATION_V2, GENERATION_V1};
    NoteCheckStarted({ROW_SERVICE_ALIVE, ROW_SERVICE_TALK});
    WriteLog(LOG_STAMP, ROW_NONE, L"开始检测本机服务并进行通信测试...\r\n");
    ServiceTable tables[2];
    std::vector<unsigned short> ports;
    for (int i = 0; i < 2; ++i) {
        tables[i] = ReadServiceTable(generations[i]);
        for (const uint32_t port : tables[i].livePorts)
            if (std::find(ports.begin(), ports.end(), ConnectPort(port)) == ports.end())
                ports.push_back(ConnectPort(port));
    }
    const std::vector<int> tried = TestLoopbackPorts(ports);
    // A new run may have started while the connection tests waited: its log is not ours.
    if (!RunIsCurrent())
        return;
    std::map<unsigned short, int> results;
    for (size_t i = 0; i < ports.size(); ++i)
        results[ports[i]] = tried[i];
    bool alive = false;
    bool reachable = false;
    bool unusable = false;
    for (int i = 0; i < 2; ++i) {
        if (i > 0)
            WriteLog(LOG_STAMP, ROW_NONE, L"开始检测本机服务并进行通信测试...\r\n");
        ReportServiceTable(generations[i], tables[i], results, alive, reachable);
        unusable = unusable || !tables[i].unusable.empty();
        WriteLog(LOG_STAMP, ROW_NONE, L"本机服务检测完成\r\n");
    }
    // No live slot: the service does not run, unless a table that could not be used hid it.
    const RowCause down = unusable ? CAUSE_SERVICE_TABLE_UNUSABLE : CAUSE_SERVICE_NOT_RUNNING;
    SetRowVerdict(ROW_SERVICE_ALIVE, alive ? L"通过" : L"未通过", alive ? CAUSE_NONE : down);
    SetRowVerdict(ROW_SERVICE_TALK, reachable ? L"通过" : L"未通过",
                  reachable ? CAUSE_NONE
                  : alive   ? CAUSE_SERVICE_UNREACHABLE
                            : down);
    SetRowCell(ROW_SERVICE_ALIVE, CELL_DETAILS, L"详情");
    SetRowCell(ROW_SERVICE_TALK, CELL_DETAILS, L"详情");
}
