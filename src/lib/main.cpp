/*
 * Hands the arguments after the program's name to the start routine, which never returns; when
 * argc is 0 the span is empty.
 */
#include "lib/lib.h"

int main(int argc, char** argv) {
  ziri::lib::porneste_aplicatia({argv + (argc > 0 ? 1 : 0), argv + argc});
}
