/*
 * remote_flags.cpp: the switches remote commands set and the rest of the program reads.
 *
 *   no_windows_warning_off, delimiter_char
 */
#include "app/remote/remote_control.h"

extern "C" {
int no_windows_warning_off = 0;
char delimiter_char = 0;
}
