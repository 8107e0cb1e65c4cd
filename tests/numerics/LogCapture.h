#pragma once
// Kept for tests still naming the old place of the log capture.
#include "support/LogCapture.h"
