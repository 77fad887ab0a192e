// The security software check against a stand-in for WMI's security center: products and
// their lines, every failing step with its line and what it releases, the namespace by
// Windows version, and the COM apartment left on every path.
#include "report/log_upload.h"
#include "results/result_sink.h"
#include "system/os_version_check.h"
#include "system/security_software_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What the stand-in security center holds and what the check asked of it.
struct Property {
    // Get compares this name with wcscmp, so case and spelling must match exactly; a name absent
    // from the product makes Get answer WBEM_E_NOT_FOUND.
    const wchar_t* name;
    const wchar_t* text; // null: the value is a number, not text
};
using Product = std::vector<Property>;

struct SecurityCenter {
    HRESULT locatorResult = S_OK;
    HRESULT connectResult = S_OK;
    HRESULT blanketResult = S_OK;
    HRESULT queryResult = S_OK;
    std::vector<Product> products;
    // WBEM_S_FALSE is a success code, so by default the list simply ends; a failing code here
    // stands for an enumeration that breaks off, as RPC_E_DISCONNECTED does below.
    HRESULT endResult = WBEM_S_FALSE; // what Next gives after the last product

    // Every ConnectServer call appends here, so a one-entry vector shows the check connected
    // exactly once.
    std::vector<std::wstring> namespaces;
    DWORD blanket[4] = {}; // authentication service, authorisation, level, impersonation
    std::wstring queryLanguage;
    std::wstring queryText;
    LONG queryFlags = 0;
};

SecurityCenter Center;
// Raised in Counted's constructor and lowered in its destructor; the tests expect zero after a
// run, which holds only if every reference the check received was released.
int LiveObjects; // stand-in objects not yet released

template <typename Interface> class Counted : public Interface {
  public:
    Counted() { ++LiveObjects; }
    virtual ~Counted() { --LiveObjects; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // The destructor is virtual, so delete this here runs the derived class's destructor and its
    // members' destructors too.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    // IUnknown and the wrapped interface get the same pointer plus a reference; any other id gets
    // a null pointer and E_NOINTERFACE, as COM requires.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == __uuidof(Interface)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

  private:
    ULONG references = 1;
};

#define NOT_USED(signature)                                                                        \
    HRESULT STDMETHODCALLTYPE signature override {                                                 \
        return E_NOTIMPL;                                                                          \
    }

// One product as a result object; the Property list is copied, but the name and text pointers
// still point at the caller's strings.
class ProductObject : public Counted<IWbemClassObject> {
  public:
    explicit ProductObject(const Product& product) : product(product) {}

    // The first property with a matching name wins. Text becomes a new BSTR owned by the caller, a
    // null text becomes VT_I4 holding 7; the type, flavour and flags outputs are left untouched.
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE*, LONG*) override {
        for (const Property& property : product) {
            if (wcscmp(property.name, name) != 0)
                continue;
            if (property.text) {
                value->vt = VT_BSTR;
                value->bstrVal = SysAllocString(property.text);
            } else {
                value->vt = VT_I4;
                value->lVal = 7;
            }
            return S_OK;
        }
        return WBEM_E_NOT_FOUND;
    }
    NOT_USED(GetQualifierSet(IWbemQualifierSet**))
    NOT_USED(Put(LPCWSTR, LONG, VARIANT*, CIMTYPE))
    NOT_USED(Delete(LPCWSTR))
    NOT_USED(GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**))
    NOT_USED(BeginEnumeration(LONG))
    NOT_USED(Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*))
    NOT_USED(EndEnumeration())
    NOT_USED(GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**))
    NOT_USED(Clone(IWbemClassObject**))
    NOT_USED(GetObjectText(LONG, BSTR*))
    NOT_USED(SpawnDerivedClass(LONG, IWbemClassObject**))
    NOT_USED(SpawnInstance(LONG, IWbemClassObject**))
    NOT_USED(CompareTo(LONG, IWbemClassObject*))
    NOT_USED(GetPropertyOrigin(LPCWSTR, BSTR*))
    NOT_USED(InheritsFrom(LPCWSTR))
    NOT_USED(GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**))
    NOT_USED(PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*))
    NOT_USED(DeleteMethod(LPCWSTR))
    NOT_USED(BeginMethodEnumeration(LONG))
    NOT_USED(NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**))
    NOT_USED(EndMethodEnumeration())
    NOT_USED(GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**))
    NOT_USED(GetMethodOrigin(LPCWSTR, BSTR*))

  private:
    Product product;
};

