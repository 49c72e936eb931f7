/*
 * remote_operations.h: the program's own operations as the remote control's table.
 *
 *   program_remote_operations   the table (remote_operations.cpp); the program hands it to
 *                               set_remote_operations before the remote control serves
 */
#ifndef QUILLORA_APP_SHELL_REMOTE_OPERATIONS_H
#define QUILLORA_APP_SHELL_REMOTE_OPERATIONS_H

#include "app/remote/command_interpreter.h"

#ifdef __cplusplus
extern "C" {
#endif

const RemoteOperations *program_remote_operations(void);

#ifdef __cplusplus
}
#endif

#endif
