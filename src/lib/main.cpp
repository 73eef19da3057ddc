#include "lib/lib.h"

int main() { ziri::lib::porneste_aplicatia(); }
