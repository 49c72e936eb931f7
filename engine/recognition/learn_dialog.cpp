/*
 * learn_dialog.cpp: the engine's learning callback.
 *
 * There is no learning dialog to show, so every learning command is answered as an unknown one
 * (-100) and the post-processor keeps its own decisions.
 */
#include "engine/recognition/learn_dialog.h"

extern "C" int learn_callback(void *, int, void *) { return -100; }
