/*
 * document_state.cpp: the process's one document state.
 *
 *   document_state
 */
#include "app/document/document_state.h"

namespace {

constinit DocumentState state = {
    .page_list = {nullptr, 0, 0, -1}, /* no pages, no current page */
    .working_raster = nullptr,
    .photographs = {-1, 0, 0, 0, {}},
    .zone_set = {}, /* allocated by alloc_zone_set */
    .acquisition_state = {0, 1, 0}, /* a batch of one, no feeder */
    .scan_source = nullptr,
    .scan_module = nullptr,
    .scan_image_type = 0,
    .scan_dib_mode = 0,
    .scan_dib = nullptr,
    .result_block = nullptr,
    .no_text_window = 0,
    .output_text_block = nullptr,
    .output_is_temporary = 0,
    .any_text = 0,
};

}  // namespace

DocumentState &document_state() { return state; }
