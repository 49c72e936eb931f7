/*
 * progress.cpp: the progress record, its operation codes and the bar's arithmetic.
 *
 *   progress                   dispatch of the operation codes
 *   create_display             codes 1, 10, 11, 12
 *   report_or_repaint          codes 8, 9: the percentage to the automation client, or a repaint
 *   progress_bar_layout        split and text of the bar
 *   progress_animation_step    frame 1..6 within sequence 1..4
 *   print_abort_proc, show_status_text
 *   progress_install_window, progress_window_cancelled, progress_window_destroyed,
 *   progress_window_tick
 *
 * Notes
 *  1. Codes that create act only without a record, every other code only with one; the rest
 *     answer 0 and do nothing. So a caller may close a display it never opened.
 *  2. The bar's arithmetic works on 32-bit values divided unsigned and taken to 16 bits, as the
 *     window draws it: position 50 of 100 over an inner width of 200 splits at 101 and reads
 *     " 50%". A range of 0 is never divided by: the bar is empty and reads "  0%".
 *  3. While an automation conversion runs no window is made; codes 8 and 9 report
 *     position x 100 / range to the client instead (only when both are non-zero), and a refusal
 *     counts as the Stop button.
 */
#include "app/foundation/progress.h"

#include <stdio.h>
#include <string.h>

#include "app/foundation/memory.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/run_state.h"

namespace {

ProgressRecord *record = nullptr;
ProgressStandIn stand_in = nullptr;
ProgressWindowOps window_ops{};
bool have_window_ops = false;
int colour_display = 1;

constexpr uint32_t BAR_COLOUR_COLOUR = 0x7F7F00; /* red 0, green 0x7F, blue 0x7F */
constexpr uint32_t BAR_COLOUR_MONO = 0x000000;
constexpr uint32_t PAPER_COLOUR = 0xFFFFFF;

void free_record() {
  ProgressRecord *r = record;
  record = nullptr;
  if (r != nullptr) mem_free(r);
}

int create_display(int code) {
  if (code == PROGRESS_CREATE_ANIMATED && app_profile_int("animation", 1) == 0) {
    code = PROGRESS_CREATE;
  }
  auto *r = static_cast<ProgressRecord *>(mem_alloc(sizeof(ProgressRecord)));
  if (r == nullptr) return 0;
  r->range = 100;
  r->position = 0;
  r->bar_colour = colour_display ? BAR_COLOUR_COLOUR : BAR_COLOUR_MONO;
  r->paper_colour = PAPER_COLOUR;
  r->bar_visible = 1;
  r->animated = code == PROGRESS_CREATE_ANIMATED;
  r->template_id = r->animated                      ? PROGRESS_TEMPLATE_ANIMATED
                   : code == PROGRESS_CREATE_STATUS ? PROGRESS_TEMPLATE_STATUS
                   : code == PROGRESS_CREATE_BAR    ? PROGRESS_TEMPLATE_BAR_ONLY
                                                    : PROGRESS_TEMPLATE_BAR;
  record = r;
  if (run_state().dpe_run_active || !have_window_ops || window_ops.create == nullptr) return 0;
  r->window = window_ops.create(r, r->template_id, colour_display);
  if (r->window != nullptr && r->animated) r->timer = 1;
  return 0;
}

/* Note 3 */
void report_or_repaint() {
  if (run_state().dpe_run_active) {
    if (record->position != 0 && record->range != 0) {
      if (dpe_report_percent(record->position * 100 / record->range) < 0) record->cancelled = 1;
    }
    return;
  }
  if (record->window != nullptr && have_window_ops && window_ops.repaint_bar != nullptr) {
    window_ops.repaint_bar(record->window, 0);
  }
}

int pump() {
  if (run_state().dpe_run_active) return record == nullptr ? 1 : record->cancelled;
  if (record->window != nullptr && have_window_ops && window_ops.pump != nullptr) {
    window_ops.pump(record->window);
  }
  return record == nullptr ? 1 : record->cancelled;
}

void close_display() {
  record->position = record->range;
  if (record->window != nullptr && have_window_ops && window_ops.destroy != nullptr) {
    window_ops.destroy(record->window);
  }
  free_record(); /* nothing when the window's destruction freed it already */
}

void set_item(int item, intptr_t argument) {
  if (record->window == nullptr || !have_window_ops || window_ops.set_item_text == nullptr) return;
  window_ops.set_item_text(record->window, item, reinterpret_cast<const char *>(argument));
}

}  // namespace

