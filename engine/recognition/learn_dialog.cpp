/*
 * learn_dialog.cpp: the engine's learning callback and the Learn dialog's procedure.
 *
 *   learn_callback, LearnDlgProc, learn_dialog_folder_set, learn_dialog_unload
 *
 * Notes
 *  1. The dialog library is loaded by its absolute path from the engine's own folder (or the
 *     folder a test sets), never through the loader's search path, when command 1 first asks
 *     for the dialog, and stays loaded for the process.
 *  2. Every command carries the host record afresh: the learning handle of this command, the
 *     owner window and texts given to lyn7_init and the message mode of set_external_func.
 */
#include "engine/recognition/learn_dialog.h"

#include <string>

#include "engine/interface/engine_error.h"
#include "engine/interface/session.h"
#include "engine/recognition/learn_dialog_api.h"
#include "engine/recognition/learn_hooks.h"
#include "platform/win32/library_load.h"

namespace {

struct DialogLibrary {
  void *module = nullptr;
  LearnDialogCommandFn command = nullptr;
  LearnDialogProcFn proc = nullptr;
  bool tried = false;
};

DialogLibrary g_library;
std::string g_folder;  // empty: the engine's own folder

// Note 1.
bool dialog_load() {
  if (g_library.command != nullptr) return true;
  if (g_library.tried) return false;
  g_library.tried = true;
  void *module = g_folder.empty()
                     ? platform_library_open_beside(reinterpret_cast<const void *>(&learn_callback),
                                                    LEARN_DIALOG_LIBRARY_FILE)
                     : platform_library_open_in(g_folder.c_str(), LEARN_DIALOG_LIBRARY_FILE);
  if (module == nullptr) return false;
  auto command = reinterpret_cast<LearnDialogCommandFn>(platform_library_symbol(module, "learn_dialog_command"));
  auto proc = reinterpret_cast<LearnDialogProcFn>(platform_library_symbol(module, "learn_dialog_proc"));
  if (command == nullptr || proc == nullptr) {
    platform_library_close(module);
    return false;
  }
  g_library = {module, command, proc, true};
  return true;
}

// Note 2.
LearnDialogHost host_for(void *learning) {
  const EngineGlobals *g = engine_globals();
  LearnDialogHost host{};
  host.size = sizeof host;
  host.learning = learning;
  host.owner = g->owner;
  host.text = g->text;
  host.own_messages_only = g->learn_message_mode;
  host.language = g->current_language;
  host.undo_possible = learn_undo_possible;
  host.current_cell = learn_current_cell;
  host.cell_count = learn_cell_count;
  host.cell_box = learn_cell_box;
  host.cell_text = learn_cell_text;
  host.set_answer = learn_set_answer;
  host.line_box = learn_line_box;
  host.cell_image = learn_cell_image;
  return host;
}

}  // namespace

extern "C" {

int learn_callback(void *learning, int command, void *data) {
  if (command < LEARN_CMD_OPEN || command > LEARN_CMD_APPEND_TEXT) return -100;
  if (!dialog_load()) {
    if (command != LEARN_CMD_OPEN) return -100;
    engine_error(MOD_SHAPES, 0, LEARN_DIALOG_MISSING);
    return -3;
  }
  const LearnDialogHost host = host_for(learning);
  return g_library.command(&host, command, data);
}

intptr_t LearnDlgProc(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (g_library.proc == nullptr) return 0;
  return g_library.proc(window, message, wparam, lparam);
}

void learn_dialog_folder_set(const char *folder) {
  g_folder = folder != nullptr ? folder : "";
  if (g_library.command == nullptr) g_library.tried = false;
}

void learn_dialog_unload(void) {
  if (g_library.module == nullptr) {
    g_library.tried = false;
    return;
  }
  const LearnDialogHost host = host_for(nullptr);
  g_library.command(&host, LEARN_CMD_CLOSE, nullptr);
  platform_library_close(g_library.module);
  g_library = DialogLibrary{};
}

}  // extern "C"
