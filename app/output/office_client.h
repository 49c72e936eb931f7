/*
 * office_client.h: what the Word and Excel clients share: the office program that stands in for
 * both, the waiting message while it starts, and the clients' messages.
 *
 *   office_client_name     the destination's display name of a TextId (group = high byte)
 *   office_client_begin    the small progress window "Please wait while loading %s", and the
 *                          office program's path; without one: "%s is not correctly installed",
 *                          the progress window closed, -1
 *   office_client_end      closes the progress window
 *   office_client_say      a message box over the focus window, OK, no caption, with "%s" filled
 */
#ifndef QUILLORA_APP_OUTPUT_OFFICE_CLIENT_H
#define QUILLORA_APP_OUTPUT_OFFICE_CLIENT_H

#include <stddef.h>

#include <string>

std::string office_client_name(unsigned name_text);
int office_client_begin(const std::string &name, char *program, size_t capacity);
void office_client_end();
void office_client_say(unsigned group, unsigned index, const char *fallback, const std::string &value);

#endif
