#include "descriptor/language_tables.h"

uint8_t Language = 0;
