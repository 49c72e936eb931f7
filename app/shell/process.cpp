/*
 * process.cpp: main's body.
 *
 *   InstanceLock                     first instance = holder of the lock (note 2)
 *   install_interface                prompter, message boxes, beeps, progress window
 *   scanner_event_filter             every event to the loaded scanner module first
 *   run_program                      the steps below
 *
 * run_program:
 *  1. argv joined into one line (a quoted element for one with blanks); headless without a
 *     display (QT_QPA_PLATFORM=offscreen when unset and neither DISPLAY nor WAYLAND_DISPLAY).
 *  2. A registration switch at the end of the line is the automation server's and runs no
 *     window; "Embedding" empties the command line.
 *  3. An unattended run ("-auto" anywhere, any case) takes no lock, hands nothing over and starts
 *     no server (note 1). Otherwise a later instance hands its line to the first and ends with 0
 *     (note 4).
 *  4. init_instance; then the unattended road, or the start-up file and the automation classes
 *     on the session bus; the event loop.
 *  5. Stop sequence: the automation classes revoked, with a pause of PAUSE_AFTER_SERVER_MS for
 *     the clients' last calls when an automation object ever existed; the main window's
 *     resources were released by its close; the window goes, then the lock.
 *
 * Notes
 *  1. Several unattended runs may go at once, beside an interactive instance: each has its own
 *     private temporary folder, and none of them touches the lock or the remote server.
 *  2. flock rather than a shared counter: the kernel frees the lock when its holder ends, also
 *     after a crash or SIGKILL, so the next start is again the first instance.
 *  3. A key or mouse press anywhere makes the instance the user's: an instance the bus started
 *     then never ends for being idle.
 *  4. A start that found the lock held but no instance answering its hand-over tries the lock
 *     once more: the holder may have ended meanwhile (or been closing), and the start then runs
 *     as the first instance instead of ending with its command line lost. Still held: it ends
 *     with 0 as before.
 *  5. An unattended run is one short process whose work is a few large buffers (the page's image
 *     and its bilevel copies, the recognition data, the layout's tables) made, filled and freed.
 *     With the allocator's defaults every buffer above 128 KB is a fresh mapping, and each of its
 *     4 KB pages costs a fault on first touch (on a virtual machine about as much as the page's
 *     own work on it: a third of a page's time went to faults). So before anything is allocated,
 *     buffers below 32 MB are taken from the heap and stay there when freed (to be used again),
 *     and the heap is grown once by 256 MB of address space, marked for transparent huge pages,
 *     so that the run's memory comes in 2 MB pages. Nothing in the marked range is touched by it:
 *     untouched address space costs nothing, and a 2 MB range touched before it is marked keeps
 *     4 KB pages (about 500 faults more a run, in the pages the run uses first), so the block that
 *     grows the heap is sized to leave the allocator's marks below the first whole huge page.
 *     Where the allocator is not glibc's heap (a sanitizer's, say) or the kernel refuses the mark,
 *     the run goes on with the defaults. The stretch between the heap's free top and the first
 *     whole huge page is taken by one block that lives as long as the run and is never written
 *     past its header: the run's allocations then begin in huge pages (the heap's start is placed
 *     at random, so the stretch was 0 to 2 MB of 4 KB faults a run). Interactive starts keep the
 *     defaults: they live long and give memory back.
 *  6. An unattended run works on one thread: Qt's shared thread pool, which scales and converts
 *     the page's image for the main window's view, gets one thread instead of one a core (each
 *     started thread cost its stack and its faults for a few milliseconds of painting).
 *  7. The recognition runs in the event loop's thread; only the progress dialog's pump serves
 *     the loop meanwhile. An unattended run with a display therefore has the dialog (and its
 *     Stop button) as a run with windows has: without it the window it shows stays unpainted,
 *     black, for the whole run.
 *  8. The platform's font database, when the application object goes, frees the font library's
 *     current configuration, and asking for it loads the system's whole configuration first (its
 *     XML files, its font folders and caches) when nothing has loaded it yet. A run without a
 *     display draws no text, so this was a tenth of a small page's run spent loading fonts only
 *     to free them. Such a run therefore makes an empty configuration the current one before the
 *     application object goes; the one it replaces, loaded when the run did use fonts (an output
 *     format that measures text), is freed as the database would have freed it.
 */