class ProductEnumerator : public Counted<IEnumWbemClassObject> {
  public:
    HRESULT STDMETHODCALLTYPE Next(LONG, ULONG, IWbemClassObject** objects,
                                   ULONG* returned) override {
        // Ignores the time-out and the count asked for and gives at most one object per call. Once
        // every product is out, each further call reports none and answers endResult again,
        // because next stays at the end.
        if (next == Center.products.size()) {
            *returned = 0;
            return Center.endResult;
        }
        // The new object's single reference passes to the caller along with the pointer.
        objects[0] = new ProductObject(Center.products[next++]);
        *returned = 1;
        return S_OK;
    }
    NOT_USED(Reset())
    NOT_USED(NextAsync(ULONG, IWbemObjectSink*))
    NOT_USED(Clone(IEnumWbemClassObject**))
    NOT_USED(Skip(LONG, ULONG))

  private:
    size_t next = 0;
};

// CoSetProxyBlanket reaches the services through their IClientSecurity.
class Services : public Counted<IWbemServices>, public IClientSecurity {
  public:
    // IClientSecurity declares its own AddRef and Release; overriding them here routes both bases
    // to the one count in Counted, so the object is deleted once.
    ULONG STDMETHODCALLTYPE AddRef() override { return Counted::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Counted::Release(); }
    // Only IClientSecurity gets the adjusted base pointer; IUnknown and IWbemServices go through
    // Counted, so the object's identity stays the IWbemServices pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id != IID_IClientSecurity)
            return Counted::QueryInterface(id, object);
        *object = static_cast<IClientSecurity*>(this);
        AddRef();
        return S_OK;
    }

    // Records the four values in the order the blanket array documents and answers blanketResult;
    // the proxy, principal, identity and capabilities are ignored.
    HRESULT STDMETHODCALLTYPE SetBlanket(IUnknown*, DWORD authentication, DWORD authorisation,
                                         OLECHAR*, DWORD level, DWORD impersonation, void*,
                                         DWORD) override {
        Center.blanket[0] = authentication;
        Center.blanket[1] = authorisation;
        Center.blanket[2] = level;
        Center.blanket[3] = impersonation;
        return Center.blanketResult;
    }
    // The language, text and flags are recorded before the failure check, so a failed query still
    // shows what was asked.
    HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR language, const BSTR query, LONG flags,
                                        IWbemContext*, IEnumWbemClassObject** products) override {
        Center.queryLanguage = language;
        Center.queryText = query;
        Center.queryFlags = flags;
        *products = nullptr;
        if (FAILED(Center.queryResult))
            return Center.queryResult;
        *products = new ProductEnumerator;
        return S_OK;
    }
    NOT_USED(QueryBlanket(IUnknown*, DWORD*, DWORD*, OLECHAR**, DWORD*, DWORD*, void**, DWORD*))
    NOT_USED(CopyProxy(IUnknown*, IUnknown**))
    NOT_USED(OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**, IWbemCallResult**))
    NOT_USED(CancelAsyncCall(IWbemObjectSink*))
    NOT_USED(QueryObjectSink(LONG, IWbemObjectSink**))
    NOT_USED(GetObject(const BSTR, LONG, IWbemContext*, IWbemClassObject**, IWbemCallResult**))
    NOT_USED(GetObjectAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(PutClass(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**))
    NOT_USED(PutClassAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(DeleteClass(const BSTR, LONG, IWbemContext*, IWbemCallResult**))
    NOT_USED(DeleteClassAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(CreateClassEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**))
    NOT_USED(CreateClassEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(PutInstance(IWbemClassObject*, LONG, IWbemContext*, IWbemCallResult**))
    NOT_USED(PutInstanceAsync(IWbemClassObject*, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(DeleteInstance(const BSTR, LONG, IWbemContext*, IWbemCallResult**))
    NOT_USED(DeleteInstanceAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(CreateInstanceEnum(const BSTR, LONG, IWbemContext*, IEnumWbemClassObject**))
    NOT_USED(CreateInstanceEnumAsync(const BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(ExecQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemObjectSink*))
    NOT_USED(ExecNotificationQuery(const BSTR, const BSTR, LONG, IWbemContext*,
                                   IEnumWbemClassObject**))
    NOT_USED(ExecNotificationQueryAsync(const BSTR, const BSTR, LONG, IWbemContext*,
                                        IWbemObjectSink*))
    NOT_USED(ExecMethod(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                        IWbemClassObject**, IWbemCallResult**))
    NOT_USED(ExecMethodAsync(const BSTR, const BSTR, LONG, IWbemContext*, IWbemClassObject*,
                             IWbemObjectSink*))
};

class Locator : public Counted<IWbemLocator> {
  public:
    HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR space, const BSTR, const BSTR, const BSTR,
                                            LONG, const BSTR, IWbemContext*,
                                            IWbemServices** services) override {
        // Recorded before the failure check, so the namespace test can see which namespace was
        // tried even when connecting fails.
        Center.namespaces.push_back(space);
        *services = nullptr;
        if (FAILED(Center.connectResult))
            return Center.connectResult;
        *services = new Services;
        return S_OK;
    }
};

// Installed in place of CreateWbemLocator by SetUp; a failing locatorResult creates no object at
// all.
HRESULT CreateStandInLocator(IWbemLocator** locator) {
    *locator = nullptr;
    if (FAILED(Center.locatorResult))
        return Center.locatorResult;
    *locator = new Locator;
    return S_OK;
}

// The run's lines in order as shown, stamps left as they are; a line ends with CR, LF or both.
std::vector<std::wstring> PaneLines() {
    // Splits the whole shown log into lines. A CR always ends a line and an LF ends one only when
    // it does not follow a CR, so "a\r\nb\n" gives {"a", "b"}, and text ending "x\r\n\r\n" gives
    // {"x", ""}, which is where the empty last line of a run comes from.
    std::vector<std::wstring> lines;
    std::wstring line;
    wchar_t previous = 0;
    for (wchar_t c : WholeShownLog()) {
        const bool lineEnd = c == L'\r' || c == L'\n';
        if (!lineEnd)
            line += c;
        else if (c == L'\r' || previous != L'\r') {
            lines.push_back(line);
            line.clear();
        }
        previous = c;
    }
    // An unterminated remainder is kept only if it is not empty, so a trailing line end adds no
    // extra empty line.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::wstring Cell(int cell) {
    return RowCell(ROW_SECURITY, cell);
}

void SetCell(int cell, const wchar_t* text) {
    SetRowCell(ROW_SECURITY, cell, text);
}

// The size check comes first so the subtraction below cannot wrap round for a text shorter than
// its ending.
bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The check takes the thread into the multithreaded apartment; once it has left it, the
// thread may enter a single-threaded one.
bool ThreadLeftCom() {
    // CoInitializeEx answers S_OK only on a thread with no apartment; S_FALSE for one already in a
    // single-threaded apartment and RPC_E_CHANGED_MODE for one in the multithreaded one. Each
    // success is balanced by CoUninitialize so the probe leaves nothing behind.
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result))
        CoUninitialize();
    return result == S_OK;
}

// Shared between the test thread and the worker; the test reads it only after RunCheck's wait has
// ended.
struct WorkerRun {
    bool startInSingleThreaded = false; // the thread enters a single-threaded apartment first
    // Stays -1 if the check never returned a value to store.
    int result = -1;
    bool leftCom = false; // the thread's apartment afterwards is the one it had before
};

DWORD WINAPI CheckWorker(void* argument) {
    auto* run = static_cast<WorkerRun*>(argument);
    if (!run->startInSingleThreaded) {
        run->result = CheckSecuritySoftware();
        run->leftCom = ThreadLeftCom();
        return 0;
    }
    // The thread joins a single-threaded apartment before the check, so the check's entry into the
    // multithreaded one must fail.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    run->result = CheckSecuritySoftware();
    // A second CoInitializeEx answers S_FALSE only while the thread is still in the apartment
    // entered above; it also takes a reference, so two CoUninitialize calls follow to balance both
    // successful calls.
    run->leftCom = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_FALSE;
    CoUninitialize();
    CoUninitialize();
    return 0;
}

// Runs the check on a thread of its own, as the check run does, while this thread handles
// the messages it sends to the windows.
WorkerRun RunCheck(bool startInSingleThreaded = false) {
    WorkerRun run;
    run.startInSingleThreaded = startInSingleThreaded;
    HANDLE thread = CreateThread(nullptr, 0, CheckWorker, &run, 0, nullptr);
    // WAIT_OBJECT_0 + 1 means messages arrived; dispatching them lets messages the worker sends to
    // windows on this thread be handled. The loop ends when the thread ends or after 30 seconds
    // without any message.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    CloseHandle(thread);
    return run;
}

// The line the check writes before each product and before the count.
const wchar_t SEPARATOR[] = L"-------------------------------------";

class SecuritySoftware : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetRunResults();
        Center = SecurityCenter();
        LiveObjects = 0;
        // Major version 6 selects ROOT\SecurityCenter2, as the namespace test shows case by case.
        OsMajorVersion = 6;
        CreateWbemLocator = CreateStandInLocator;
    }
};

// Two products with their properties in different orders, showing lines follow a fixed order of
// display name, company and version rather than the order Get finds them.
TEST_F(SecuritySoftware, ListsEveryProductThenTheirNumber) {
    Center.products = {
        {{L"displayName", L"Guard One"},
         {L"companyName", L"Shield Ltd"},
         {L"versionNumber", L"3.2.1"}},
        {{L"versionNumber", L"9"}, {L"displayName", L"卫士"}, {L"companyName", L"某公司"}},
    };
    const WorkerRun run = RunCheck();
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.leftCom);

    const std::vector<std::wstring> lines = PaneLines();
    // Thirteen lines: the start line, ten body lines (a separator and three lines per product, a
    // closing separator and the count), the closing line and the empty line after it.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_TRUE(EndsWith(lines[0], L"] 开始检测杀软..."));
    const std::vector<std::wstring> body(lines.begin() + 1, lines.begin() + 11);
    EXPECT_EQ(body, (std::vector<std::wstring>{
                        SEPARATOR, L"AV DisplayName : Guard One", L"AV CompanyName : Shield Ltd",
                        L"AV Version : 3.2.1", SEPARATOR, L"AV DisplayName : 卫士",
                        L"AV CompanyName : 某公司", L"AV Version : 9", SEPARATOR,
                        L"共检测到 2 款杀软安装在您的机器上。"}));
    EXPECT_TRUE(EndsWith(lines[11], L"] 杀软检测完成"));
    EXPECT_EQ(lines[12], L"");
    // Seven stored lines match three per product plus the count; separators and the start and
    // closing lines are not among them.
    EXPECT_EQ(StoredLinesOfRow(ROW_SECURITY).size(), 7u);
    EXPECT_EQ(Cell(CELL_RESULT), L"通过");
    EXPECT_EQ(RowCauseOf(ROW_SECURITY), CAUSE_NONE);
    EXPECT_EQ(Cell(CELL_DETAILS), L"详情");

    EXPECT_EQ(Center.namespaces, std::vector<std::wstring>{L"ROOT\\SecurityCenter2"});
    const DWORD blanket[4] = {RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, RPC_C_AUTHN_LEVEL_CALL,
                              RPC_C_IMP_LEVEL_IMPERSONATE};
    EXPECT_TRUE(std::equal(blanket, blanket + 4, Center.blanket));
    EXPECT_EQ(Center.queryLanguage, L"WQL");
    EXPECT_EQ(Center.queryText, L"SELECT * FROM AntiVirusProduct");
    // 0x30 combines WBEM_FLAG_RETURN_IMMEDIATELY (0x10) and WBEM_FLAG_FORWARD_ONLY (0x20).
    EXPECT_EQ(Center.queryFlags, 0x30);
    EXPECT_EQ(LiveObjects, 0);
}

