/*
 * pending_parts.cpp: the answers of engine steps whose own code is not in the library.
 *
 * Each function here stands where a step of the engine will run, and answers what that step
 * gives for a page without such content (no lines, no characters, nothing found). The developer
 * who builds a step removes its function from this file in the same change.
 */
#include "engine/interface/session.h"
