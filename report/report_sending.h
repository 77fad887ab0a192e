// The report upload in flight: started by the log sink, finished on the window thread.
#pragma once

#include <cstddef>
#include <cstdint>

// True from the start of an upload until its outcome has been handled.
bool UploadInFlight();

// Uploads the report on a thread of its own and disables the report button until the upload
// ends. Takes over `report`, a block from the process heap. Does nothing but free the block
// while another upload is in flight.
void StartReportUpload(uint8_t* report, size_t bytes);

// WM_UPLOAD_DONE: records a sent report and writes its line, enables the report button again
// and, when the window was closed meanwhile, destroys it. Outcomes of uploads given up at
// the bound are ignored.
void OnUploadDone(bool sent, unsigned serial);

// Closing after an evaluated run: destroys the window now, or hides it and destroys it when
// the upload in flight ends.
void CloseAfterUpload();
