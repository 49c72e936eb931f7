/*
 * progress.h: the progress display of long operations (loading pages, recognition, output,
 * printing) and its arithmetic.
 *
 * There is at most one progress display. Its record lives here; the window that shows it belongs
 * to the interface layer, which installs its operations with progress_install_window. Without
 * them (batch runs, tests) and while an automation conversion runs, the record exists without a
 * window: codes act on the record alone.
 *
 *   progress               the one entry point: PROGRESS_* operation codes
 *   progress_record        the live record, or NULL
 *   progress_bar_layout    where the bar splits and the percentage text, for an inner width
 *   progress_animation_step  the next frame and sequence of the animation
 *   print_abort_proc       the printing abort procedure: pump, go on unless cancelled
 *   show_status_text       one line of status in the status variant; NULL closes it
 *   progress_install_window  the interface layer's window operations (NULL: no windows)
 *   progress_stand_in      a test's own progress entry in place of this one (NULL: none)
 *   progress_window_cancelled, progress_window_destroyed, progress_window_tick
 *                          what the window tells the record (Stop pressed, window gone, timer)
 *
 * Templates: 114 bar and Stop button; 129 animated; 177 message line only; 179 bar, no button.
 * Dialog items: message line 5568, bar 5456, button 2.
 */
#ifndef QUILLORA_APP_FOUNDATION_PROGRESS_H
#define QUILLORA_APP_FOUNDATION_PROGRESS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PROGRESS_CREATE = 1,
  PROGRESS_PUMP = 2,
  PROGRESS_CLOSE = 3,
  PROGRESS_SHOW_BAR = 4,
  PROGRESS_HIDE_BAR = 5,
  PROGRESS_SET_TEXT = 6,
  PROGRESS_SET_BUTTON = 7,
  PROGRESS_SET_RANGE = 8,
  PROGRESS_SET_POSITION = 9,
  PROGRESS_CREATE_ANIMATED = 10,
  PROGRESS_CREATE_STATUS = 11,
  PROGRESS_CREATE_BAR = 12
};

enum {
  PROGRESS_TEMPLATE_BAR = 114,
  PROGRESS_TEMPLATE_ANIMATED = 129,
  PROGRESS_TEMPLATE_STATUS = 177,
  PROGRESS_TEMPLATE_BAR_ONLY = 179,
  PROGRESS_ITEM_MESSAGE = 5568,
  PROGRESS_ITEM_BAR = 5456,
  PROGRESS_ITEM_BUTTON = 2,
  PROGRESS_TIMER_MS = 200,
  TEXT_PRINTING = 0x1706 /* "Printing ..." */
};

typedef struct ProgressRecord {
  void *window;          /* the interface layer's window, NULL when none */
  void *bar;             /* the bar control, NULL after it was removed */
  uint32_t bar_colour;   /* filled part, 0xBBGGRR */
  uint32_t paper_colour; /* empty part */
  int32_t position;
  int32_t range;
  int32_t bar_visible;
  int32_t animated;
  int32_t frame;    /* 1 to 6, 0 before the first tick */
  int32_t sequence; /* 1 to 4, 0 before the first tick */
  int32_t timer;    /* 1 while the animation timer runs */
  int32_t cancelled;
  int32_t main_window_refreshed;
  int32_t template_id;
} ProgressRecord;

/* The window side. create answers the window (NULL: none could be made) and fills bar; every
 * other operation gets the record's window. */
typedef struct ProgressWindowOps {
  void *(*create)(ProgressRecord *record, int template_id, int colour_display);
  void (*destroy)(void *window);   /* must end in progress_window_destroyed */
  void (*pump)(void *window);      /* handle the window's pending events */
  void (*set_item_text)(void *window, int item, const char *text);
  void (*repaint_bar)(void *window, int erase);
  void (*remove_bar)(void *window);
} ProgressWindowOps;

typedef struct ProgressBarLayout {
  int32_t split;  /* first x of the empty part inside the inner rectangle */
  char text[5];   /* the four characters drawn */
} ProgressBarLayout;

int progress(int code, intptr_t argument);
ProgressRecord *progress_record(void);
void progress_bar_layout(int32_t position, int32_t range, int32_t inner_width,
                         ProgressBarLayout *layout);
void progress_animation_step(ProgressRecord *record);
int print_abort_proc(void *device_context, int error_code);
void show_status_text(const char *text);

void progress_install_window(const ProgressWindowOps *ops, int colour_display);
typedef int (*ProgressStandIn)(int code, intptr_t argument);
/* Answers the previous stand-in. */
ProgressStandIn progress_stand_in(ProgressStandIn replacement);
void progress_window_cancelled(void);
void progress_window_destroyed(void);
/* Timer tick: answers 1 when the main window should be repainted once (first tick). */
int progress_window_tick(void);

#ifdef __cplusplus
}
#endif

#endif
