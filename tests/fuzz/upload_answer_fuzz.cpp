// The report server's answer, as any bytes. The upload stops reading at the first verdict, so
// a verdict once given must stand whatever follows; and an answer longer than the most the
// upload reads always has one.
#include <cstdint>
#include <string>

#include "report/upload_answer.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    const UploadAnswer whole = JudgeUploadAnswer(answer);
    if (size > UPLOAD_ANSWER_MAX_BYTES)
        FUZZ_CHECK(whole != UploadAnswer::Incomplete);
    for (size_t length = 0; length <= size; ++length) {
        const UploadAnswer first = JudgeUploadAnswer(answer.substr(0, length));
        if (first != UploadAnswer::Incomplete) {
            FUZZ_CHECK(first == whole);
            break;
        }
    }
    if (whole == UploadAnswer::Accepted)
        FUZZ_CHECK(answer.find("HTTP/") != std::string::npos);
    return 0;
}
