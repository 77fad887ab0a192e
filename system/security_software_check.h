// The security software check: the anti-virus products that the security center lists
// through WMI, logged under "安全软件".
#pragma once

#include <windows.h>
#include <wbemidl.h>

// Creates the WMI locator: CoCreateInstance of CLSID_WbemLocator. Tests put a double here,
// since the security center namespaces exist only on Windows itself.
extern HRESULT (*CreateWbemLocator)(IWbemLocator** locator);

// Logs every product with its name, company and version, then their number. 0 when the
// query ran, 1 when WMI could not be queried (the row then says "无法检测"). Runs on the check
// run's worker thread, which it takes into the multithreaded COM apartment and out again.
int CheckSecuritySoftware();
