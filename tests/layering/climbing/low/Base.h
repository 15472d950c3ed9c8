#pragma once
#include "high/Top.h" // climbs: low sits below high
