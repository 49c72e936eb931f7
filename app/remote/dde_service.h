/*
 * dde_service.h: the transaction handler of the program's remote-control service, for the
 * server and its tests.
 *
 *   dde_callback   connect 1; which-topics the pair ("VELA", "VOCR") for no topic or "VOCR";
 *                  execute on "VOCR" the command interpreter's answer for the first 131 bytes
 *                  of the text; everything else 0
 */
#ifndef QUILLORA_APP_REMOTE_DDE_SERVICE_H
#define QUILLORA_APP_REMOTE_DDE_SERVICE_H

#include <string>

#include "platform/dde/dde_server.h"

quillora::dde::DdeResult dde_callback(quillora::dde::DdeTransaction type, const std::string &topic,
                                      const std::string &item, const std::string &data);

#endif
