/*
 * learn_dialog.h: the engine's learning callback, through which the post-processor's learning
 * hooks talk to the user.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_LEARN_DIALOG_H
#define QUILLORA_ENGINE_RECOGNITION_LEARN_DIALOG_H

#ifdef __cplusplus
extern "C" {
#endif

int learn_callback(void *learning, int command, void *data);

#ifdef __cplusplus
}
#endif

#endif
