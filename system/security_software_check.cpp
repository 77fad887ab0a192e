// The security software check: the anti-virus products that the security center lists
// through WMI. Any number of products passes; a security center that cannot be asked (no
// such namespace on server editions, a broken WMI) leaves the check undone: "无法检测".
#include "system/security_software_check.h"

#include "results/result_sink.h"
#include "system/os_version_check.h"

#include <objbase.h>

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

HRESULT CreateSystemWbemLocator(IWbemLocator** locator) {
    return CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                            reinterpret_cast<void**>(locator));
}

enum WmiStep {
    STEP_COM,
    STEP_SECURITY,
    STEP_LOCATOR,
    STEP_CONNECT,
    STEP_BLANKET,
    STEP_QUERY,
    STEP_NEXT,
};

struct StepFailure {
    const wchar_t* line; // logged with the result code
    const wchar_t* echo; // to standard output, or null
};

const StepFailure STEP_FAILURES[] = {
    {L"杀软检测失败，不能初始化COM, Error code = %0x\r\n",
     L"Failed to initialize COM library. Error code = %0x"},
    {L"杀软检测失败 - 不能初始化Security, Error code = %0x\r\n",
     L"Failed to initialize security. Error code = %0x"},
    {L"杀软检测失败 - 不能创建IWbemLocator object, Error code = %0x\r\n",
     L"Failed to create IWbemLocator object. Error code = %0x"},
    {L"杀软检测失败 - 不能连接到服务器, Error code = %0x\r\n",
     L"Could not connect. Error code = %0x"},
    {L"杀软检测失败 - 设置安全级别失败, Error code = %0x\r\n",
     L"Could not set proxy blanket. Error code = %0x"},
    {L"杀软检测失败 - 查询操作失败, Error code = %0x\r\n", nullptr},
    {L"杀软检测失败 - 读取查询结果失败, Error code = %0x\r\n", nullptr},
};

const wchar_t SEPARATOR[] = L"-------------------------------------\r\n";

struct WmiQuery {
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* products = nullptr;
};

void ReleaseQuery(WmiQuery& query) {
    if (query.services)
        query.services->Release();
    if (query.locator)
        query.locator->Release();
    if (query.products)
        query.products->Release();
    query = WmiQuery();
}

// Writes a formatted text to standard output by the Windows run-time's rules, character by
// character through the stream's wide interface: after the C++ headers, mingw would route
// the printf family through formatting code of its own.
void Echo(const wchar_t* format, ...) {
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, std::size(text) - 1, format, args);
    va_end(args);
    text[std::size(text) - 1] = L'\0';
    for (const wchar_t* c = text; *c; ++c)
        fputwc(*c, stdout);
}

void ReportFailure(WmiStep step, HRESULT result) {
    const unsigned code = static_cast<unsigned>(result);
    WriteLog(3, ROW_SECURITY, STEP_FAILURES[step].line, code);
    if (STEP_FAILURES[step].echo)
        Echo(STEP_FAILURES[step].echo, code);
    if (step == STEP_CONNECT && result == WBEM_E_INVALID_NAMESPACE)
        WriteLog(0, ROW_SECURITY, L"本系统没有安全中心，无法列出杀软\r\n");
}

// Nothing was found wrong: the products could not be asked for.
void MarkUnchecked() {
    SetRowVerdict(ROW_SECURITY, L"无法检测", CAUSE_SECURITY_CENTER_UNREACHABLE);
    SetRowCell(ROW_SECURITY, CELL_DETAILS, L"详情");
}

HRESULT ConnectSecurityCenter(WmiQuery& query) {
    // The namespace is chosen once: a failed connection is not retried on the other one.
    BSTR space =
        SysAllocString(OsMajorVersion >= 6 ? L"ROOT\\SecurityCenter2" : L"ROOT\\SecurityCenter");
    if (!space)
        return E_OUTOFMEMORY;
    const HRESULT result = query.locator->ConnectServer(space, nullptr, nullptr, nullptr, 0,
                                                        nullptr, nullptr, &query.services);
    SysFreeString(space);
    return result;
}

