// Shared helpers for the unit tests.
#include "support/test_support.h"
