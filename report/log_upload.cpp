// The report upload over a plain TCP connection.
#include "report/log_upload.h"

#include "app/settings.h"
#include "report/upload_request.h"
#include "run/log_sink.h"

#include <winsock2.h>

namespace {

bool ConnectTo(SOCKET s, const HostPort& server) {
    const hostent* host = gethostbyname(server.host.c_str());
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list[0])
        return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port);
    memcpy(&address.sin_addr, host->h_addr_list[0], sizeof address.sin_addr);
    return connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

bool UploadReport(const uint8_t* report, size_t reportBytes) {
    const std::string hostText = ReadNarrowSetting(SETTING_REPORT_HOST);
    HostPort server;
    if (!ParseHostPort(hostText, &server))
        return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    if (!ConnectTo(s, server)) {
        closesocket(s);
        return false;
    }
    const std::string request = BuildUploadRequest(hostText, report, reportBytes);
    const int sent = send(s, request.data(), static_cast<int>(request.size()), 0);
    closesocket(s);
    if (sent != static_cast<int>(request.size()))
        return false;
    WriteLog(LOG_STAMP, ROW_NONE, L"成功发送检测日志及反馈\r\n");
    return true;
}
