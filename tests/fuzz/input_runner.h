// One input of the long mutation run, made from its number and handed to the module,
// with the checks that need the input itself: the result that the interface promises
// for the request, the name rules (nothing written, recorded or replaced for a refused
// name), the wallpaper file and the desktop against the independent composer for host
// buffers, and the host's buffer left as it was.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "panel_target.h"
#include "requests.h"
#include "seeds.h"
#include "support/module.h"
#include "wall_names.h"
#include "written_check.h"

namespace fuzz {

// What one input is and how it reaches the module.
enum Kind { kFile, kBuffer, kPanelFile, kPanelBuffer, kKinds };
extern const char* const kKindKeys[kKinds];

// The input being made and handed over, for the accounts of a crash or a hang.
struct Current {
  std::string file;  // the damaged file, under its own extension ("" for buffers)
  std::string note;  // which seed, what damage, which request
};

struct CallTally {
  long anRequests[5] = {};  // calls of each Request::Kind
  long nEdgeNames = 0;      // applies under a name from the edges of the rules
  long nRefusedNames = 0;   // of them names that the rules refuse
  long nWrongResults = 0;   // results other than the interface promises
  long nNameFaults = 0;     // a refused name that wrote a file or an error record, a taken name replaced
  long nFileFaults = 0;     // files or desktops unlike what the rules give, files missing
  long nBufferChanged = 0;  // a host buffer that the call changed
  WrittenTally written;
};

struct Outcome {
  Kind kind = kFile;
  size_t nSeed = 0;      // the seed file of a file input
  int nResult = 0;       // the call's result; for the panel 1 while it lives, 0 when it is gone
  bool bBadResult = false;  // a result that the interface does not promise
  std::string problems;  // what the checks of this call found, "" for nothing
};

class InputRunner {
 public:
  InputRunner(const support::WallPaperModule& module, const std::vector<Seed>& seeds, PanelTarget& panel,
              const WallFolder& folder, const std::string& outDir, Current& current)
      : m_module(module), m_seeds(seeds), m_panel(panel), m_folder(folder), m_outDir(outDir), m_current(current) {}

  // Makes input n from a generator seeded with n (the same number gives the same input),
  // hands it over and checks what the call did.
  Outcome Run(long n, CallTally* pTally);

 private:
  const support::WallPaperModule& m_module;
  const std::vector<Seed>& m_seeds;
  PanelTarget& m_panel;
  const WallFolder& m_folder;
  const std::string m_outDir;
  Current& m_current;
};

// The name of the wallpaper file in most calls.
constexpr char kEverydayName[] = "wp-fuzz.bmp";

}  // namespace fuzz
