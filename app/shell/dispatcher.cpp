/*
 * dispatcher.cpp: the command dispatcher, main_on_command, and close_modeless_windows.
 *
 *   main_on_command         one row per command number; dropped while ready_flag is 0
 *   go_to_page              350, 352, 353: store the current page and show another (beep outside)
 *   delete_page             351, 354
 *   move_page               355, 356: exchange two pages' files and records
 *   new_document            360
 *   acquire                 5488, 5550: pages from image files or the scanner, then the finish
 *   finish_acquisition      5909: the page to the engine, its zones found
 *   recognize_all_pages     5549
 *   automatic_ocr           5907, 5910
 *   scanner_settings        5381
 *   toggle_toolbar          5495
 *   close_modeless_windows
 *
 * Notes
 *  1. A recognition command that arrives while ready_flag is 0 is dropped like any other, but a
 *     remote command may be waiting for its end: run_ended is set for it.
 *  2. A cancelled format check stops the recognition; run_aborted and run_ended are set so that
 *     a waiting remote command and an unattended run learn that nothing was recognised.
 *  3. A close that arrives during a recognition run (through a nested event loop) does not free
 *     the engine or the pages under the running page: it stops the run as Stop does and is
 *     carried out when the run has ended (main_window.cpp, close_pending).
 *  4. In an unattended run the open dialog of acquisition takes the run's one file instead.
 *  5. After an interactive run the user is told where the result went: the newest file the run
 *     wrote (the output file, or the file handed to the word processor or spreadsheet) is named
 *     in the main window's status line, so it can be found even when the office program shows
 *     no window.
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <QWidget>

#include "app/document/document_state.h"
#include "app/document/page_acquisition.h"
#include "app/document/page_analysis.h"
#include "app/document/page_document.h"
#include "app/document/page_navigation.h"
#include "app/document/recognition/page_output.h"
#include "app/document/recognition/recognition_run.h"
#include "app/document/scanner_binding.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/scanner_choice.h"
#include "app/remote/status_file.h"
#include "app/shell/dialogs/scanner_dialogs.h"
#include "app/document/zones/zone_set.h"
#include "app/document/settings/settings.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/help.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/raster_buffer.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/output/output_run.h"
#include "app/document/settings/text_format_rule.h"
#include "app/output/images/page_saving.h"
#include "app/shell/bars/page_selector.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/dialogs/adjust_image_dialog.h"
#include "app/shell/dialogs/file_dialogs.h"
#include "app/shell/dialogs/language_dialogs.h"
#include "app/shell/dialogs/ocr_wizard.h"
#include "app/shell/dialogs/printing.h"
#include "app/shell/dialogs/settings_info_dialog.h"
#include "app/shell/dialogs/text_format_dialog.h"
#include "app/shell/product_info.h"
#include "app/shell/start_screen.h"
#include "app/shell/view/page_view.h"
#include "app/shell/shell.h"
#include "app/shell/shell_internal.h"
#include "engine/interface/lyn832.h"
#include "platform/ui/prompter.h"
#include "platform/win32/folders.h"
#include "platform/win32/profile.h"

namespace {

enum { TEXT_NO_DOCUMENT = 6115 };

const ShellPageRoad kDocumentRoad = {pages_add,        page_store,         page_store_zones,
                                     page_show,        ocr_current_page,   format_page_result};
const ShellPageRoad *road_in_use = &kDocumentRoad;
const ShellPageRoad &road() { return *road_in_use; }

SettingsRecord &settings() { return *current_settings(); }

int32_t current_page() { return document_state().page_list.current_page; }
int32_t page_count() { return document_state().page_list.page_count; }

void beep() { message_beep(0); }

void go_to_page(int32_t target) {
  if (target < 0 || target >= page_count()) {
    beep();
    return;
  }
  road().page_store(current_page());
  road().page_show(target);
}

void new_document() {
  document_clear();
  reset_zones();
  view_refresh_page_geometry();
  update_main_title();
  update_ocr_commands(1);
  update_menu_from_settings();
  layout_page_selector();
  shell_repaint_main_window();
}

void delete_page(int32_t target, bool by_index) {
  if (target < 0 || target >= page_count()) return;
  if (target == current_page()) document_state().page_list.pages[target].image_saved = 1;
  road().page_store(current_page());
  if (by_index && current_page() > target) --document_state().page_list.current_page;
  page_delete(target);
  if (document_state().page_list.current_page >= page_count()) --document_state().page_list.current_page;
  if (document_state().page_list.current_page >= 0) road().page_show(document_state().page_list.current_page);
  if (document_state().page_list.current_page < 0) send_command(CMD_NEW_DOCUMENT, 0);
}

/* Exchanges page i's and page j's file of one kind through the spare name. */
void exchange_files(int (*name)(char *, int32_t), int32_t i, int32_t j) {
  char spare[TEMP_NAME_CAPACITY], a[TEMP_NAME_CAPACITY], b[TEMP_NAME_CAPACITY];
  if (name(spare, -1) < 0 || name(a, i) < 0 || name(b, j) < 0) return;
  unlink(spare);
  rename(b, spare);
  rename(a, b);
  rename(spare, a);
}

