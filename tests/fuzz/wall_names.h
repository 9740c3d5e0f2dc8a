// Names of the wallpaper file from the edges of the name rules, and what the rules say of
// each: long names about the path limit beside the folder (and its short form, beside
// the per-user folder), device names and their near misses, dots and blanks at the ends,
// characters a file name cannot hold, letters outside ASCII, and names that a folder or
// a file other than a bitmap already holds.
#pragma once
#include <random>
#include <string>

#include "wall_folder.h"

namespace fuzz {

using oracle::PathBeside;
using oracle::WallFolder;

// Files of the folder that stand for the names taken by something else.
void MakeNameObstacles(const WallFolder& folder);
void RemoveNameObstacles(const WallFolder& folder);

struct DrawnName {
  std::string name;
  bool bNull = false;      // no name at all
  bool bRefused = false;   // the rules refuse it: -1, no box, no record, nothing written
  bool bUndefined = false; // a byte the code page leaves undefined: the rules do not say
  std::string why;         // what kind of name, and why the rules refuse it
  bool bWasThere = false;  // the folder held the name before the call (kept afterwards)
};

// The everyday name most of the time; one of the edges now and then.
DrawnName DrawName(std::mt19937& rng, const WallFolder& folder, const char* pszEveryday);

// A device's name (with an extension or without): its path opens the device, never a file.
bool IsDeviceName(const std::string& name);

// What the rules say of name beside folder now: "" when they take it, else why not.
std::string WhyRulesRefuse(const std::string& name, const WallFolder& folder);

}  // namespace fuzz