HRESULT RunProductQuery(WmiQuery& query) {
    BSTR language = SysAllocString(L"WQL");
    BSTR text = SysAllocString(L"SELECT * FROM AntiVirusProduct");
    HRESULT result = E_OUTOFMEMORY;
    if (language && text)
        result = query.services->ExecQuery(language, text,
                                           WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                           nullptr, &query.products);
    SysFreeString(language);
    SysFreeString(text);
    return result;
}

// Creates the locator, connects, sets the blanket and runs the query; on failure tells
// which step failed.
HRESULT OpenProducts(WmiQuery& query, WmiStep& step) {
    step = STEP_LOCATOR;
    HRESULT result = CreateWbemLocator(&query.locator);
    if (FAILED(result))
        return result;
    step = STEP_CONNECT;
    result = ConnectSecurityCenter(query);
    if (FAILED(result))
        return result;
    step = STEP_BLANKET;
    result =
        CoSetProxyBlanket(query.services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                          RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(result))
        return result;
    step = STEP_QUERY;
    return RunProductQuery(query);
}

// A property that is missing or not text reads as an empty text.
std::wstring PropertyText(IWbemClassObject* product, const wchar_t* name) {
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(product->Get(name, 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
        value.bstrVal)
        text = value.bstrVal;
    VariantClear(&value);
    return text;
}

void LogProperty(IWbemClassObject* product, const wchar_t* name, const wchar_t* line,
                 const wchar_t* echo) {
    const std::wstring text = PropertyText(product, name);
    WriteLog(0, ROW_SECURITY, line, EscapeControlChars(text).c_str());
    Echo(echo, text.c_str());
}

// Logs every product; the count of products, or the failing result of the enumeration, which
// must not pass for the end of the list.
HRESULT ListProducts(IEnumWbemClassObject* products, int& count) {
    count = 0;
    for (;;) {
        IWbemClassObject* product = nullptr;
        ULONG returned = 0;
        const HRESULT result = products->Next(WBEM_INFINITE, 1, &product, &returned);
        if (FAILED(result)) {
            if (product)
                product->Release();
            return result;
        }
        if (returned == 0 || !product)
            return S_OK;
        ++count;
        LogProperty(product, L"displayName", L"AV DisplayName : %s\r\n",
                    L"AV Product DisplayName : %s");
        LogProperty(product, L"companyName", L"AV CompanyName : %s\r\n", L"AV companyName : %s");
        LogProperty(product, L"versionNumber", L"AV Version : %s\r\n",
                    L"AV Product versionNumber : %s");
        product->Release();
        WriteLog(0, ROW_NONE, SEPARATOR);
    }
}

} // namespace

HRESULT (*CreateWbemLocator)(IWbemLocator** locator) = CreateSystemWbemLocator;

int CheckSecuritySoftware() {
    WriteLog(LOG_STAMP, ROW_NONE, L"开始检测杀软...\r\n");
    WriteLog(0, ROW_NONE, SEPARATOR);
    NoteCheckStarted({ROW_SECURITY});
    HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(result)) {
        ReportFailure(STEP_COM, result);
        MarkUnchecked();
        return 1;
    }
    // Only the first call in a process can set the security; a later run is told so.
    result = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                  RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    if (FAILED(result) && result != RPC_E_TOO_LATE) {
        ReportFailure(STEP_SECURITY, result);
        CoUninitialize();
        MarkUnchecked();
        return 1;
    }
    WmiQuery query;
    WmiStep step = STEP_LOCATOR;
    result = OpenProducts(query, step);
    if (FAILED(result)) {
        ReportFailure(step, result);
        ReleaseQuery(query);
        CoUninitialize();
        MarkUnchecked();
        return 1;
    }
    int count = 0;
    result = ListProducts(query.products, count);
    ReleaseQuery(query);
    CoUninitialize();
    if (FAILED(result)) {
        ReportFailure(STEP_NEXT, result);
        MarkUnchecked();
        return 1;
    }
    WriteLog(0, ROW_SECURITY, L"共检测到 %d 款杀软安装在您的机器上。\r\n", count);
    WriteLog(LOG_STAMP, ROW_NONE, L"杀软检测完成\r\n\r\n");
    SetRowVerdict(ROW_SECURITY, L"通过", CAUSE_NONE);
    SetRowCell(ROW_SECURITY, CELL_DETAILS, L"详情");
    return 0;
}