// With no products Next answers WBEM_S_FALSE on its first call, and only the count line is stored,
// with its CR LF.
TEST_F(SecuritySoftware, NoProductPassesWithACountOfNone) {
    const WorkerRun run = RunCheck();
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.leftCom);
    EXPECT_EQ(StoredLinesOfRow(ROW_SECURITY),
              std::vector<std::wstring>{L"共检测到 0 款杀软安装在您的机器上。\r\n"});
    EXPECT_EQ(Cell(CELL_RESULT), L"通过");
    EXPECT_EQ(LiveObjects, 0);
}

TEST_F(SecuritySoftware, MissingOrNumericPropertiesAreLoggedEmpty) {
    // companyName is absent, so Get answers WBEM_E_NOT_FOUND; versionNumber is numeric, so it
    // comes back as VT_I4. Both are logged with nothing after the colon.
    Center.products = {{{L"displayName", L"Bare"}, {L"versionNumber", nullptr}}};
    EXPECT_EQ(RunCheck().result, 0);
    const std::vector<std::wstring> lines = PaneLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], L"AV DisplayName : Bare");
    EXPECT_EQ(lines[3], L"AV CompanyName : ");
    EXPECT_EQ(lines[4], L"AV Version : ");
    EXPECT_EQ(Cell(CELL_RESULT), L"通过");
}