/* Note 1 */
extern "C" int progress(int code, intptr_t argument) {
  if (stand_in != nullptr) return stand_in(code, argument);
  unsigned op = static_cast<uint16_t>(code);
  bool creates = op == PROGRESS_CREATE || op == PROGRESS_CREATE_ANIMATED ||
                 op == PROGRESS_CREATE_STATUS || op == PROGRESS_CREATE_BAR;
  if (op < 1 || op > 12) return 0;
  if (creates) return record == nullptr ? create_display(static_cast<int>(op)) : 0;
  if (record == nullptr) return 0;
  switch (op) {
    case PROGRESS_PUMP:
      return pump();
    case PROGRESS_CLOSE:
      close_display();
      break;
    case PROGRESS_SHOW_BAR:
      record->bar_visible = 1;
      if (record->bar != nullptr && have_window_ops && window_ops.repaint_bar != nullptr) {
        window_ops.repaint_bar(record->window, 1);
      }
      break;
    case PROGRESS_HIDE_BAR:
      record->bar_visible = 0;
      if (record->bar != nullptr && have_window_ops && window_ops.remove_bar != nullptr) {
        window_ops.remove_bar(record->window);
      }
      record->bar = nullptr;
      break;
    case PROGRESS_SET_TEXT:
      set_item(PROGRESS_ITEM_MESSAGE, argument);
      break;
    case PROGRESS_SET_BUTTON:
      set_item(PROGRESS_ITEM_BUTTON, argument);
      break;
    case PROGRESS_SET_RANGE:
      record->range = static_cast<uint16_t>(argument);
      report_or_repaint();
      break;
    case PROGRESS_SET_POSITION:
      record->position = static_cast<uint16_t>(argument);
      report_or_repaint();
      break;
    default:
      break;
  }
  return 0;
}

extern "C" ProgressRecord *progress_record(void) { return record; }

/* Note 2 */
extern "C" void progress_bar_layout(int32_t position, int32_t range, int32_t inner_width,
                                    ProgressBarLayout *layout) {
  if (layout == nullptr) return;
  uint32_t split = 0, percent = 0;
  if (range != 0) {
    split = static_cast<uint32_t>(position * inner_width) / static_cast<uint32_t>(range);
    percent = static_cast<uint32_t>(position * 100) / static_cast<uint32_t>(range);
  }
  layout->split = static_cast<int32_t>(static_cast<uint16_t>(split)) + 1;
  char text[16];
  snprintf(text, sizeof text, "%3d%%", static_cast<int>(static_cast<uint16_t>(percent)));
  memcpy(layout->text, text, 4);
  layout->text[4] = '\0';
}

extern "C" void progress_animation_step(ProgressRecord *r) {
  if (r == nullptr) return;
  if (r->frame == 0 || r->sequence == 0) {
    r->frame = 1;
    r->sequence = 1;
    return;
  }
  if (++r->frame > 6) {
    r->frame = 1;
    if (++r->sequence > 4) r->sequence = 1;
  }
}

extern "C" int print_abort_proc(void *, int) {
  if (record == nullptr) {
    message_beep(0);
    return 0;
  }
  return progress(PROGRESS_PUMP, 0) ? 0 : 1;
}

extern "C" void show_status_text(const char *text) {
  if (text == nullptr) {
    progress(PROGRESS_CLOSE, 0);
    return;
  }
  progress(PROGRESS_CREATE_STATUS, 0);
  progress(PROGRESS_HIDE_BAR, 0);
  progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>(text));
  progress(PROGRESS_PUMP, 0);
}

extern "C" void progress_install_window(const ProgressWindowOps *ops, int colour) {
  have_window_ops = ops != nullptr;
  window_ops = ops != nullptr ? *ops : ProgressWindowOps{};
  colour_display = colour;
}

extern "C" void progress_window_cancelled(void) {
  if (record != nullptr) record->cancelled = 1;
}

extern "C" void progress_window_destroyed(void) { free_record(); }

extern "C" int progress_window_tick(void) {
  if (record == nullptr) return 0;
  int first = !record->main_window_refreshed;
  record->main_window_refreshed = 1;
  progress_animation_step(record);
  return first;
}

extern "C" ProgressStandIn progress_stand_in(ProgressStandIn replacement) {
  ProgressStandIn previous = stand_in;
  stand_in = replacement;
  return previous;
}
