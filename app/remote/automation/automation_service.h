/*
 * automation_service.h: the program's automation server on the session bus (classes dde, dpe,
 * dpe2) and its registration files.
 *
 *   automation_server_start     export the classes and own their bus names (start-up, after the
 *                               start-up file); embedding: the bus started this instance
 *   automation_server_stop      after the event loop: give everything up; 1 when an automation
 *                               object ever existed, so the caller pauses for its client's last
 *                               calls (note 1)
 *   automation_note_user_input  a user pressed a key or a mouse button: the instance is the
 *                               user's now and never ends for being idle
 *   server_register             "-RegServer" (1) writes, "-UnregServer" (0) removes a service
 *                               file per bus name and QUILLORALib.xml under the user's data
 *                               folder (note 2); 0, or 1 on a file error
 *   automation_classes      the three classes as the bus layer takes them (tests)
 *
 * Notes
 *  1. Only an instance the bus started ("-Embedding") and nobody has used ends when idle, and it
 *     ends through the main window's close, as a user's close does (the engine, the scanner
 *     module, the remote service and the temporary files are released in order).
 *  2. Files are written to a temporary name in their folder and renamed, so a reader never sees
 *     half a file. The Exec line quotes the program's real path (the bus daemon splits Exec as a
 *     shell would); a path holding a quote or a line end is refused.
 */
#ifndef QUILLORA_APP_REMOTE_AUTOMATION_AUTOMATION_SERVICE_H
#define QUILLORA_APP_REMOTE_AUTOMATION_AUTOMATION_SERVICE_H

#include <vector>

#include "platform/automation/automation_server.h"

extern "C" {
int automation_server_start(int embedding);
int automation_server_stop(void);
void automation_note_user_input(void);
int server_register(int add);
}

namespace quillora::automation {
std::vector<AutomationClass> automation_classes();
}

#endif
