/*
 * document_state.cpp: the process's one document state.
 *
 *   document_state
 */
#include "app/document/document_state.h"

namespace {

constinit DocumentState state = {
    {nullptr, 0, 0, -1}, /* page_list: no pages, no current page */
    nullptr,             /* working_raster */
    {},                  /* zone_set: allocated by alloc_zone_set */
    {0, 1, 0},           /* acquisition_state: a batch of one, no feeder */
};

}  // namespace

DocumentState &document_state() { return state; }