// A failing step: its line with the code in lower-case hex, "无法检测" (the products could not
// be asked for, nothing was found wrong), no count and no closing line; everything it held
// released and the apartment left.
TEST_F(SecuritySoftware, EachFailingStepReportsItsCodeAndEndsTheCheck) {
    // step is a pointer to one of the result fields, so one loop can make each step fail in turn.
    struct Case {
        HRESULT SecurityCenter::*step;
        HRESULT code;
        std::vector<std::wstring> lines;
    } cases[] = {
        {&SecurityCenter::locatorResult,
         static_cast<HRESULT>(0x80040154),
         {L"杀软检测失败 - 不能创建IWbemLocator object, Error code = 80040154"}},
        // No such namespace: a server edition of Windows, or Wine.
        {&SecurityCenter::connectResult,
         static_cast<HRESULT>(0x8004100E),
         {L"杀软检测失败 - 不能连接到服务器, Error code = 8004100e",
          L"本系统没有安全中心，无法列出杀软"}},
        {&SecurityCenter::blanketResult,
         E_ACCESSDENIED,
         {L"杀软检测失败 - 设置安全级别失败, Error code = 80070005"}},
        {&SecurityCenter::queryResult,
         static_cast<HRESULT>(0x80041010),
         {L"杀软检测失败 - 查询操作失败, Error code = 80041010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        ResetRunResults();
        // The cells are preset to a pass and an empty details cell, so the expectations below
        // prove the failing check overwrites both.
        SetCell(CELL_RESULT, L"通过");
        SetCell(CELL_DETAILS, L"");
        Center = SecurityCenter();
        // One product is offered so that any listing past the failing step would show up as extra
        // lines.
        Center.products = {{{L"displayName", L"Never Listed"}}};
        Center.*c.step = c.code;

        const WorkerRun run = RunCheck();
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.leftCom);
        const std::vector<std::wstring> lines = PaneLines();
        // Two lines come before the failure lines: the start line and the separator.
        ASSERT_EQ(lines.size(), 2 + c.lines.size());
        EXPECT_EQ(lines[1], SEPARATOR);
        EXPECT_EQ(std::vector<std::wstring>(lines.begin() + 2, lines.end()), c.lines);
        std::vector<std::wstring> stored;
        for (const std::wstring& line : c.lines)
            stored.push_back(line + L"\r\n");
        // The expected lines are sorted before comparing, so this holds only if the stored lines
        // come back in sorted order rather than log order.
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(StoredLinesOfRow(ROW_SECURITY), stored);
        EXPECT_EQ(Cell(CELL_RESULT), L"无法检测");
        EXPECT_EQ(RowCauseOf(ROW_SECURITY), CAUSE_SECURITY_CENTER_UNREACHABLE);
        EXPECT_EQ(Cell(CELL_DETAILS), L"详情");
        EXPECT_EQ(LiveObjects, 0);
    }
}

// An enumeration that breaks off is no end of the list: the products read so far stay in the
// log, and the check fails with the code, without a count or a closing line.
TEST_F(SecuritySoftware, AFailingEnumerationFailsTheCheckWithItsCode) {
    Center.products = {{{L"displayName", L"Guard One"}}};
    // RPC_E_DISCONNECTED is 0x80010108, the code expected in the failure line below.
    Center.endResult = RPC_E_DISCONNECTED;
    const WorkerRun run = RunCheck();
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.leftCom);
    const std::vector<std::wstring> lines = PaneLines();
    // Seven lines: start, separator, the product's three lines, a separator, then the failure
    // line; the four stored lines are the product's three and the failure.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], L"AV DisplayName : Guard One");
    EXPECT_EQ(lines[5], SEPARATOR);
    EXPECT_EQ(lines[6], L"杀软检测失败 - 读取查询结果失败, Error code = 80010108");
    EXPECT_EQ(StoredLinesOfRow(ROW_SECURITY).size(), 4u);
    EXPECT_EQ(Cell(CELL_RESULT), L"无法检测");
    EXPECT_EQ(Cell(CELL_DETAILS), L"详情");
    EXPECT_EQ(LiveObjects, 0);
}