void move_page(int step) {
  int32_t i = current_page();
  int32_t j = i + step;
  if (i < 0 || j < 0 || j >= page_count()) return;
  road().page_store(i);
  exchange_files(temp_name_image, i, j);
  exchange_files(temp_name_working, i, j);
  exchange_files(temp_name_layout, i, j);
  PageRecord spare = document_state().page_list.pages[i];
  document_state().page_list.pages[i] = document_state().page_list.pages[j];
  document_state().page_list.pages[j] = spare;
  road().page_show(j);
}

void finish_acquisition(PlatformWindow *window) {
  close_modeless_windows(0);
  run_state().ready_flag = 0;
  status_set_done(0);
  if (raster_is_valid(document_state().working_raster)) {
    EngineSetParam set = document_engine_set_param();
    if (set != nullptr) {
      set(document_engine_session(), PARAM_IMAGE_BITS, raster_row(document_state().working_raster, 0),
          static_cast<int>(raster_width(document_state().working_raster)),
          static_cast<int>(raster_height(document_state().working_raster)),
          static_cast<int>(static_cast<uint16_t>(raster_stride(document_state().working_raster))), PARAM_RESOLUTION,
          static_cast<int>(page_resolution(document_state().working_raster)), PARAM_END);
    }
    if (settings().page_analysis) {
      analyse_page(settings().page_analysis, 0);
    } else if (run_state().dpe_run_active) {
      zones_whole_page(run_state().dpe_page_decomposition);
    }
    if (run_state().dpe_run_active) zones_filter_by_region(run_state().dpe_region_selection);
  }
  update_menu_from_settings();
  (void)window;  // the page view's pop-up menu comes with the page view
  run_state().ready_flag = 1;
}

void acquire(PlatformWindow *window, int command) {
  set_run_aborted(0);
  if (confirm_discard_document(window) == -1) return;
  if (command == CMD_OPEN || !scanner_selected()) {
    const char *unattended = shell_unattended_input();  // note 4
    int files = 0;
    if (unattended != nullptr) {
      files = 1;
    } else if (open_image_files_dialog(window) != 0) {
      files = selected_file_count();
    } else {
      set_run_aborted(1);
      return;
    }
    document_state().page_list.current_page = page_count() - 1;
    document_state().acquisition_state.batch_size = 1;
    document_state().acquisition_state.batch_index = 0;
    for (int n = 0; n < files; ++n) {
      char *path = settings().input_file;
      if (unattended != nullptr) {
        snprintf(path, sizeof settings().input_file, "%s", unattended);
      } else {
        selected_file_path(path, sizeof settings().input_file, n);
      }
      road().page_store(document_state().page_list.current_page);
      if (road().pages_add(path) < 0) break;
    }
  } else {
    document_state().page_list.current_page = page_count() - 1;
    document_state().acquisition_state.feeder_on = settings().use_feeder;
    run_state().ready_flag = 0;
    road().pages_add(nullptr);
  }
  finish_acquisition(window);
}

