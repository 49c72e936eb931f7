/*
 * remote_flags.cpp: the switches remote commands set and the rest of the program reads.
 *
 *   remote_flags
 */
#include "app/remote/remote_control.h"

namespace {

/* No command yet: the warning shown, the table formats' own separator. */
constinit RemoteFlags flags = {.no_windows_warning_off = 0, .delimiter_char = 0};

}  // namespace

RemoteFlags &remote_flags() { return flags; }
