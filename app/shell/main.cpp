// quillora: the program's entry.
#include "app/shell/process.h"

int main(int argc, char **argv) { return quillora::shell::run_program(argc, argv); }