/* Note 5: the newest file the run wrote, among the output file and the files handed to the
 * office programs; empty when none was written since the run began. */
std::string result_written_since(time_t since) {
  std::string best;
  time_t best_time = since - 1;
  auto consider = [&](const std::string &path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime < best_time + 1) return;
    best = path;
    best_time = st.st_mtime;
  };
  char folder[4096];
  if (platform_handoff_folder(folder, sizeof folder) > 0) {
    if (DIR *dir = opendir(folder)) {
      while (dirent *entry = readdir(dir)) {
        if (strncmp(entry->d_name, "ocr", 3) == 0) consider(std::string(folder) + entry->d_name);
      }
      closedir(dir);
    }
  }
  char output[SETTINGS_PATH_CHARS + 1];
  snprintf(output, sizeof output, "%.*s", SETTINGS_PATH_CHARS, settings().output_file);
  consider(output);
  return best;
}

void recognize_all_pages(PlatformWindow *window) {
  // A recognise command handled while a run pumps events (a remote client, a menu key) would start
  // a second run inside this one and enter the engine under its page: the run under way goes on.
  if (run_state().recognition_running) return;
  const time_t started = time(nullptr);
  set_run_aborted(0);
  run_settings_take();
  // Without a display the prompter answers every question itself and nobody can answer the
  // Learn dialog, which would wait for ever: such a run reads without interactive learning (the
  // settings keep the user's choice).
  if (dynamic_cast<quillora::ui::QtPrompter *>(&quillora::ui::prompter()) == nullptr) {
    run_state().run_settings_copy.interactive_learning = 0;
  }
  output_run_state().output_mode = run_state().run_settings_copy.output_mode;  // the output driver's copy
  if (allowed_format_or_zero(static_cast<OutputFormatCode>(settings().output_format_code)) == 0) {
    if (text_format_dialog(window) != 1) {  // note 2
      set_run_aborted(1);
      set_run_ended(1);
      return;
    }
  }
  run_state().recognition_running = 1;
  if (current_page() != 0) {
    road().page_store(current_page());
  } else {
    road().page_store_zones(0);
  }
  document_state().page_list.current_page = 0;
  for (int32_t page = 0; page < page_count(); ++page) {
    road().page_show(page);
    if (!raster_is_valid(document_state().working_raster)) {
      char text[256];
      load_text(0, TEXT_NO_DOCUMENT, text, sizeof text);
      message_box(window, text, program_caption(), MB_ICONWARNING);
      break;
    }
    road().ocr_current_page();
    if (run_state().run_aborted) break;
    road().format_page_result(window);
    if (shell_state().engine_session != nullptr) lyn_new_shapes(static_cast<EngineSession *>(shell_state().engine_session));
    // The learned-shapes mode turns to append only where a page saved its shapes (ocr_page).
    run_state().run_settings_copy.output_mode = MODE_APPEND;
    output_run_state().output_mode = MODE_APPEND;
    if (page == page_count() - 1) break;
    road().page_store(page);
  }
  if (!run_state().run_aborted) {
    bool any = false;
    for (int32_t i = 0; i < page_count(); ++i) any = any || document_state().page_list.pages[i].has_results;
    if (any) {
      for (int32_t i = 0; i < page_count(); ++i) document_state().page_list.pages[i].has_results = 1;
    }
  }
  run_state().recognition_running = 0;
  if (!run_state().run_aborted && !shell_unattended()) {
    const std::string result = result_written_since(started);  // note 5
    if (!result.empty()) shell_tell_result_place(result.c_str());
  }
  update_menus(1);
  set_run_ended(1);
  if (run_state().close_pending) shell_close_after_run();  // note 3
}

