// The About box.
#pragma once

// Shows the modal About box owned by the main window.
void ShowAboutBox();
