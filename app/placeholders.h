/*
 * placeholders.h: services of other parts of the program that are not built yet, each answered
 * by a stand-in in placeholders.cpp until its own module replaces it (the stand-ins are weak
 * definitions, so the real one wins at link time).
 *
 * Zone set (app/document/zones):
 *   page_mark_zones_edited     the current page's zones were changed (page document)
 *   zone_engine_release        release one engine zone (set_param key 103), only with an
 *                              engine session
 *   zone_engine_release_all    release every engine zone (set_param key 104), only with an
 *                              engine session
 */
#ifndef QUILLORA_APP_PLACEHOLDERS_H
#define QUILLORA_APP_PLACEHOLDERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void page_mark_zones_edited(void);
void zone_engine_release(int32_t zone);
void zone_engine_release_all(void);

#ifdef __cplusplus
}
#endif

#endif