void automatic_ocr(PlatformWindow *window, int command) {
  SettingsRecord &s = settings();
  const int32_t learning = s.interactive_learning, analysis = s.page_analysis, pitch = s.pitch,
                font = s.font_type;
  if (command == CMD_AUTOMATIC_OCR_LEARNING) {
    s.interactive_learning = 1;
    s.pitch = CMD_PITCH_AUTOMATIC;
    s.font_type = 0;
  } else {
    s.interactive_learning = 0;
  }
  s.page_analysis = 1;
  set_run_aborted(0);
  if (!raster_is_valid(document_state().working_raster) || page_get_results_flag(document_state().working_raster)) {
    send_command(CMD_SCAN, 0);
  }
  if (!run_state().run_aborted) send_command(CMD_RECOGNIZE, 0);
  s.interactive_learning = learning;
  s.page_analysis = analysis;
  s.pitch = pitch;
  s.font_type = font;
  (void)window;
}

void scanner_settings(PlatformWindow *window) {
  if (scanner_check_pending()) return;
  run_state().ready_flag = 0;
  run_scan_settings_dialog(platform_is_window(window) ? static_cast<QWidget *>(window->native) : nullptr);
  scanner_module_unload();
  run_state().ready_flag = 1;
  toolbar_update();
  update_main_title();
}

void toggle_setting(int32_t &field) {
  field = field ? 0 : 1;
  update_menu_from_settings();
  toolbar_update();
}

}  // namespace

