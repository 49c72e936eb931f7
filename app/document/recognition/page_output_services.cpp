/*
 * page_output_services.cpp: the output run's state and the table of the output's services (see
 * page_output.h), apart from the page road so that the output driver, which uses them, does not
 * pull in the page road and the engine entries it calls.
 *
 *   output_run_state, page_output_install_services, page_output_services
 */
#include "app/document/recognition/page_output.h"

namespace {

/* No run yet: a new output, no file names, nothing written. */
constinit OutputRunState g_output_run = {
    .run_output_code = 0,
    .output_mode = OUTPUT_MODE_NEW,
    .output_file_name = {},
    .writer_file_name = {},
    .run_char_total = 0,
};

PageOutputServices g_services = {};
bool g_have_services = false;

}  // namespace

OutputRunState &output_run_state() { return g_output_run; }

extern "C" void page_output_install_services(const PageOutputServices *services) {
  g_have_services = services != nullptr;
  g_services = services != nullptr ? *services : PageOutputServices{};
}

extern "C" const PageOutputServices *page_output_services(void) {
  return g_have_services ? &g_services : nullptr;
}
