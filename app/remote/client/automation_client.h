/*
 * automation_client.h: quillora-remote's commands over the session bus.
 *
 *   dpe_command   quillora-remote dpe --input F --output F --format RTF|HTM|TXT|PDF|QVD|QVPDF
 *                   --layout Body|Flow|Frame|TrueLayout [--language N] [--rotation N]
 *                   [--deskew 0|1] [--direction N] [--merge 0|1] [--repeat N]
 *   dde_command   quillora-remote dde METHOD [ARG...]
 * Both answer the program's exit status.
 */
#ifndef QUILLORA_APP_REMOTE_CLIENT_AUTOMATION_CLIENT_H
#define QUILLORA_APP_REMOTE_CLIENT_AUTOMATION_CLIENT_H

#include <string>
#include <vector>

int dpe_command(const std::vector<std::string> &args);
int dde_command(const std::vector<std::string> &args);

#endif
