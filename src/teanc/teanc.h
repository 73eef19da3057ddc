#pragma once
// Scanned stacks: reading piece codes, grouping pages into pieces, cutting.

#include "teanc/bucata_de_trimis.h"
