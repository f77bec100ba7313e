#pragma once

#include "librarydialogservices.h"

struct MainWindowContext;

// The library's dialogs ask through the main window's prompts, open pages and fill the clipboard through its
// desktop opener, and read the window's settings store.
ComponentLibrary::DialogServices libraryDialogServices(MainWindowContext &context);
