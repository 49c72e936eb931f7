/*
 * lyn832_library.cpp: the shared library's own part.
 *
 * The engine's code lives in lyn832_core; this file only gives the shared library an object of
 * its own. The library's data (recognition data, decision and code tables) is compiled in, so
 * nothing needs to be found at load time.
 */
#include "engine/interface/lyn832.h"
