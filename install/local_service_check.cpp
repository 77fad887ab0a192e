// The local service check: the background service's shared-memory table and a connection
// test to every live instance on the loopback address.
#include "install/local_service_check.h"

#include "install/service_slots.h"
#include "results/result_sink.h"
#include "results/run_number.h"

#include <winsock2.h>
#include <windows.h>

#include <ctime>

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

void TestLiveSlot(const wchar_t* label, uint32_t port, bool& reachable) {
    WriteLog(0, ROW_SERVICE_ALIVE, L"%s 本机服务正在运行, 通信端口 ：%d\r\n", label,
             static_cast<int>(port));
    const int error = TestLoopbackPort(static_cast<unsigned short>(port & 0xFFFF));
    // A new run may have started while the connection test waited: its log is not ours.
    if (!RunIsCurrent())
        return;
    if (error == 0) {
        reachable = true;
        WriteLog(0, ROW_SERVICE_TALK, L"%s 与本机服务通信正常\r\n", label);
    } else {
        WriteLog(3, ROW_SERVICE_TALK, L"%s 与本机服务通信失败(errcode:%d)\r\n", label, error);
    }
}

void SweepServiceTable(volatile uint32_t* table, const wchar_t* label, bool& alive,
                       bool& reachable) {
    const uint64_t now = static_cast<uint64_t>(time(nullptr));
    for (int slot = 0; slot < SERVICE_SLOT_COUNT; ++slot) {
        if (!RunIsCurrent())
            return;
        volatile uint32_t* words = table + slot * SERVICE_SLOT_WORDS;
        const LocalServiceSlot read = ReadSlot(words);
        switch (JudgeServiceSlot(read, now)) {
        case SLOT_IGNORED: break;
        case SLOT_STALE: ClearSlot(words); break;
        case SLOT_LIVE:
            alive = true;
            TestLiveSlot(label, read.port, reachable);
            break;
        }
    }
}

// Any program of the session may create the table first, for instance reserved and never
// committed: reading such a view faults. Only a view whose every byte of the table is
// committed, readable and writable is read.
bool ServiceTableUsable(const void* view) {
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(view, &region, sizeof region) != sizeof region)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(view);
    const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    // The caching modifiers leave the access as it is; a guard page faults on its first read.
    const DWORD access = region.Protect & 0xFF;
    return region.State == MEM_COMMIT && access == PAGE_READWRITE &&
           !(region.Protect & PAGE_GUARD) && regionEnd - start >= SERVICE_TABLE_BYTES;
}

// Waits for a non-blocking connect to end; returns its Winsock result.
int FinishConnect(SOCKET socket) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    timeval limit = {LOOPBACK_CONNECT_TIMEOUT_MS / 1000,
                     (LOOPBACK_CONNECT_TIMEOUT_MS % 1000) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &limit);
    if (ready == SOCKET_ERROR)
        return WSAGetLastError();
    if (ready == 0)
        return WSAETIMEDOUT;
    if (FD_ISSET(socket, &writable))
        return 0;
    int error = 0;
    int length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
            SOCKET_ERROR ||
        error == 0)
        return WSAECONNREFUSED;
    return error;
}

} // namespace

int TestLoopbackPort(unsigned short port) {
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET)
        return WSAGetLastError();
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = htons(port);
    // A port whose queue is full drops the connection attempt without an answer, and a
    // blocking connect would then hold the run for minutes: the wait is bounded.
    u_long nonBlocking = 1;
    int result = ioctlsocket(socket, FIONBIO, &nonBlocking);
    if (result == 0 &&
        connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        result = WSAGetLastError();
        if (result == WSAEWOULDBLOCK)
            result = FinishConnect(socket);
    } else if (result != 0) {
        result = WSAGetLastError();
    }
    closesocket(socket);
    return result;
}

void ProbeLocalService(PlayerGeneration generation, bool& alive, bool& reachable) {
    const wchar_t* name = MappingNameOf(generation);
    if (!name)
        return;
    const wchar_t* label = GenerationLabel(generation);
    WriteLog(LOG_STAMP, ROW_NONE, L"开始检测本机服务并进行通信测试...\r\n");
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
    if (!mapping) {
        WriteLog(3, ROW_SERVICE_ALIVE, L"%s 本机服务未运行\r\n", label);
        WriteLog(3, ROW_SERVICE_TALK, L"%s 与本机服务通信失败\r\n", label);
    } else {
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, SERVICE_TABLE_BYTES);
        if (view && ServiceTableUsable(view))
            SweepServiceTable(static_cast<volatile uint32_t*>(view), label, alive, reachable);
        if (view)
            UnmapViewOfFile(view);
        CloseHandle(mapping);
    }
    if (RunIsCurrent())
        WriteLog(LOG_STAMP, ROW_NONE, L"本机服务检测完成\r\n");
}

void CheckLocalService() {
    bool aliveV2 = false;
    bool reachableV2 = false;
    bool aliveV1 = false;
    bool reachableV1 = false;
    ProbeLocalService(GENERATION_V2, aliveV2, reachableV2);
    if (!RunIsCurrent())
        return;
    ProbeLocalService(GENERATION_V1, aliveV1, reachableV1);
    if (!RunIsCurrent())
        return;
    SetRowCell(ROW_SERVICE_ALIVE, CELL_RESULT, aliveV2 || aliveV1 ? L"通过" : L"未通过");
    SetRowCell(ROW_SERVICE_TALK, CELL_RESULT, reachableV2 || reachableV1 ? L"通过" : L"未通过");
    SetRowCell(ROW_SERVICE_ALIVE, CELL_DETAILS, L"详情");
    SetRowCell(ROW_SERVICE_TALK, CELL_DETAILS, L"详情");
}
