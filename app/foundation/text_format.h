/*
 * text_format.h: printf-style formatting of interface texts that is safe for any text.
 *
 * Interface texts serve as formats ("File %s is not a valid image file"), and a message library
 * of the installation may replace them. A text whose conversions do not match the arguments the
 * program gives (a "%s" where a number is given, more conversions than arguments, "%n") must not
 * read or write memory it should not: format_text takes the arguments as a typed list, and a
 * conversion that does not match the next argument, or finds none, is copied as it stands.
 *
 * Conversions: %d %i %u %x %X %c (integer arguments), %s (string arguments), %%; flags "-+ #0",
 * a width and a precision in digits, and the length letters h, l, ll, z, j, t (ignored: the value
 * is the argument's). The output is cut to capacity - 1 bytes and always terminated.
 *
 *   format_text_args   format with an array of TextArg; answers the length written
 *   format_text        (C++) the same with the arguments given directly
 */
#ifndef QUILLORA_APP_FOUNDATION_TEXT_FORMAT_H
#define QUILLORA_APP_FOUNDATION_TEXT_FORMAT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum TextArgKind { TEXT_ARG_INT = 1, TEXT_ARG_STRING = 2 };

typedef struct TextArg {
  int kind;
  long long number;
  const char *string;
} TextArg;

int format_text_args(char *out, size_t capacity, const char *format, const TextArg *args,
                     size_t count);

#ifdef __cplusplus
}

inline TextArg text_arg(long long number) { return TextArg{TEXT_ARG_INT, number, nullptr}; }
inline TextArg text_arg(int number) { return TextArg{TEXT_ARG_INT, number, nullptr}; }
inline TextArg text_arg(unsigned number) { return TextArg{TEXT_ARG_INT, number, nullptr}; }
inline TextArg text_arg(long number) { return TextArg{TEXT_ARG_INT, number, nullptr}; }
inline TextArg text_arg(const char *string) { return TextArg{TEXT_ARG_STRING, 0, string}; }

template <typename... Args>
int format_text(char *out, size_t capacity, const char *format, Args... args) {
  const TextArg list[] = {text_arg(args)..., TextArg{0, 0, nullptr}};
  return format_text_args(out, capacity, format, list, sizeof...(Args));
}
#endif

#endif
