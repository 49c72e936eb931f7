/*
 * platform_window.h: the window record that crosses module boundaries.
 *
 * Where modules hand each other a window (the engine's owner window, the scanner module's parent
 * window), they pass this C record. The program's interface layer fills it: native is its widget
 * (NULL when the program runs without a display), and the callbacks take messages, prompts and
 * event pumping to that layer, so that the modules themselves never depend on the toolkit.
 *
 *   platform_is_window          1 when a pointer names a filled window record
 *   platform_set_focus_window   the interface layer records the window that has the focus
 *   platform_focus_window       that window, or NULL
 */
#ifndef QUILLORA_PLATFORM_WIN32_PLATFORM_WINDOW_H
#define QUILLORA_PLATFORM_WIN32_PLATFORM_WINDOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PlatformWindow {
  uint32_t size; /* sizeof(PlatformWindow): marks a filled record */
  void *native;  /* the toolkit's widget; NULL without a display */
  /* Handles pending events, waiting up to wait_ms for one; answers 1 when the program quits. */
  int (*pump)(struct PlatformWindow *, int wait_ms);
  int (*post_message)(struct PlatformWindow *, uint32_t msg, uintptr_t wparam, intptr_t lparam);
  int (*message_box)(struct PlatformWindow *, const char *text, const char *caption, uint32_t flags,
                     const char *check_text, int *check_state);
  int (*choose_item)(struct PlatformWindow *, const char *title, const char *const *items, int n);
} PlatformWindow;

typedef struct PlatformMsg {
  uint32_t size, type;
  void *target, *event;
} PlatformMsg;

int platform_is_window(const PlatformWindow *window);
void platform_set_focus_window(PlatformWindow *window);
PlatformWindow *platform_focus_window(void);

#ifdef __cplusplus
}
#endif

#endif
