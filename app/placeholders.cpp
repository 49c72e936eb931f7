/*
 * placeholders.cpp: stand-ins for services of modules not built yet (see placeholders.h). Each
 * is weak, so that the module's real definition replaces it without a change here.
 *
 *   page_mark_zones_edited, zone_engine_release, zone_engine_release_all
 */
#include "app/placeholders.h"

// Zone set: without a page document no page is marked; without an engine session there are no
// engine zones to release.
extern "C" __attribute__((weak)) void page_mark_zones_edited(void) {}
extern "C" __attribute__((weak)) void zone_engine_release(int32_t) {}
extern "C" __attribute__((weak)) void zone_engine_release_all(void) {}