TEST_F(SecuritySoftware, OlderWindowsUsesTheOldNamespaceWithoutFallingBack) {
    struct Case {
        unsigned major;
        const wchar_t* space;
    } cases[] = {{0, L"ROOT\\SecurityCenter"},
                 {5, L"ROOT\\SecurityCenter"},
                 {6, L"ROOT\\SecurityCenter2"},
                 {10, L"ROOT\\SecurityCenter2"}};
    for (const Case& c : cases) {
        Center = SecurityCenter();
        // The connect fails, so a single recorded namespace shows the check did not try the other
        // namespace afterwards.
        Center.connectResult = static_cast<HRESULT>(0x8004100E);
        OsMajorVersion = c.major;
        EXPECT_EQ(RunCheck().result, 1);
        EXPECT_EQ(Center.namespaces, std::vector<std::wstring>{c.space}) << c.major;
    }
}

// A thread already in a single-threaded apartment cannot enter the multithreaded one: the
// check fails at once and leaves that apartment to its owner.
TEST_F(SecuritySoftware, AThreadInAnotherApartmentFailsWithoutLeavingIt) {
    const WorkerRun run = RunCheck(true);
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.leftCom);
    // 80010106 is RPC_E_CHANGED_MODE, the answer CoInitializeEx gives for a thread already in a
    // single-threaded apartment.
    EXPECT_EQ(PaneLines().back(), L"杀软检测失败，不能初始化COM, Error code = 80010106");
    // No namespace was recorded, so the check stopped before connecting to any server.
    EXPECT_TRUE(Center.namespaces.empty());
    EXPECT_EQ(Cell(CELL_RESULT), L"无法检测");
}

} // namespace

// Satisfies the log sink's link to the upload without sending anything, answering false.
bool UploadReport(const uint8_t*, size_t) {
    return false;
}
