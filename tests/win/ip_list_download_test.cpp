// The server list download's binding: a stop or time-out that came before the download had
// its binding is carried out as soon as the binding arrives.
#include "run/ip_list_download.h"

#include "report/log_upload.h"

#include <gtest/gtest.h>

namespace {

// Counts the aborts asked of it; everything else is not needed by the callback.
class FakeBinding : public IBinding {
  public:
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP Abort() override {
        ++aborts;
        return S_OK;
    }
    STDMETHODIMP Suspend() override { return E_NOTIMPL; }
    STDMETHODIMP Resume() override { return E_NOTIMPL; }
    STDMETHODIMP SetPriority(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) override { return E_NOTIMPL; }

    ULONG references = 1;
    int aborts = 0;
};

struct Case {
    const char* what;
    bool timedOut;
    bool workerOfTheRun; // the binding comes on the current run's worker
    bool aborted;
};

TEST(DownloadBinding, AnAbortThatCameBeforeTheBindingIsCarriedOutWhenItArrives) {
    const Case cases[] = {
        {"a download in time", false, true, false},
        {"the time-out came before the binding", true, true, true},
        {"the run was stopped before the binding", false, false, true},
    };
    NotifyWindow = nullptr; // no window to tell about the time-out
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBinding binding;
        DownloadTimedOut = c.timedOut;
        DownloadJob.ThreadId = c.workerOfTheRun ? GetCurrentThreadId() : 0;
        DownloadJob.OnStartBinding(0, &binding);
        EXPECT_EQ(binding.aborts, c.aborted ? 1 : 0);
        // A later stop finds the binding and aborts it again.
        EXPECT_TRUE(AbortDownload());
        EXPECT_EQ(binding.aborts, c.aborted ? 2 : 1);
        DownloadJob.OnStopBinding(S_OK, nullptr);
        EXPECT_EQ(binding.references, 1u);
        EXPECT_FALSE(AbortDownload()); // no binding left
    }
    DownloadTimedOut = false;
}

} // namespace

// The program's network upload is not part of this test.
bool UploadReport(const uint8_t*, size_t) {
    return false;
}