#include "app/shell/process.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if QUILLORA_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#if FC_VERSION < 21200  // before 2.12 the current configuration took no reference of its own
#undef QUILLORA_HAVE_FONTCONFIG
#endif
#endif

#include <QApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "app/document/scanner_binding.h"
#include "app/foundation/progress.h"
#include "app/output/output_driver.h"
#include "app/remote/remote_control.h"
#include "app/shell/dialogs/scanner_dialogs.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/remote/automation/automation_service.h"
#include "app/shell/dialogs/progress_window.h"
#include "app/shell/main_window.h"
#include "app/shell/remote_operations.h"
#include "app/shell/services.h"
#include "app/shell/shell.h"
#include "app/shell/shell_internal.h"
#include "app/shell/unattended_run.h"
#include "platform/ui/prompter.h"
#include "platform/win32/folders.h"
#include "platform/win32/platform_window.h"
#include "platform/win32/signal_cleanup.h"

namespace quillora::shell {

std::string InstanceLock::runtime_folder() {
  char folder[4096];
  return platform_runtime_folder(folder, sizeof folder) > 0 ? folder : "";
}

/* Note 2 */
int InstanceLock::acquire() {
  std::string folder = runtime_folder();
  if (platform_private_folder(folder.c_str()) != 0) return -1;
  std::string path = folder + "instance.lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return -1;
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return 1;
  int error = errno;
  close(fd_);
  fd_ = -1;
  return error == EWOULDBLOCK ? 0 : -1;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

namespace {

int prompter_box(PlatformWindow *, const char *text, const char *caption, uint32_t flags) {
  ui::MessageBoxRequest request;
  request.text = text != nullptr ? text : "";
  request.caption = caption != nullptr ? caption : "";
  request.flags = flags;
  request.owner = main_window_widget();
  return ui::prompter().message_box(request);
}

void prompter_beep(uint32_t) { ui::prompter().beep(); }

void install_interface(bool unattended) {
  ui::set_prompter(ui::prompter_for_environment());
  set_message_box_handler(prompter_box);
  set_beep_handler(prompter_beep);
  // An unattended run keeps a progress record without a window until the main window exists
  // (run_program gives it the progress dialog when there is a display); a run with windows asks
  // the scanner's one-page notices in a dialog.
  if (unattended) progress_install_window(nullptr, shell_state().colour_display);
  else install_scanner_dialogs();
}

constexpr int PAUSE_AFTER_SERVER_MS = 1000;

/* Every event goes to the loaded scanner module first; what it takes goes no further. A user's
 * key or mouse press is noted (note 3). */
class ScannerEventFilter : public QObject {
 protected:
  bool eventFilter(QObject *target, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) automation_note_user_input();
    PlatformMsg message{sizeof(PlatformMsg), static_cast<uint32_t>(event->type()), target, event};
    return scanner_process_msg(&message, main_window_platform()) != 0;
  }
};

void headless_when_no_display() {
  if (getenv("QT_QPA_PLATFORM") != nullptr) return;
  if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
}

bool line_is_unattended(const std::string &line) { return has_switch(line.c_str(), "-auto"); }

/* Note 5 */
void prepare_heap_for_unattended_run() {
  constexpr size_t kHugePage = size_t{2} << 20, kPage = 4096;
  constexpr int kArena = 256 << 20;
  if (mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1 || mallopt(M_TRIM_THRESHOLD, 2 * kArena) != 1 ||
      mallopt(M_TOP_PAD, kArena) != 1)
    return;
  auto *before = static_cast<char *>(sbrk(0));
  // volatile: a block freed unused may otherwise be left out by the compiler, and with it the
  // heap's growth. The block asked for is just larger than the heap's free top (keepcost), so
  // that the allocator writes its marks just past the old end of the heap, below the first whole
  // huge page (note 5).
  void *volatile probe = malloc(mallinfo2().keepcost + 64);
  auto *after = static_cast<char *>(sbrk(0));
  if (after == before) {  // a free block served it: grow the heap with a larger one
    free(probe);
    probe = malloc(size_t{1} << 20);
    after = static_cast<char *>(sbrk(0));
  }
  free(probe);
  mallopt(M_TOP_PAD, 128 << 10);  // later growth in the usual steps
  if (before == reinterpret_cast<char *>(-1) || after == reinterpret_cast<char *>(-1) || after <= before) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(before) + kPage + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(after) & ~(kHugePage - 1);
  if (to <= from || madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE) != 0) return;
  // The heap's free top begins below the first whole huge page, and the run's first allocations
  // would fill that stretch in 4 KB pages (up to 2 MB, 500 faults). A block kept for the whole run
  // covers it, so that the free top begins at the huge page (note 5).
  const uintptr_t top = reinterpret_cast<uintptr_t>(after) - mallinfo2().keepcost;
  constexpr size_t kChunkHeader = 2 * sizeof(size_t);
  if (top >= from || from - top < 2 * kChunkHeader) return;
  static void *head_cover = nullptr;
  head_cover = malloc(from - top - kChunkHeader);
  if (head_cover != nullptr && reinterpret_cast<uintptr_t>(head_cover) != top + kChunkHeader) {
    free(head_cover);  // served from elsewhere than the top: it covers nothing
    head_cover = nullptr;
  }
}

/* Note 8 */
void empty_font_configuration() {
#if QUILLORA_HAVE_FONTCONFIG
  FcConfig *empty = FcConfigCreate();
  if (empty == nullptr) return;
  FcConfigSetCurrent(empty);  // takes a reference of its own and frees the one it replaces
  FcConfigDestroy(empty);     // ours: the font database frees the current configuration
#endif
}

}  // namespace

