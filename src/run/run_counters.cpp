#include "run/run_counters.h"
