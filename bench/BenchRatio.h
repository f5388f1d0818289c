#pragma once
// One line per ratio that a benchmark program measured: scripts/bench gathers these lines from
// every program of a run into one table. The value is ours divided by the reference named after
// it, so below 1 means ours is faster (or smaller).
#include <cstdio>
#include <string>

inline void PrintRatio(const std::string& What, double Value, const std::string& Reference)
{
  std::printf("ratio | %-52s | %8.3g | %s\n", What.c_str(), Value, Reference.c_str());
}