int run_program(int argc, char **argv) {
  cleanup_install_signal_handlers();  // before any temporary file: a signal leaves none behind
  std::string line;
  if (!join_arguments(argc, argv, &line)) {
    fprintf(stderr, "quillora: an argument holding a double quote is refused\n");
    return 1;
  }
  headless_when_no_display();
  Switch sw = registration_switch(line.c_str());
  if (sw == Switch::reg_server || sw == Switch::unreg_server) {
    QCoreApplication core(argc, argv);
    return server_register(sw == Switch::reg_server ? 1 : 0);
  }
  if (sw == Switch::embedding) line.clear();
  const bool unattended = line_is_unattended(line);
  if (unattended) prepare_heap_for_unattended_run();
  QApplication app(argc, argv);
  install_shell_services();  // what the document, output and remote layers ask of the shell
  output_install_page_services();  // the page road's recognised pages to the output driver
  set_remote_operations(program_remote_operations());  // what the remote commands call
  InstanceLock lock;
  if (!unattended) {
    int first = lock.acquire();
    if (first == 0) {
      ui::set_prompter(ui::prompter_for_environment());
      set_message_box_handler(prompter_box);
      if (dde_forward_command_line(line.c_str())) return 0;
      first = lock.acquire();  // note 4
      if (first == 0) return 0;
    }
    if (first < 0) fprintf(stderr, "quillora: no instance lock; running as the first instance\n");
  }
  set_shell_unattended(unattended ? 1 : 0);
  if (unattended) QThreadPool::globalInstance()->setMaxThreadCount(1);  // note 6
  QApplication::setApplicationName("Quillora");
  install_interface(unattended);
  if (!init_instance(line.c_str(), 1)) {
    destroy_main_window();
    return 0;
  }
  // With a display an unattended run shows its window, and the progress dialog's pump is what
  // paints it while the page is read (note 7); without one nothing is shown.
  if (!unattended || has_display()) {
    ui::install_progress_window(main_window_widget(), shell_state().colour_display != 0);
  }
  auto *filter = new ScannerEventFilter;
  app.installEventFilter(filter);
  int status = 0;
  if (unattended) {
    status = unattended_run_start();
    if (status >= 0) {
      QApplication::exec();
      status = unattended_exit_status();
    } else {
      status = -status;
    }
  } else {
    open_startup_file();
    automation_server_start(sw == Switch::embedding ? 1 : 0);
    QApplication::exec();
    if (automation_server_stop()) QThread::msleep(PAUSE_AFTER_SERVER_MS);
  }
  app.removeEventFilter(filter);
  delete filter;
  progress(PROGRESS_CLOSE, 0);
  progress_install_window(nullptr, 1);
  destroy_main_window();
  if (shell_windowless()) empty_font_configuration();  // note 8
  return status;
}

}  // namespace quillora::shell