extern "C" intptr_t main_on_command(PlatformWindow *window, uint32_t, int command,
                                    intptr_t lparam) {
  if (!run_state().ready_flag) {
    if (command == CMD_RECOGNIZE) set_run_ended(1);  // note 1
    return 0;
  }
  SettingsRecord &s = settings();
  switch (command) {
    case CMD_SOURCE_SCANNER: s.input_source = SOURCE_SCANNER; break;
    case CMD_SOURCE_FILE: s.input_source = SOURCE_FILE; break;
    case CMD_PREVIOUS_PAGE: go_to_page(current_page() - 1); break;
    case CMD_NEXT_PAGE: go_to_page(current_page() + 1); break;
    case CMD_GO_TO_PAGE: go_to_page(static_cast<int32_t>(lparam)); break;
    case CMD_DELETE_PAGE: delete_page(current_page(), false); break;
    case CMD_DELETE_PAGE_AT: delete_page(static_cast<int32_t>(lparam), true); break;
    case CMD_MOVE_PAGE_UP: move_page(-1); break;
    case CMD_MOVE_PAGE_DOWN: move_page(1); break;
    case CMD_NEW_DOCUMENT: new_document(); break;
    case CMD_COLOUR_DISPLAY:
      s.colour_display_off = s.colour_display_off ? 0 : 1;
      update_menu_from_settings();
      view_invalidate();
      break;
    case CMD_SAVE_ALL_PAGE_IMAGES:
      save_all_page_images(window);
      page_set_results_flag(document_state().working_raster, 1);
      break;
    case CMD_SAVE_FULL_PAGE_IMAGE:
      save_current_page_image(window);
      page_set_results_flag(document_state().working_raster, 1);
      break;
    case CMD_SAVE_GRAPHICS: save_graphic_zones(window); break;
    case CMD_ADJUST_IMAGE: adjust_image_dialog(window); break;
    case CMD_WEB_PAGE: open_maker_web_page(); break;
    case CMD_INFO: settings_info_dialog(window); break;
    case CMD_SCANNER_SETTINGS: scanner_settings(window); break;
    case CMD_TEXT_FORMAT: text_format_dialog(window); break;
    case CMD_NOTHING: break;
    case CMD_ABOUT: show_about_box(); break;
    case CMD_SAVE_SETTINGS: save_settings_file_dialog(); break;
    case CMD_LOAD_SETTINGS: restore_settings_dialog(); break;
    case CMD_LANGUAGE: recognition_language_dialog(window); break;
    case CMD_SAVE_DEFAULT_SETTINGS: save_default_settings(window); break;
    case CMD_OPEN:
    case CMD_SCAN: acquire(window, command); break;
    case CMD_HELP_TOPICS: show_help(window, 101); break;
    case CMD_CONTACT: show_help(window, 103); break;
    case CMD_SUPPORT: show_help(window, 102); break;
    case CMD_EXIT: shell_post_close(); break;
    case CMD_ITEM_5494:
      if (!scanner_check_pending()) {
        scanner_module_unload();
        scanner_module_select_default(window);
      }
      break;
    case CMD_TOOLBAR_TOGGLE: shell_toggle_toolbar(); break;
    case CMD_PITCH_AUTOMATIC:
    case CMD_PITCH_FIXED:
    case CMD_PITCH_PROPORTIONAL:
      s.pitch = command;
      update_menu_from_settings();
      break;
    case CMD_PAGE_ANALYSIS: toggle_setting(s.page_analysis); break;
    case CMD_INTERACTIVE_LEARNING: toggle_setting(s.interactive_learning); break;
    case CMD_REFRESH_1:
    case CMD_REFRESH_2:
      update_menu_from_settings();
      toolbar_update();
      break;
    case CMD_DESKEW: toggle_setting(s.deskew); break;
    case CMD_AUTO_ORIENTATION: toggle_setting(s.auto_orientation); break;
    case CMD_RECOGNIZE: recognize_all_pages(window); break;
    case CMD_PRINTER_SETUP: printer_setup(window); break;
    case CMD_FONT_DICTIONARY:
    case CMD_DICTIONARY_READ_ONLY:
    case CMD_DICTIONARY_APPEND:
    case CMD_DICTIONARY_NEW:
      font_dictionary_dialog(window, command);
      update_menu_from_settings();
      break;
    case CMD_DOT_MATRIX:
      s.font_type = 1;
      update_menu_from_settings();
      break;
    case CMD_AUTOMATIC_FONT:
      s.font_type = 0;
      update_menu_from_settings();
      break;
    case CMD_QUIT_NOT_IMPLEMENTED_1:
    case CMD_QUIT_NOT_IMPLEMENTED_2:
      message_box(window, "QUIT_xxx_ID not implemented", nullptr, MB_OK);
      break;
    case CMD_AUTOMATIC_OCR:
    case CMD_AUTOMATIC_OCR_LEARNING: automatic_ocr(window, command); break;
    case CMD_FINISH_ACQUISITION: finish_acquisition(window); break;
    case CMD_AUTOMATIC_BUTTON:
      post_command(wizard_flags().autoiswizard ? CMD_OCR_WIZARD : CMD_AUTOMATIC_OCR, 0);
      break;
    case CMD_ANALYSE_PAGE:
      if (current_page() >= 0) {
        document_state().page_list.pages[current_page()].zones_found = 0;
        analyse_page(1, 0);
        view_invalidate();
      }
      break;
    case CMD_INTERFACE_LANGUAGE: interface_language_dialog(window); break;
    case CMD_WIZARD_ON_STARTUP:
      wizard_flags().wizard_on_startup = wizard_flags().wizard_on_startup ? 0 : 1;
      update_menu_from_settings();
      write_wizard_settings();
      break;
    case CMD_OCR_WIZARD: run_ocr_wizard(main_window_platform()); break;
    case CMD_WIZARD_ON_TOOLBAR:
      wizard_flags().autoiswizard = wizard_flags().autoiswizard ? 0 : 1;
      update_menu_from_settings();
      write_wizard_settings();
      break;
    case CMD_DESKEW_PAGE:
      if (current_page() >= 0) {
        page_deskew_now();
        view_invalidate();
      }
      break;
    default:
      return -1;
  }
  return 0;
}

extern "C" const ShellPageRoad *shell_page_road(void) { return road_in_use; }

extern "C" void shell_set_page_road(const ShellPageRoad *r) {
  road_in_use = r != nullptr ? r : &kDocumentRoad;
}

extern "C" void close_modeless_windows(int open_wizard) {
  if (!open_wizard) shell_state().start_screen_wanted = 0;
  if (shell_state().start_screen_window != 0) {
    start_screen_close();
    shell_state().start_screen_window = 0;
    if (QWidget *bar = quillora::shell::toolbar_widget()) bar->update();
  }
  if (!page_view_exists()) view_refresh_page_geometry();
  if (open_wizard && wizard_flags().wizard_pending_start) {
    wizard_flags().wizard_pending_start = 0;
    run_ocr_wizard(main_window_platform());
  }
  wizard_flags().wizard_pending_start = 0;
}
